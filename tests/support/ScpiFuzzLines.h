/*
 * Next picks a kind from 0 to 9 and traces it: kind 0 (one line in ten) is random bytes, kinds 1
 * and 2 return a valid message unchanged, and kinds 3 to 9 apply 1 + Pick(3), so one to three,
 * mutations to a valid message. Every random choice goes through Pick on the one m_random, so the
 * same seed and the same order of calls replay the same lines.
 */
#pragma once

#include <array>
#include <random>
#include <string>
#include <string_view>

// Random and mutated SCPI program messages from a fixed seed: the same seed
// gives the same lines. Mutations flip, insert, drop and repeat bytes of
// well-formed messages, and splice in the bytes parsers trip over.
class ScpiFuzzLines {
public:
    explicit ScpiFuzzLines(unsigned seed) : m_random(seed) {}

    std::string Next()
    {
        const unsigned kind = Pick(10);
        if (kind == 0)
            return RandomBytes();
        std::string line(kValid[Pick(kValid.size())]);
        const unsigned mutations = kind < 3 ? 0 : 1 + Pick(3);
        for (unsigned i = 0; i < mutations; ++i)
            Mutate(line);
        return line;
    }

private:
    static constexpr std::array<std::string_view, 26> kValid{
        "FREQ:CENT 150 kHz",
        "FREQuency:CENTer?",
        "FREQ:CENT 1.2E5;OFFS 10 HZ",
        "FREQ:RANG 140 kHz,170 kHz,100 Hz",
        "SWE:DWEL 20 MS",
        "*IDN?",
        "*RST",
        "*CLS;*ESE 255;*ESR?",
        "*OPC",
        "SYST:ERR?",
        "SYST:ERR:ALL?",
        "SYST:LOCK;SYST:LOCK:REL",
        "PHAS -45 DEG",
        "MODE 1;:MODE?",
        "INP:GAIN:AUTO OFF",
        "OUTP:GAIN MAX",
        "LOCK?;FREQ:SHIF?",
        "SWE",
        "SWE:ABOR",
        "SEAR",
        "SEAR:ABOR",
        "SWE:DATA?",
        "FIT?",
        "FORM ASC;FORM REAL,64",
        "CONF:SAVE \"fuzz\"",
        "SWE:VAL? 0,1",
    };
    // The literal is split after \xff so that the following 9 is not read as part of that hex
    // escape; kTricky's length of sizeof minus one keeps the embedded \x00 and drops only the
    // terminator.
    static constexpr char kTrickyBytes[] = "#\"';:,?* \t\r\n\x00\x7f\xff"
                                           "9eE.-+";
    static constexpr std::string_view kTricky{kTrickyBytes, sizeof kTrickyBytes - 1};

    // Uniform over 0 to n - 1; callers pass a positive n.
    unsigned Pick(std::size_t n)
    {
        return static_cast<unsigned>(std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random));
    }
    char Byte() { return static_cast<char>(Pick(256)); }
    char Tricky() { return kTricky[Pick(kTricky.size())]; }

    std::string RandomBytes()
    {
        std::string line(1 + Pick(40), ' ');
        for (char& c : line)
            c = Pick(2) == 0 ? Byte() : Tricky();
        return line;
    }

    void Mutate(std::string& line)
    {
        // On an empty line `at` is 0, so the inserting cases still work there and the overwrite
        // and erase cases do nothing.
        const std::size_t at = line.empty() ? 0 : Pick(line.size());
        switch (Pick(5)) {
        case 0:
            if (!line.empty())
                line[at] = Byte();
            break;
        case 1:
            line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), Tricky());
            break;
        case 2:
            if (!line.empty())
                line.erase(at, 1);
            break;
        case 3:
            // Repeats up to seven bytes from `at`, with substr clamping at the end; Pick(8) of 0
            // inserts nothing.
            line.insert(at, line.substr(at, Pick(8)));
            break;
        default:
            // For example, Pick(10) = 3 and Pick(100000) = 4521 insert "#34521".
            line.insert(at, "#" + std::to_string(Pick(10)) + std::to_string(Pick(100000)));
            break;
        }
    }

    std::mt19937 m_random;
};
