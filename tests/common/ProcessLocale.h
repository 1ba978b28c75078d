#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tarnwick::testing
{

/** A locale whose decimal separator is a comma, as a host that calls setlocale (LC_ALL, "") runs
    in for a German user. scripts/setup.sh generates it. */
inline constexpr const char* commaDecimalLocale = "de_DE.UTF-8";

/** Sets the whole process's locale for the lifetime of the object and restores the one before.
    A locale that is missing fails the test in which the object is made: the tests that need one
    must not pass without it. */
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale (const char* name)
    {
        if (const auto* current = std::setlocale (LC_ALL, nullptr))
            previous = current;

        isSet = std::setlocale (LC_ALL, name) != nullptr;
        EXPECT_TRUE (isSet) << "the locale " << name << " is missing: scripts/setup.sh generates it";
    }

    ~ScopedProcessLocale()
    {
        std::setlocale (LC_ALL, previous.c_str());
    }

    ScopedProcessLocale (const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator= (const ScopedProcessLocale&) = delete;

    /** Whether the locale was set; a test stops when it was not (the failure is already reported). */
    bool isSet = false;

private:
    std::string previous = "C";
};

} // namespace tarnwick::testing
