#include "CDirectPortIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TARVIK_HAVE_PORT_IO 1
#else
#define TARVIK_HAVE_PORT_IO 0
#endif

CDirectPortIO::~CDirectPortIO()
{
    while (!m_granted.empty())
        RevokePortAccess(m_granted.back().first, m_granted.back().last);
}

std::uint16_t CDirectPortIO::GetLptBaseAddress(int n)
{
    if (n < 1 || n > 3)
        return 0;
    return StandardBases[n - 1];
}

bool CDirectPortIO::GrantPortAccess(std::uint16_t first, std::uint16_t last)
{
    if (first == 0 || last < first)
        return false;
    if (IsGranted(first, last))
        return true;
#if TARVIK_HAVE_PORT_IO
    if (::ioperm(first, static_cast<unsigned long>(last - first) + 1, 1) != 0) {
        if (!m_hintShown) {
            m_hintShown = true;
            std::fprintf(stderr,
                         "direct: no access to ports 0x%x-0x%x (%s); direct port "
                         "access needs root. Use --port-backend=ppdev instead.\n",
                         first, last, std::strerror(errno));
        }
        return false;
    }
    m_granted.push_back({first, last});
    return true;
#else
    if (!m_hintShown) {
        m_hintShown = true;
        std::fprintf(stderr, "direct: port I/O is not available on this machine; "
                             "use --port-backend=ppdev.\n");
    }
    return false;
#endif
}

bool CDirectPortIO::RevokePortAccess(std::uint16_t first, std::uint16_t last)
{
    const auto it = std::find_if(m_granted.begin(), m_granted.end(),
                                 [&](const Range& r) { return r.first == first && r.last == last; });
    if (it == m_granted.end())
        return false;
    m_granted.erase(it);
#if TARVIK_HAVE_PORT_IO
    return ::ioperm(first, static_cast<unsigned long>(last - first) + 1, 0) == 0;
#else
    return true;
#endif
}

bool CDirectPortIO::IsGranted(std::uint16_t first, std::uint16_t last) const
{
    return std::any_of(m_granted.begin(), m_granted.end(),
                       [&](const Range& r) { return r.first <= first && last <= r.last; });
}

void CDirectPortIO::WritePort(std::uint16_t port, std::uint8_t value)
{
    if (!IsGranted(port, port))
        return;
#if TARVIK_HAVE_PORT_IO
    ::outb(value, port);
#else
    (void)value;
#endif
}

std::uint16_t CDirectPortIO::ReadPortWord(std::uint16_t port)
{
    if (!IsGranted(port, static_cast<std::uint16_t>(port + 1)))
        return 0;
#if TARVIK_HAVE_PORT_IO
    // Data register in the low byte, the status register above it.
    return static_cast<std::uint16_t>(::inb(port) | (::inb(static_cast<std::uint16_t>(port + 1)) << 8));
#else
    return 0;
#endif
}
