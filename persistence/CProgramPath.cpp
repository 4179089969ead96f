/*
 * Finds the running executable through the /proc/self/exe link, then derives its folder and its
 * base name from that path.
 */
#include "CProgramPath.h"

#include <climits>
#include <unistd.h>
#include <vector>

std::string CProgramPath::Executable()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminating NUL, so exactly n bytes are copied out; a failure (-1) or an
    // empty result gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string CProgramPath::Folder()
{
    const std::string path = Executable();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        std::vector<char> buffer(PATH_MAX + 1);
        return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string(".");
    }
    // A path such as "/prog" gives "/" rather than an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CProgramPath::ApplicationName()
{
    const std::string path = Executable();
    // With no slash, including an empty path, rfind gives npos and npos + 1 wraps to 0, so the
    // whole text is kept.
    std::string name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // dot > 0 keeps a leading-dot name such as ".tool" whole, while "viewer.bin" becomes "viewer".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}
