#pragma once

#include "IPortIO.h"

#include <cstdint>
#include <string>
#include <vector>

// Port back-end with direct register access (ioperm + inb/outb) for legacy
// ports at their standard addresses. Needs root (CAP_SYS_RAWIO) and an x86
// machine. Writes and reads outside a granted range do nothing (reads give
// 0): touching an ungranted port would kill the process.
class CDirectPortIO : public IPortIO {
public:
    static constexpr std::uint16_t StandardBases[3] = {0x378, 0x278, 0x3BC};

    CDirectPortIO() = default;
    ~CDirectPortIO() override;

    CDirectPortIO(const CDirectPortIO&) = delete;
    CDirectPortIO& operator=(const CDirectPortIO&) = delete;

    std::uint16_t GetLptBaseAddress(int n) override;
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    std::string Name() const override { return "direct"; }

    // Whether every port in [first, last] lies in a granted range.
    bool IsGranted(std::uint16_t first, std::uint16_t last) const;

private:
    struct Range {
        std::uint16_t first;
        std::uint16_t last;
    };
    std::vector<Range> m_granted;
    bool m_hintShown = false;
};
