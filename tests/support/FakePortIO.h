#pragma once

#include "IDelay.h"
#include "IPortIO.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// Port back-end for tests: records every call in order, reports the base
// addresses it is given, and answers reads from a script (0 once the script
// runs out).
class FakePortIO : public IPortIO {
public:
    enum class Op {
        Base,
        Grant,
        Revoke,
        Write,
        Read
    };
    struct Call {
        Op op;
        unsigned a;  // n, first or port
        unsigned b;  // base, last or value
        bool operator==(const Call&) const = default;
    };

    std::map<int, std::uint16_t> bases;  // LPT number -> base address
    std::deque<std::uint16_t> reads;     // answers of ReadPortWord, in order
    std::vector<Call> calls;
    bool grantResult = true;
    std::string lastError;  // what LastError() reports
    std::string device;     // what Device() names every port

    std::uint16_t GetLptBaseAddress(int n) override
    {
        const auto it = bases.find(n);
        const std::uint16_t base = it == bases.end() ? 0 : it->second;
        calls.push_back({Op::Base, static_cast<unsigned>(n), base});
        return base;
    }
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override
    {
        calls.push_back({Op::Grant, first, last});
        return grantResult;
    }
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override
    {
        calls.push_back({Op::Revoke, first, last});
        return true;
    }
    void WritePort(std::uint16_t port, std::uint8_t value) override
    {
        calls.push_back({Op::Write, port, value});
    }
    std::uint16_t ReadPortWord(std::uint16_t port) override
    {
        std::uint16_t value = 0;
        if (!reads.empty()) {
            value = reads.front();
            reads.pop_front();
        }
        calls.push_back({Op::Read, port, value});
        return value;
    }
    std::string Name() const override { return "fake"; }
    std::string LastError() const override { return lastError; }
    std::string Device(int) const override { return device; }

    // Values written to the data register, in order.
    std::vector<unsigned> Writes() const
    {
        std::vector<unsigned> out;
        for (const Call& c : calls)
            if (c.op == Op::Write)
                out.push_back(c.b);
        return out;
    }
    std::size_t Count(Op op) const
    {
        std::size_t n = 0;
        for (const Call& c : calls)
            n += c.op == op;
        return n;
    }
    // Queues reads whose read-back line (bit 12) carries `bits`, MSB first.
    void QueueBits(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            reads.push_back(((bits >> i) & 1u) ? 0x1000 : 0x0000);
    }
};

// Delay that only counts how often it ran.
class CountingDelay : public IDelay {
public:
    void Wait() override { ++count; }
    std::size_t count = 0;
};
