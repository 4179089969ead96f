#pragma once

#include "IPortIO.h"

#include <cstdint>
#include <mutex>
#include <string>

// Port back-end on the Linux parallel-port driver (ppdev): LPTn is
// <dev>/parport{n-1}; its base address comes from
// <proc>/sys/dev/parport/parport{n-1}/base-addr and serves only to name the
// port. Granting opens and claims the device, revoking releases and closes
// it. Writes and reads outside a claimed port do nothing (reads give 0).
//
// A device that exists but cannot be opened counts as absent, and one hint
// about the permissions goes to stderr. Missing devices are named, with the
// next step, in LastError() until a port is claimed. Every failure (open, claim, a
// failed transfer, which is how a lost claim or a vanished device shows)
// becomes LastError().
class CPpdevPortIO : public IPortIO {
public:
    // The roots are injectable so the back-end can run against fake trees.
    explicit CPpdevPortIO(std::string devRoot = "/dev", std::string procRoot = "/proc");
    ~CPpdevPortIO() override;

    CPpdevPortIO(const CPpdevPortIO&) = delete;
    CPpdevPortIO& operator=(const CPpdevPortIO&) = delete;

    std::uint16_t GetLptBaseAddress(int n) override;
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    std::string Name() const override { return "ppdev"; }
    std::string LastError() const override;
    std::string Device(int n) const override { return DevicePath(n); }

    std::string DevicePath(int n) const;
    std::string BaseAddressPath(int n) const;
    // Whether the permission hint has been printed.
    bool HintShown() const { return m_hintShown; }

private:
    struct Port {
        std::uint16_t base = 0;
        int fd = -1;
    };
    static constexpr int PortCount = 3;

    // The claimed port whose data register is `address`, or nullptr.
    Port* ClaimedAt(std::uint16_t address);
    // Opens the device read-write; a refusal for lack of rights shows the hint.
    int OpenDevice(const std::string& device);
    void ShowPermissionHint(const std::string& path, int error);
    // A probe found no usable `device`: named with the others of the round.
    void NoteMissing(const std::string& device, int error);
    void Release(Port& port);
    void SetError(std::string text);
    void ClearError();

    std::string m_devRoot;
    std::string m_procRoot;
    Port m_ports[PortCount];
    bool m_hintShown = false;
    std::string m_missing;  // the devices of this probe round not found
    mutable std::mutex m_errorMutex;
    std::string m_lastError;
};
