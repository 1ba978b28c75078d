#include "base/PlatformInfo.h"

#include <ctime>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 // GetUserNameW lives in advapi32. The Microsoft compiler and clang-cl (which the framework counts as
 // clang, not as MSVC) both take the library from this pragma; MinGW links advapi32 by default.
 #ifdef _MSC_VER
  #pragma comment (lib, "advapi32.lib")
 #endif
#else
 #include <cerrno>
 #include <pwd.h>
 #include <unistd.h>
 #include <vector>
#endif

namespace brevoxa
{

juce::String currentUserLoginName()
{
   #if JUCE_WINDOWS
    // A zeroed buffer of 256 units with a declared capacity of 255, so that the name always ends
    // in a zero unit; the result of the call is not needed: a failed call leaves the text empty.
    WCHAR buffer[256] = {};
    DWORD count = 255;
    GetUserNameW (buffer, &count);

    DWORD length = 0;
    while (length < count && length < 255 && buffer[length] != 0)
        ++length;

    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (buffer)), (size_t) length);
   #else
    // The effective user's entry in the password database.
    auto bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (bufferSize > 0 ? bufferSize : 1024));

    for (;;)
    {
        passwd entry {};
        passwd* result = nullptr;
        const auto error = getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result);

        if (error == ERANGE && buffer.size() < (size_t) 1 << 20)
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }

        if (error != 0 || result == nullptr || result->pw_name == nullptr)
            return {};

        return juce::String::fromUTF8 (result->pw_name);
    }
   #endif
}

juce::String currentUtcTimeText()
{
    const auto now = std::time (nullptr);

    if (now == (std::time_t) -1)
        return {};

    std::tm utc {};

   #if JUCE_WINDOWS
    if (gmtime_s (&utc, &now) != 0)
        return {};
   #else
    if (gmtime_r (&now, &utc) == nullptr)
        return {};
   #endif

    // "%FT%TZ" written out: the same text, and every Windows C runtime knows these conversions
    // (msvcrt.dll, unlike the Universal CRT, has no %F or %T).
    char buffer[30] = {};

    if (std::strftime (buffer, sizeof (buffer), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return {};

    return juce::String (buffer);
}

juce::String hostExecutablePath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

} // namespace brevoxa
