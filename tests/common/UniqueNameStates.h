#pragma once

#include <string>

namespace tarnwick::testing
{

/** An attribute name of four ASCII letters, an upper-case one first, different for each number
    below 26 * 52^3. No parameter ID or save-time key has that shape. */
inline std::string fourLetterName (int number)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name (1, letters[26 + number % 26]);
    number /= 26;

    for (int i = 0; i < 3; ++i, number /= 52)
        name += letters[number % 52];

    return name;
}

/** The number of names in each of uniqueNamesStateText's states. */
constexpr int namesPerUniqueNamesState = 8000;

/** A state text of just under 64 KiB (about 64,070 bytes): the declaration, then
    <settings noise="1" keep="SERIES" and 8000 empty attributes whose names no other series uses.
    The empty values keep them out of the settings map: only "keep" is carried over. */
inline std::string uniqueNamesStateText (int series)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings noise=\"1\" keep=\"" + std::to_string (series) + "\"";
    text.reserve (text.size() + 8 * (size_t) namesPerUniqueNamesState + 2);

    for (int i = 0; i < namesPerUniqueNamesState; ++i)
        text += " " + fourLetterName (series * namesPerUniqueNamesState + i) + "=\"\"";

    return text + "/>";
}

} // namespace tarnwick::testing
