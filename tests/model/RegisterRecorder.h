#pragma once

#include "IPortIO.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Port decorator that decodes the writes to the data register back into the
// box's register accesses: bits shift in on each rising clock edge, and a
// rising strobe latches the low four bits as the address and the bits before
// them as the value.
class RegisterRecorder : public IPortIO {
public:
    struct Access {
        int address;
        std::uint64_t value;
        bool operator==(const Access&) const = default;
    };

    explicit RegisterRecorder(IPortIO& inner) : m_inner(inner) {}

    std::uint16_t GetLptBaseAddress(int n) override { return m_inner.GetLptBaseAddress(n); }
    bool GrantPortAccess(std::uint16_t a, std::uint16_t b) override { return m_inner.GrantPortAccess(a, b); }
    bool RevokePortAccess(std::uint16_t a, std::uint16_t b) override
    {
        return m_inner.RevokePortAccess(a, b);
    }
    std::uint16_t ReadPortWord(std::uint16_t port) override
    {
        std::uint16_t word = m_inner.ReadPortWord(port);
        std::lock_guard lock(m_mutex);
        if (m_windowLinesLow && (m_selector == 4 || m_selector == 5))
            word &= static_cast<std::uint16_t>(~0x1000u);
        return word;
    }
    std::string Name() const override { return m_inner.Name(); }

    void WritePort(std::uint16_t port, std::uint8_t value) override
    {
        {
            std::lock_guard lock(m_mutex);
            if ((value & 0x2) && !(m_lines & 0x2))
                m_shift = (m_shift << 1) | (value & 0x1);
            if ((value & 0x4) && !(m_lines & 0x4)) {
                m_accesses.push_back(Access{static_cast<int>(m_shift & 0xF), m_shift >> 4});
                if ((m_shift & 0xF) == 0)
                    m_selector = static_cast<int>((m_shift >> 4) & 0x7);
            }
            m_lines = value;
        }
        m_inner.WritePort(port, value);
    }

    // Register accesses latched so far, each value cut to the register's width.
    std::vector<Access> Accesses() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Access> out;
        for (Access a : m_accesses) {
            const int width = Width(a.address);
            a.value = width == 0 ? 0 : (a.value & ((std::uint64_t{1} << width) - 1));
            out.push_back(a);
        }
        return out;
    }

    // Only the writes to addresses 1..10 (the box's settings registers).
    std::vector<Access> RegisterWrites() const
    {
        std::vector<Access> out;
        for (const Access& a : Accesses())
            if (a.address >= 1 && a.address <= 10)
                out.push_back(a);
        return out;
    }

    // Fault hook: both amplitude-window lines read 0.
    void SetWindowLinesLow(bool low)
    {
        std::lock_guard lock(m_mutex);
        m_windowLinesLow = low;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_accesses.clear();
    }

    static int Width(int address)
    {
        switch (address) {
        case 0:
            return 3;
        case 1:
            return 14;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
        case 5:
        case 8:
            return 32;
        case 6:
        case 9:
            return 24;
        case 7:
        case 10:
            return 16;
        default:
            return 0;
        }
    }

private:
    IPortIO& m_inner;
    mutable std::mutex m_mutex;
    std::uint8_t m_lines = 0;
    std::uint64_t m_shift = 0;
    std::vector<Access> m_accesses;
    int m_selector = 0;
    bool m_windowLinesLow = false;
};
