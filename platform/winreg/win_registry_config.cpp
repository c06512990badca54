// Default locations of the registry layer.
#include "platform/winreg/win_registry.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ampertrace::winreg
{

// XDG_DATA_HOME is used only when it is absolute. Otherwise the root falls back to $HOME and then,
// on POSIX, to the password entry's home folder.
fs::path defaultStoreRoot()
{
    fs::path dataHome;
    if (const char *xdg = std::getenv("XDG_DATA_HOME");
        xdg != nullptr && fs::path(xdg).is_absolute())
        dataHome = xdg;
    if (dataHome.empty()) {
        fs::path home;
        if (const char *env = std::getenv("HOME"); env != nullptr && *env != '\0')
            home = env;
#ifndef _WIN32
        if (home.empty()) {
            if (const passwd *pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
                home = pw->pw_dir;
        }
#endif
        // If no home is found, home stays empty and the result is the relative path
        // .local/share/ampertrace/registry.
        dataHome = home / ".local" / "share";
    }
    return dataHome / "ampertrace" / "registry";
}

Config defaultConfig()
{
    return Config{defaultStoreRoot(), "/sys"};
}

} // namespace ampertrace::winreg
