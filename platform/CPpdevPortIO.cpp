/*
 * Drives LPT1 to LPT3 through the Linux parallel-port driver, keeping a probed base address and an
 * open descriptor for each port. GetLptBaseAddress checks that a device exists and opens, then
 * reads its address from the proc tree. GrantPortAccess finds the port by that address, then opens
 * and claims it. Writes and reads go to the claimed port whose base equals the register address,
 * and RevokePortAccess or the destructor releases it. A port must be probed before it can be
 * granted, because a base of 0 never matches. Error text is kept under a mutex so LastError can be
 * read from another thread.
 */
#include "CPpdevPortIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/parport.h>
#include <linux/ppdev.h>

CPpdevPortIO::CPpdevPortIO(std::string devRoot, std::string procRoot)
    : m_devRoot(std::move(devRoot)), m_procRoot(std::move(procRoot))
{}

// Releases each port that is still claimed, so the driver gets PPRELEASE before its descriptor
// closes.
CPpdevPortIO::~CPpdevPortIO()
{
    for (Port& port : m_ports)
        Release(port);
}

std::string CPpdevPortIO::DevicePath(int n) const
{
    // LPT numbers count from 1 and device names from 0, so LPT2 under the default root is
    // /dev/parport1.
    return m_devRoot + "/parport" + std::to_string(n - 1);
}

std::string CPpdevPortIO::BaseAddressPath(int n) const
{
    return m_procRoot + "/sys/dev/parport/parport" + std::to_string(n - 1) + "/base-addr";
}

std::uint16_t CPpdevPortIO::GetLptBaseAddress(int n)
{
    // An out-of-range n gives 0, the same answer as an absent port.
    if (n < 1 || n > PortCount)
        return 0;
    Port& port = m_ports[n - 1];
    // Returning the stored base keeps the value that ClaimedAt and RevokePortAccess match against.
    if (port.fd >= 0)
        return port.base;  // claimed: keep the address it was claimed under

    // Zeroed first, so every failure below leaves a base that GrantPortAccess refuses.
    port.base = 0;
    const std::string device = DevicePath(n);
    if (n == 1)
        ClearError();  // a new round of probes: the link probes LPT1 to LPT3 in turn
    struct stat info {};
    // stat tells a missing device, which NoteMissing adds to the round's list, apart from one that
    // exists but will not open.
    if (::stat(device.c_str(), &info) != 0) {
        NoteMissing(device, errno);
        return 0;
    }
    // The device must be usable, not merely present.
    const int fd = OpenDevice(device);
    // OpenDevice has already set the error text; the probe's descriptor is closed, and the claim
    // comes later in GrantPortAccess.
    if (fd < 0)
        return 0;
    ::close(fd);

    // The first number of base-addr (the driver lists the base and, for
    // ECP ports, the extended base after it).
    std::ifstream file(BaseAddressPath(n));
    unsigned long address = 0;
    // operator>> reads the first decimal number and stops at the space before any second one; a
    // failed read or a value over 16 bits counts as no address.
    if (!(file >> address) || address > 0xFFFF) {
        SetError("ppdev: " + device + " has no I/O address in " + BaseAddressPath(n) +
                 "; is the parport_pc driver loaded (sudo modprobe parport_pc)? See docs/hardware.md");
        return 0;
    }
    port.base = static_cast<std::uint16_t>(address);
    return port.base;
}

// Only `first` picks the port, by equality with a probed base; `last` plays no part.
bool CPpdevPortIO::GrantPortAccess(std::uint16_t first, std::uint16_t /*last*/)
{
    // 0 is what GetLptBaseAddress returns for an absent port, so it never names one.
    if (first == 0)
        return false;
    for (int n = 1; n <= PortCount; ++n) {
        Port& port = m_ports[n - 1];
        if (port.base != first)
            continue;
        // Granting twice keeps the existing claim and leaves the error text as it is.
        if (port.fd >= 0)
            return true;  // already claimed
        const std::string device = DevicePath(n);
        const int fd = OpenDevice(device);
        if (fd < 0)
            return false;
        // A refused claim goes to LastError and to stderr, and the descriptor is closed so the
        // port stays unclaimed.
        if (::ioctl(fd, PPCLAIM) != 0) {
            SetError("ppdev: cannot claim " + device + ": " + std::strerror(errno));
            std::fprintf(stderr, "%s\n", LastError().c_str());
            ::close(fd);
            return false;
        }
        port.fd = fd;
        // A successful claim ends the probe round, which also empties the list of missing devices.
        ClearError();
        return true;
    }
    return false;
}

bool CPpdevPortIO::RevokePortAccess(std::uint16_t first, std::uint16_t /*last*/)
{
    // Only a claimed port can be revoked; any other address returns false and changes nothing.
    Port* port = ClaimedAt(first);
    if (port == nullptr)
        return false;
    Release(*port);
    return true;
}

void CPpdevPortIO::WritePort(std::uint16_t address, std::uint8_t value)
{
    // Only a claimed port's base address reaches the data register; any other address is dropped
    // without an error.
    Port* port = ClaimedAt(address);
    if (port == nullptr)
        return;
    unsigned char data = value;
    // A failed transfer only sets the error text, which is how a lost claim shows.
    if (::ioctl(port->fd, PPWDATA, &data) != 0)
        SetError("ppdev: writing to the port failed: " + std::string(std::strerror(errno)));
}

std::uint16_t CPpdevPortIO::ReadPortWord(std::uint16_t address)
{
    Port* port = ClaimedAt(address);
    if (port == nullptr)
        return 0;
    unsigned char data = 0;
    unsigned char status = 0;
    // Each register has its own ioctl, and a failed read counts as 0 so the other byte still comes
    // through.
    if (::ioctl(port->fd, PPRDATA, &data) != 0) {
        SetError("ppdev: reading the port failed: " + std::string(std::strerror(errno)));
        data = 0;
    }
    if (::ioctl(port->fd, PPRSTATUS, &status) != 0) {
        SetError("ppdev: reading the port status failed: " + std::string(std::strerror(errno)));
        status = 0;
    }
    // Data 0x5A with status 0x78 gives 0x785A.
    return static_cast<std::uint16_t>(data | (status << 8));
}

CPpdevPortIO::Port* CPpdevPortIO::ClaimedAt(std::uint16_t address)
{
    // Unclaimed ports never match, even when their base equals the address.
    for (Port& port : m_ports)
        if (port.fd >= 0 && port.base == address)
            return &port;
    return nullptr;
}

void CPpdevPortIO::Release(Port& port)
{
    // An unclaimed port is skipped, so revoking and destroying can both reach it.
    if (port.fd < 0)
        return;
    ::ioctl(port.fd, PPRELEASE);
    ::close(port.fd);
    // The probed base stays, so the port can be claimed again without another probe.
    port.fd = -1;
}

int CPpdevPortIO::OpenDevice(const std::string& device)
{
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int error = errno;
    SetError("ppdev: cannot open " + device + " (" + std::strerror(error) + ")" +
             (error == EACCES || error == EPERM ? "; the user must be in the group 'lp'" : ""));
    // Permission errors add the group hint to LastError and print the one-time hint; other errors
    // only set the text.
    if (error == EACCES || error == EPERM)
        ShowPermissionHint(device, error);
    return fd;
}

std::string CPpdevPortIO::LastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void CPpdevPortIO::SetError(std::string text)
{
    std::lock_guard lock(m_errorMutex);
    m_lastError = std::move(text);
}

void CPpdevPortIO::ClearError()
{
    std::lock_guard lock(m_errorMutex);
    m_lastError.clear();
    m_missing.clear();
}

void CPpdevPortIO::NoteMissing(const std::string& device, int error)
{
    std::lock_guard lock(m_errorMutex);
    // Names are joined with commas, so missing LPT1 and LPT2 give "ppdev: no /dev/parport0,
    // /dev/parport1 (...)".
    m_missing += (m_missing.empty() ? "" : ", ") + device;
    // The whole message is rebuilt each time, carrying the errno of the latest device.
    m_lastError = "ppdev: no " + m_missing + " (" + std::strerror(error) +
                  "); load the parallel-port drivers (sudo modprobe parport_pc ppdev) or choose an LPT that "
                  "exists; see docs/hardware.md";
}

void CPpdevPortIO::ShowPermissionHint(const std::string& path, int error)
{
    // The hint prints at most once per object, however many opens are refused.
    if (m_hintShown)
        return;
    m_hintShown = true;
    std::fprintf(stderr,
                 "ppdev: cannot open %s (%s). Add your user to the group 'lp' "
                 "(sudo usermod -aG lp $USER), then log in again.\n",
                 path.c_str(), std::strerror(error));
}
