#pragma once

#include "IPortIO.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Port back-end with direct register access (ioperm + inb/outb) for legacy
// ports at their standard addresses. Needs root (CAP_SYS_RAWIO) and an x86
// machine. Writes and reads outside a granted range do nothing (reads give
// 0): touching an ungranted port would kill the process.
//
// Linux grants port access per thread, so a grant made on the owner thread
// does not reach the sweep thread. The back-end keeps the granted ranges
// for the process and grants them again, lazily, in each thread on its
// first port access after any change; a thread refused there does no I/O
// and the reason becomes LastError().
class CDirectPortIO : public IPortIO {
public:
    static constexpr std::uint16_t StandardBases[3] = {0x378, 0x278, 0x3BC};

    // The machine's port instructions; tests hand in their own.
    struct Instructions {
        int (*ioperm)(unsigned long first, unsigned long count, int on);
        void (*out)(std::uint8_t value, std::uint16_t port);
        std::uint8_t (*in)(std::uint16_t port);
    };
    // ioperm/outb/inb on x86; elsewhere an ioperm that refuses (ENOSYS).
    static Instructions Machine();

    explicit CDirectPortIO(Instructions instructions = Machine());
    ~CDirectPortIO() override;

    CDirectPortIO(const CDirectPortIO&) = delete;
    CDirectPortIO& operator=(const CDirectPortIO&) = delete;

    std::uint16_t GetLptBaseAddress(int n) override;
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    std::string Name() const override { return "direct"; }
    std::string LastError() const override;
    std::string Device(int n) const override;

    // Whether every port in [first, last] lies in a granted range.
    bool IsGranted(std::uint16_t first, std::uint16_t last) const;

private:
    struct Range {
        std::uint16_t first;
        std::uint16_t last;
    };
    bool IsGrantedLocked(std::uint16_t first, std::uint16_t last) const;
    // Grants this thread every range granted so far, once per change.
    bool ReachThisThreadLocked();
    // ioperm for [first, last] in the calling thread; a refusal is recorded.
    bool SetThreadAccessLocked(Range range, bool on);

    Instructions m_instructions;
    mutable std::mutex m_mutex;
    std::vector<Range> m_granted;
    // Changes with every grant and revoke of any instance, so a thread can
    // tell whether its own grants are current.
    std::uint64_t m_generation = 0;
    std::string m_lastError;
    bool m_hintShown = false;
};
