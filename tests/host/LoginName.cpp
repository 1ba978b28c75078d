#include "LoginName.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <utility>

namespace
{
/** The name that getpwuid_r reports, or null for the user database's own answer. Written by the
    test's thread, read by any thread that asks the user database. */
std::atomic<const std::string*> reportedName { nullptr };
} // namespace

namespace tarnwick::testing
{

ScopedLoginName::ScopedLoginName (std::string loginName) : name (std::move (loginName))
{
    reportedName.store (&name);
}

ScopedLoginName::~ScopedLoginName()
{
    reportedName.store (nullptr);
}

} // namespace tarnwick::testing

extern "C" int getpwuid_r (uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result)
{
    using Lookup = int (*) (uid_t, passwd*, char*, size_t, passwd**);
    static const auto libraryLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getpwuid_r"));

    const auto* name = reportedName.load();

    if (name == nullptr)
        return libraryLookup (uid, entry, buffer, size, result);

    // As the C library answers: ERANGE when the caller's buffer cannot hold the entry's texts.
    *result = nullptr;

    if (size < name->size() + 1)
        return ERANGE;

    std::memcpy (buffer, name->c_str(), name->size() + 1);
    auto* empty = buffer + name->size();

    *entry = {};
    entry->pw_name = buffer;
    entry->pw_passwd = empty;
    entry->pw_uid = uid;
    entry->pw_gecos = empty;
    entry->pw_dir = empty;
    entry->pw_shell = empty;
    *result = entry;
    return 0;
}
