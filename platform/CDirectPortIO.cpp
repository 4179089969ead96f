/*
 * Grants I/O port ranges through an ioperm handed in, and reads and writes ports only inside them.
 * Grants are recorded in m_granted under m_mutex; each grant or revoke draws a new number from a
 * counter shared by all instances, and each thread keeps in t_threadGeneration the number it last
 * applied. A port access checks the range first, then reruns ioperm for every recorded range in
 * that thread when its number differs.
 */
#include "CDirectPortIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// sys/io.h with ioperm, inb and outb exists only on x86; other machines get functions that refuse
// access and do no I/O.
#define TARVIK_HAVE_PORT_IO 1
#else
#define TARVIK_HAVE_PORT_IO 0
#endif

namespace {

// Shared by all instances, so a generation number is never handed out twice.
std::atomic<std::uint64_t> g_generations{0};
// The generation of grants the calling thread holds.
thread_local std::uint64_t t_threadGeneration = 0;

#if TARVIK_HAVE_PORT_IO
int MachineIoperm(unsigned long first, unsigned long count, int on)
{
    return ::ioperm(first, count, on);
}
void MachineOut(std::uint8_t value, std::uint16_t port)
{
    ::outb(value, port);
}
std::uint8_t MachineIn(std::uint16_t port)
{
    return ::inb(port);
}
#else
int MachineIoperm(unsigned long, unsigned long, int)
{
    errno = ENOSYS;
    return -1;
}
void MachineOut(std::uint8_t, std::uint16_t) {}
std::uint8_t MachineIn(std::uint16_t)
{
    return 0;
}
#endif

// Fits values up to 0xffff: "0x", four digits and the NUL.
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

CDirectPortIO::Instructions CDirectPortIO::Machine()
{
    return {MachineIoperm, MachineOut, MachineIn};
}

CDirectPortIO::CDirectPortIO(Instructions instructions) : m_instructions(instructions) {}

CDirectPortIO::~CDirectPortIO()
{
    // Each revoke erases one entry, so the loop ends once all are revoked.
    while (!m_granted.empty())
        RevokePortAccess(m_granted.back().first, m_granted.back().last);
}

std::uint16_t CDirectPortIO::GetLptBaseAddress(int n)
{
    if (n < 1 || n > 3)
        return 0;
    return StandardBases[n - 1];
}

std::string CDirectPortIO::Device(int n) const
{
    if (n < 1 || n > 3)
        return {};
    // The base and the next port, those ReadPortWord reads: n = 1 gives "I/O ports 0x378-0x379".
    return "I/O ports " + Hex(StandardBases[n - 1]) + "-" + Hex(StandardBases[n - 1] + 1u);
}

std::string CDirectPortIO::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool CDirectPortIO::SetThreadAccessLocked(Range range, bool on)
{
    // The count includes both ends: 0x378-0x37A gives 3. The hint goes to stderr only the first
    // time for this instance; later refusals only update the error text.
    if (m_instructions.ioperm(range.first, static_cast<unsigned long>(range.last - range.first) + 1,
                              on ? 1 : 0) == 0)
        return true;
    const int error = errno;
    m_lastError = "direct: no access to ports " + Hex(range.first) + "-" + Hex(range.last) + " (" +
                  std::strerror(error) + "); it needs root on x86, else use --port-backend=ppdev";
    if (!m_hintShown) {
        m_hintShown = true;
        std::fprintf(stderr, "%s\n", m_lastError.c_str());
    }
    return false;
}

bool CDirectPortIO::GrantPortAccess(std::uint16_t first, std::uint16_t last)
{
    if (first == 0 || last < first)
        return false;
    std::lock_guard lock(m_mutex);
    // A range already inside a granted one needs no ioperm and keeps the generation.
    if (IsGrantedLocked(first, last))
        return true;
    if (!SetThreadAccessLocked({first, last}, true))
        return false;
    m_granted.push_back({first, last});
    // A new number makes other threads grant again; the calling thread has just run ioperm and is
    // marked current.
    m_generation = ++g_generations;
    t_threadGeneration = m_generation;
    m_lastError.clear();
    return true;
}

bool CDirectPortIO::RevokePortAccess(std::uint16_t first, std::uint16_t last)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_granted.begin(), m_granted.end(),
                                 [&](const Range& r) { return r.first == first && r.last == last; });
    // Only an exact match of a granted range is revoked; the entry goes even when ioperm then
    // fails, which the result reports.
    if (it == m_granted.end())
        return false;
    m_granted.erase(it);
    // Other threads keep their permission bits until they end; the
    // bookkeeping above keeps them from using them.
    m_generation = ++g_generations;
    return m_instructions.ioperm(first, static_cast<unsigned long>(last - first) + 1, 0) == 0;
}

bool CDirectPortIO::IsGranted(std::uint16_t first, std::uint16_t last) const
{
    std::lock_guard lock(m_mutex);
    return IsGrantedLocked(first, last);
}

bool CDirectPortIO::IsGrantedLocked(std::uint16_t first, std::uint16_t last) const
{
    // One range must hold the whole span: with 0x378-0x37A granted, 0x379-0x37A is granted, but a
    // span across two adjacent ranges is not.
    return std::any_of(m_granted.begin(), m_granted.end(),
                       [&](const Range& r) { return r.first <= first && last <= r.last; });
}

bool CDirectPortIO::ReachThisThreadLocked()
{
    if (t_threadGeneration == m_generation)
        return true;
    // On a refusal the thread's number stays old, so its next access tries again.
    for (const Range& range : m_granted)
        if (!SetThreadAccessLocked(range, true))
            return false;
    t_threadGeneration = m_generation;
    return true;
}

void CDirectPortIO::WritePort(std::uint16_t port, std::uint8_t value)
{
    std::lock_guard lock(m_mutex);
    if (!IsGrantedLocked(port, port) || !ReachThisThreadLocked())
        return;
    m_instructions.out(value, port);
}

std::uint16_t CDirectPortIO::ReadPortWord(std::uint16_t port)
{
    std::lock_guard lock(m_mutex);
    // The ports of both bytes must be granted: in(0x378) = 0x12 and in(0x379) = 0xAB give 0xAB12.
    if (!IsGrantedLocked(port, static_cast<std::uint16_t>(port + 1)) || !ReachThisThreadLocked())
        return 0;
    // Data register in the low byte, the status register above it.
    return static_cast<std::uint16_t>(m_instructions.in(port) |
                                      (m_instructions.in(static_cast<std::uint16_t>(port + 1)) << 8));
}
