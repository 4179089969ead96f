/*
 * Wraps another port back-end, appends one text line per call to a file opened for appending, and
 * forwards each call. Base probes and reads are logged after the inner call, so their line carries
 * the result. Grants, revokes and writes are logged before it. The stream is buffered and written
 * out at each revoke, on Flush, and when the file is closed.
 */
#include "CTracingPortIO.h"

#include <cstdlib>
#include <utility>

std::unique_ptr<CTracingPortIO> CTracingPortIO::Create(IPortIO& inner, const std::string& path)
{
    // An empty path means no tracing and gives nullptr, the same as a file that will not open.
    if (path.empty())
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr)
        return nullptr;
    return std::unique_ptr<CTracingPortIO>(new CTracingPortIO(inner, path, file));
}

std::unique_ptr<CTracingPortIO> CTracingPortIO::CreateFromEnvironment(IPortIO& inner)
{
    const char* path = std::getenv(EnvironmentVariable);
    if (path == nullptr || *path == '\0')
        return nullptr;
    return Create(inner, path);
}

CTracingPortIO::CTracingPortIO(IPortIO& inner, std::string path, std::FILE* file)
    : m_inner(inner), m_path(std::move(path)), m_file(file)
{}

CTracingPortIO::~CTracingPortIO()
{
    // fclose also writes out any lines still buffered.
    std::fclose(m_file);
}

void CTracingPortIO::Flush()
{
    std::fflush(m_file);
}

std::uint16_t CTracingPortIO::GetLptBaseAddress(int n)
{
    const std::uint16_t base = m_inner.GetLptBaseAddress(n);
    // LPT1 with base 0x378 is logged as "B 1 378".
    std::fprintf(m_file, "B %x %x\n", static_cast<unsigned>(n), base);
    return base;
}

bool CTracingPortIO::GrantPortAccess(std::uint16_t first, std::uint16_t last)
{
    std::fprintf(m_file, "G %x %x\n", first, last);
    return m_inner.GrantPortAccess(first, last);
}

bool CTracingPortIO::RevokePortAccess(std::uint16_t first, std::uint16_t last)
{
    std::fprintf(m_file, "V %x %x\n", first, last);
    // Opening and closing the link are rare: the trace is complete up to here.
    const bool revoked = m_inner.RevokePortAccess(first, last);
    std::fflush(m_file);
    return revoked;
}

void CTracingPortIO::WritePort(std::uint16_t port, std::uint8_t value)
{
    std::fprintf(m_file, "W %x %x\n", port, value);
    m_inner.WritePort(port, value);
}

std::uint16_t CTracingPortIO::ReadPortWord(std::uint16_t port)
{
    const std::uint16_t value = m_inner.ReadPortWord(port);
    std::fprintf(m_file, "R %x %x\n", port, value);
    return value;
}
