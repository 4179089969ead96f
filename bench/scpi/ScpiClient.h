/*
 * Connects to a server on the loopback address and trades text with it. Send writes a whole
 * string. Line reads into m_pending until Complete finds the end of an answer, then returns that
 * answer. Ask chains the two. Bytes received past the returned answer stay in m_pending for the
 * next Line call.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

// A blocking loopback TCP client: a line out, a line or a block in.
class ScpiClient {
public:
    explicit ScpiClient(std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed connect the socket is closed and m_fd set to -1, so Connected() reports
        // false and the destructor closes nothing.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~ScpiClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    bool Connected() const { return m_fd >= 0; }

    bool Send(std::string_view text)
    {
        while (!text.empty()) {
            // MSG_NOSIGNAL makes a write to a closed peer fail with an error rather than raise
            // SIGPIPE; partial writes loop on the remainder.
            const ssize_t sent = ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Everything up to the next newline (a block's newlines included when
    // the answer starts with one).
    std::string Line()
    {
        for (;;) {
            if (const std::size_t end = Complete(); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            char chunk[65536];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            // A closed connection or a receive error yields an empty string; any partial answer
            // already buffered is kept.
            if (got <= 0)
                return {};
            m_pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    std::string Ask(std::string_view line)
    {
        Send(std::string(line) + "\n");
        return Line();
    }

private:
    // Where the pending answer's newline is, stepping over a leading block.
    std::size_t Complete() const
    {
        std::size_t from = 0;
        if (m_pending.size() >= 2 && m_pending[0] == '#' && m_pending[1] > '0' && m_pending[1] <= '9') {
            const auto width = static_cast<std::size_t>(m_pending[1] - '0');
            if (m_pending.size() < 2 + width)
                return std::string::npos;
            // Example: "#3100" starts a block with a 3-digit count of 100 bytes, which begin at
            // index 5, so the newline is searched from index 105.
            from = 2 + width + std::stoul(m_pending.substr(2, width));
            if (m_pending.size() <= from)
                return std::string::npos;
        }
        return m_pending.find('\n', from);
    }

    int m_fd = -1;
    std::string m_pending;
};
