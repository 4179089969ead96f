#pragma once

#include <cstdint>
#include <string>

// Raw access to the parallel-port registers. A back-end does raw I/O only;
// the protocol spoken over the port lives in the link that uses it.
class IPortIO {
public:
    virtual ~IPortIO() = default;

    // Base I/O address of LPTn (n = 1..3); 0 when the port is absent.
    virtual std::uint16_t GetLptBaseAddress(int n) = 0;
    // Grants / revokes access to the inclusive range [first, last].
    virtual bool GrantPortAccess(std::uint16_t first, std::uint16_t last) = 0;
    virtual bool RevokePortAccess(std::uint16_t first, std::uint16_t last) = 0;
    // Writes one byte to a port.
    virtual void WritePort(std::uint16_t port, std::uint8_t value) = 0;
    // Reads a 16-bit word at `port`: the data register in the low byte, the
    // status register (port + 1) in the high byte.
    virtual std::uint16_t ReadPortWord(std::uint16_t port) = 0;

    // Short name of the back-end ("ppdev", "direct", "simulator"), shown to
    // the user so it is always clear which one drives the box.
    virtual std::string Name() const = 0;

    // Why the back-end last failed (a device that would not open, access
    // refused, a claim lost, an I/O error), in words for the user; empty
    // when nothing has failed since the last successful grant. May be asked
    // from any thread.
    virtual std::string LastError() const { return {}; }

    // What LPTn is on this back-end, for messages ("/dev/parport0", "I/O
    // ports 0x378-0x37a"); empty where there is nothing to name.
    virtual std::string Device(int /*n*/) const { return {}; }
};
