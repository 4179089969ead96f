#pragma once

#include "IPortIO.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Decorator that appends every port call of the back-end it wraps to a text
// file, one line per call, numbers in lowercase hex without prefix:
//   B <n> <base>       GetLptBaseAddress
//   G <first> <last>   GrantPortAccess
//   V <first> <last>   RevokePortAccess
//   W <port> <value>   WritePort
//   R <port> <value>   ReadPortWord
// It exists only when tracing is asked for, so an untraced link pays nothing.
class CTracingPortIO : public IPortIO {
public:
    // Environment variable naming the trace file.
    static constexpr const char* EnvironmentVariable = "TARVIK_PORT_TRACE";

    // Wraps `inner` (which must outlive the decorator), appending to `path`;
    // nullptr when the file cannot be opened.
    static std::unique_ptr<CTracingPortIO> Create(IPortIO& inner, const std::string& path);
    // Wraps `inner` when TARVIK_PORT_TRACE names a file, else nullptr.
    static std::unique_ptr<CTracingPortIO> CreateFromEnvironment(IPortIO& inner);

    ~CTracingPortIO() override;

    CTracingPortIO(const CTracingPortIO&) = delete;
    CTracingPortIO& operator=(const CTracingPortIO&) = delete;

    std::uint16_t GetLptBaseAddress(int n) override;
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    // The wrapped back-end's name: tracing does not change which one drives the box.
    std::string Name() const override { return m_inner.Name(); }
    std::string LastError() const override { return m_inner.LastError(); }
    std::string Device(int n) const override { return m_inner.Device(n); }

    const std::string& Path() const { return m_path; }
    // Pushes buffered lines to the file.
    void Flush();

private:
    CTracingPortIO(IPortIO& inner, std::string path, std::FILE* file);

    IPortIO& m_inner;
    std::string m_path;
    std::FILE* m_file;
};
