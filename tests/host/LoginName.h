#pragma once

#include <atomic>
#include <string>

namespace tarnwick::testing
{

/** While it lives, the user database of this process reports the given login name for every user
    (through getpwuid_r, the call that the plug-in makes for the "username" it saves). The host
    program defines getpwuid_r and exports it, so the call of a bundle that it loads reaches this
    definition before the C library's. */
class ScopedLoginName
{
public:
    explicit ScopedLoginName (std::string loginName);
    ~ScopedLoginName();

    ScopedLoginName (const ScopedLoginName&) = delete;
    ScopedLoginName& operator= (const ScopedLoginName&) = delete;

private:
    std::string name;
};

} // namespace tarnwick::testing
