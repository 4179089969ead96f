/*
 * Decides whether a window can be opened by reading the platform and display variables and trying
 * the sockets an xcb or wayland platform would connect to; each socket is closed again at once.
 * Check narrows the tries by the platform's name in QT_QPA_PLATFORM, tries wayland before X when
 * both are allowed, and otherwise builds a reason that names the displays that did not answer. The
 * Environment function supplies the variables, and Check() reads them from the process.
 */
#include "DisplayProbe.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The longest wait for each TCP address of a remote X display.
constexpr int kConnectLimitMs = 1000;

bool NonEmpty(const char* value)
{
    return value != nullptr && *value != '\0';
}

// Connects to a unix socket; `abstract` uses Linux's abstract namespace.
bool ConnectUnix(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte, which the value-initialised address already holds.
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

bool ConnectTcp(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Hints left at zero ask for any address family, so IPv4 and IPv6 are both tried.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool ok = false;
    // Stops at the first address that connects.
    for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            ok = ::poll(&wait, 1, kConnectLimitMs) == 1 &&
                 ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

// DISPLAY is "[host]:number[.screen]"; an empty host (or "unix") is local.
bool TryX(const char* display)
{
    const std::string_view text = display;
    // The last colon, so a host that holds colons keeps all of them.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string host(text.substr(0, colon));
    std::string_view number = text.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    int n = 0;
    // At most four digits, so n is at most 9999 and the TCP port at most 15999.
    if (number.empty() || number.size() > 4)
        return false;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    // ":0" tries "/tmp/.X11-unix/X0" in the abstract namespace, then as a file; "box:10.0" tries
    // TCP port 6010 on box.
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        return ConnectUnix(path, true) || ConnectUnix(path, false);
    }
    return ConnectTcp(host, 6000 + n);
}

bool TryWayland(const char* display, const char* runtimeDir)
{
    const std::string name = display;
    // An absolute name is the socket itself; any other name lives in the runtime directory, and
    // without one nothing is tried.
    if (!name.empty() && name.front() == '/')
        return ConnectUnix(name, false);
    if (!NonEmpty(runtimeDir))
        return false;
    return ConnectUnix(std::string(runtimeDir) + "/" + name, false);
}

}  // namespace

DisplayProbe::Verdict DisplayProbe::Check(const Environment& environment)
{
    const char* platform = environment("QT_QPA_PLATFORM");
    const char* x = environment("DISPLAY");
    const char* wayland = environment("WAYLAND_DISPLAY");
    // An unset or empty platform leaves the name empty, and then both xcb and wayland are tried.
    const std::string chosen = NonEmpty(platform) ? std::string(platform) : std::string();
    // "xcb:option=..." names the platform before its options.
    const std::string name = chosen.substr(0, chosen.find(':'));

    // Any other named platform is taken as openable without connecting anywhere.
    if (!name.empty() && name != "xcb" && name != "wayland")
        return {true, {}};
    if (name != "xcb" && NonEmpty(wayland) && TryWayland(wayland, environment("XDG_RUNTIME_DIR")))
        return {true, {}};
    if (name != "wayland" && NonEmpty(x) && TryX(x))
        return {true, {}};
    if (!NonEmpty(x) && !NonEmpty(wayland))
        return {false, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"};
    // With DISPLAY ":0" and no WAYLAND_DISPLAY this reads: the display ":0" does not answer.
    return {false, std::string("the display ") +
                       (NonEmpty(x) ? std::string("\"") + x + "\"" : std::string()) +
                       (NonEmpty(x) && NonEmpty(wayland) ? " and " : "") +
                       (NonEmpty(wayland) ? std::string("\"") + wayland + "\"" : std::string()) +
                       " does not answer"};
}

DisplayProbe::Verdict DisplayProbe::Check()
{
    return Check([](const char* name) -> const char* { return std::getenv(name); });
}
