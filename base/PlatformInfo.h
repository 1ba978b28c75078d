#pragma once

#include <juce_core/juce_core.h>

namespace brevoxa
{

/** The login name of the user who runs the host, or empty when it cannot be had. */
juce::String currentUserLoginName();

/** The current time in UTC as "%FT%TZ" (2026-12-15T00:12:20Z), or empty when the clock cannot be
    read or the time cannot be turned into calendar time. */
juce::String currentUtcTimeText();

/** The full path of the host application's executable file. */
juce::String hostExecutablePath();

} // namespace brevoxa
