/*
 * Drives the detector box over a parallel port by setting data, clock and strobe lines and reading
 * one status bit back, and converts between physical units and the box's register words. Every
 * register access goes WriteRegister, then ShiftOut and Strobe, then WriteData, and every read
 * routes a status line first. Each setter stores a field and rewrites either its own register or
 * the whole control word built from all fields. Until Open finds a base and gets access, IsActive
 * keeps every exchange silent and every read gives 0.
 */
#include "CPLLBasic.h"

#include "IDelay.h"
#include "IPortIO.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
// Scale of the 32-bit frequency word: a word w stands for w * refFrq / 2^32 Hz.
constexpr double TwoTo32 = 4294967296.0;
// Converter full scale: +-32768 counts are +-10 V.
constexpr double VoltsPerCount = 10.0 / 32768.0;

// Integer part of x as a 64-bit value, kept finite and inside the range a
// 32-bit register word can come from (the cast would be undefined outside).
std::int64_t TruncateToWordRange(double x)
{
    if (!std::isfinite(x))
        return 0;
    // The range covers both signed phase words and unsigned frequency words, from the int32
    // minimum up to the uint32 maximum.
    x = std::clamp(x, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return static_cast<std::int64_t>(x);
}

}  // namespace

// The initial word is 100 kHz at the default 24 MHz reference, because m_refFrq is declared, and
// so initialised, before m_frequencyWord: 100000 * 2^32 / 24e6 + 0.5 truncates to 17895697.
CPLLBasic::CPLLBasic(IPortIO& port, IDelay& delay)
    : m_port(port), m_delay(delay), m_frequencyWord(FrequencyToWord(100000.0))
{}

CPLLBasic::~CPLLBasic() = default;

// --- Link management ---

bool CPLLBasic::Open(int portIndex, double refFrq, double phaseCoefficient, double amplitudeCoefficient,
                     int hardwareType)
{
    m_hardwareType = hardwareType;
    m_maxFrequency = MaximumFrequency;
    // Only type 2 gets the lower minimum; any other value is treated as type 1.
    m_minFrequency = hardwareType == 2 ? MinimumFrequencyType2 : MinimumFrequencyType1;

    // Access granted for an earlier base is given back before the base moves.
    if (m_accessGranted && m_portBase != 0)
        m_port.RevokePortAccess(static_cast<std::uint16_t>(m_portBase),
                                static_cast<std::uint16_t>(m_portBase + 1));
    // Base and access are cleared before the index check, so a rejected index leaves the link
    // inert instead of driving the previous port.
    m_accessGranted = false;
    m_portBase = 0;
    m_refFrq = refFrq;
    m_phaseCoefficient = phaseCoefficient;
    m_amplitudeCoefficient = amplitudeCoefficient;

    std::uint16_t bases[3];
    for (int n = 1; n <= 3; ++n)
        bases[n - 1] = m_port.GetLptBaseAddress(n);

    if (portIndex < 1 || portIndex > 3)
        return false;

    m_portBase = bases[portIndex - 1];
    if (m_portBase != 0)
        m_accessGranted = m_port.GrantPortAccess(static_cast<std::uint16_t>(m_portBase),
                                                 static_cast<std::uint16_t>(m_portBase + 1));

    // Registers are written only when the box answers; otherwise the fields keep their values
    // until a setter or the next Open.
    if (IsHardwarePresent())
        InitRegisters();
    return true;
}

void CPLLBasic::Close()
{
    if (m_portBase != 0)
        m_port.RevokePortAccess(static_cast<std::uint16_t>(m_portBase),
                                static_cast<std::uint16_t>(m_portBase + 1));
    // With access cleared, IsActive is false and later exchanges do nothing, although GetPortBase
    // still reports the old base.
    m_accessGranted = false;
}

bool CPLLBasic::IsHardwarePresent()
{
    // Both levels must come back, so a read-back line stuck high or low fails the test; with no
    // port ReadBit gives 0 and the first check fails.
    WriteRegister(RegLoopBack, WidthLoopBack, 1);
    if (ReadStatusBit(SelLoopBack) != 1)
        return false;
    WriteRegister(RegLoopBack, WidthLoopBack, 0);
    return ReadStatusBit(SelLoopBack) == 0;
}

void CPLLBasic::InitRegisters()
{
    WriteRegister(RegControl, WidthControl, ControlWord());
    WriteRegister(RegInputGain, WidthInputGain, InputGainCode(m_inputGain));
    WriteRegister(RegFrequency, WidthFrequency, m_frequencyWord);
    WriteRegister(RegAux5, 32, 0);
    WriteRegister(RegAux6, 24, 0);
    WriteRegister(RegPhase, WidthPhase, static_cast<std::uint32_t>(m_phaseWord));
    WriteRegister(RegAux8, 32, 0x800000);
    WriteRegister(RegAux9, 24, 0);
    WriteRegister(RegAux10, 16, 0);
}

// --- Setters ---

int CPLLBasic::SetLockRange(int index)
{
    // Negative indices become 0 as well.
    m_lockRange = std::clamp(index, 0, 3);
    WriteControlWord();
    return m_lockRange;
}

int CPLLBasic::SetInputGain(int index)
{
    m_inputGain = std::clamp(index, 0, 4);
    WriteRegister(RegInputGain, WidthInputGain, InputGainCode(m_inputGain));
    return m_inputGain;
}

int CPLLBasic::SetOutputGain(int index)
{
    m_outputGain = std::clamp(index, 0, 3);
    WriteControlWord();
    return m_outputGain;
}

int CPLLBasic::SetOutputPolarity(int value)
{
    m_outputPolarity = value;
    WriteControlWord();
    return m_outputPolarity;
}

int CPLLBasic::SetOutputFilter(int index)
{
    // Unlike the other setters, an out-of-range filter index falls back to 0, not to the nearest
    // end.
    m_outputFilter = (index >= 0 && index <= 2) ? index : 0;
    WriteControlWord();
    return m_outputFilter;
}

int CPLLBasic::SetTipGuardActive(int value)
{
    m_tipGuardActive = value;
    WriteControlWord();
    return m_tipGuardActive;
}

int CPLLBasic::SetTipGuardPolarity(int value)
{
    m_tipGuardPolarity = value;
    WriteControlWord();
    return m_tipGuardPolarity;
}

int CPLLBasic::SetLoopClosed(int closed)
{
    m_loopClosed = closed;
    m_loopClosed2 = closed;
    // m_loopOpen is the inverse of the other two, so a closed loop sets control bits 3, 11 and 13
    // together and an open loop clears all three.
    m_loopOpen = closed ? 0 : 1;
    if (closed)
        m_converterReadsAmplitude = 0;
    WriteControlWord();
    return m_loopClosed;
}

double CPLLBasic::SetFrequency(double hz)
{
    // Example at 24 MHz and lock range 3: the width is 2929.6875 Hz and the half is 1464.84 Hz, so
    // 1000 Hz requested on type 1 becomes 9260 + 1464.84 = 10724.84 Hz before quantising.
    const double half = LockRangeWidth(m_lockRange) / 2.0;
    if (hz + half > m_maxFrequency)
        hz = m_maxFrequency - half;
    // Tested last so that the lower limit wins when both apply.
    if (hz - half < m_minFrequency)
        hz = m_minFrequency + half;
    m_frequencyWord = FrequencyToWord(hz);
    WriteRegister(RegFrequency, WidthFrequency, m_frequencyWord);
    // Reading the word back gives the frequency the box actually runs at: 17895697 at 24 MHz comes
    // back as about 99999.9996 Hz for a 100 kHz request.
    return WordToFrequency(static_cast<std::int32_t>(m_frequencyWord));
}

double CPLLBasic::SetPhase(double radians)
{
    // The box's phase register runs the other way and sits a quarter turn off.
    double q = -(radians + std::numbers::pi / 2.0);
    // fmod keeps the sign of its argument, so negative results are lifted into [0, 2pi) on the
    // next line.
    q = std::fmod(q, TwoPi);
    if (q < 0.0)
        q += TwoPi;
    m_phaseWord = PhaseToWord(q);
    WriteRegister(RegPhase, WidthPhase, static_cast<std::uint32_t>(m_phaseWord));
    // Inverts the mapping above on the quantised word, since -q - pi/2 is the same angle as 3.5pi
    // - q. Example: 0 rad gives q = 1.5pi and word 12288, and 3.5pi - 1.5pi = 2pi folds back to 0.
    return std::fmod(3.5 * std::numbers::pi - WordToPhase(m_phaseWord), TwoPi);
}

// --- Readings ---

double CPLLBasic::ReadFrequencyShift()
{
    const std::int32_t r = ReadConverter();
    // The converter spans half the lock range at full scale: 32767 counts at lock range 0 give
    // about 183.1 Hz, and the shift doubles that for each wider range.
    return WordToFrequency(r * (std::int32_t{1} << m_lockRange));
}

double CPLLBasic::ReadPhase()
{
    // Bit 12 of the control word routes the converter input, so it is rewritten only when the
    // routing must change, which costs one write.
    if (m_converterReadsAmplitude) {
        m_converterReadsAmplitude = 0;
        WriteControlWord();
    }
    const double volts = ReadConverter() * VoltsPerCount;
    // The ratio is clamped so asin always gets a valid argument; with the default coefficient, 4.5
    // V gives pi/2.
    return std::asin(std::clamp(volts / m_phaseCoefficient, -1.0, 1.0));
}

void CPLLBasic::SelectPhaseChannel()
{
    if (m_converterReadsAmplitude) {
        m_converterReadsAmplitude = 0;
        WriteControlWord();
    }
}

double CPLLBasic::ReadAmplitude()
{
    if (!m_converterReadsAmplitude) {
        m_converterReadsAmplitude = 1;
        WriteControlWord();
    }
    const double volts = ReadConverter() * VoltsPerCount;
    // Refers the converter voltage to the input: at gain 0 with the default 7.07 the scale is
    // 1.414, so 10 V read is about 7.07 V at the input.
    return volts / InputGainScale(m_inputGain);
}

int CPLLBasic::IsLocked()
{
    return ReadStatusBit(SelLocked);
}

int CPLLBasic::ReadAmplitudeStatus()
{
    const int b = ReadStatusBit(SelAmplitudeB);
    const int a = ReadStatusBit(SelAmplitudeA);
    if (a && b)
        return 0;
    if (!a && b)
        return -1;
    return 1;  // A alone, and neither line, both mean too high
}

// --- Pure conversions ---

std::uint32_t CPLLBasic::FrequencyToWord(double f) const
{
    // Adding 0.5 before truncation rounds non-negative values to the nearest word.
    return static_cast<std::uint32_t>(TruncateToWordRange(f * TwoTo32 / m_refFrq + 0.5));
}

double CPLLBasic::WordToFrequency(std::int32_t w) const
{
    return w * m_refFrq / TwoTo32;
}

std::int32_t CPLLBasic::PhaseToWord(double p) const
{
    return static_cast<std::int32_t>(TruncateToWordRange(p / TwoPi * 16384.0 + 0.5));
}

double CPLLBasic::WordToPhase(std::int32_t w) const
{
    return w / 16384.0 * TwoPi;
}

double CPLLBasic::LockRangeWidth(int index) const
{
    // The width doubles with each index: 2 * WordToFrequency(32768) equals refFrq / 65536, which
    // is 366.21 Hz at 24 MHz, and index 3 gives 2929.69 Hz.
    return std::ldexp(2.0 * WordToFrequency(32768), index);
}

double CPLLBasic::OutputScale(int index) const
{
    // Hz per volt when half the lock range spans a 10 V output.
    return LockRangeWidth(index) / 2.0 / 10.0;
}

double CPLLBasic::OutputGainFactor(int index) const
{
    switch (index) {
    case 0:
        return 0.1;
    case 1:
        return 1.0;
    case 2:
        return 10.0;
    case 3:
        return 100.0;
    default:
        return 0.0;
    }
}

double CPLLBasic::OutputSensitivity(int outputGainIndex, int lockRangeIndex) const
{
    return OutputScale(lockRangeIndex) / OutputGainFactor(outputGainIndex);
}

double CPLLBasic::OutputFilterBandwidth(int index) const
{
    static constexpr double lowFrequency[3] = {200.0, 100.0, 50.0};
    static constexpr double standard[3] = {1300.0, 400.0, 120.0};
    const double* table = m_hardwareType == 2 ? lowFrequency : standard;
    // Out-of-range indices get the first entry of the table for this hardware type.
    return (index >= 0 && index <= 2) ? table[index] : table[0];
}

double CPLLBasic::InputGainScale(int index) const
{
    static constexpr double steps[5] = {1.0, 5.7, 32.49, 185.193, 1055.6};
    const double g = (index >= 0 && index <= 4) ? steps[index] : 0.0;
    // An index outside 0..4 gives a scale of 0.
    return 10.0 / m_amplitudeCoefficient * g;
}

double CPLLBasic::InputFullScale(int index) const
{
    return 10.0 / InputGainScale(index);
}

double CPLLBasic::PhaseSensitivity() const
{
    // Since sin(pi/2) is 1, this equals 1 / phaseCoefficient, the slope in radians per volt of
    // ReadPhase's asin(v / c) at 0 V.
    return 1.0 / (std::sin(std::numbers::pi / 2.0) * m_phaseCoefficient);
}

bool CPLLBasic::ClampFrequency(double& f) const
{
    const double before = f;
    if (f > m_maxFrequency)
        f = m_maxFrequency;
    if (f < m_minFrequency)
        f = m_minFrequency;
    return f != before;
}

std::uint32_t CPLLBasic::InputGainCode(int index)
{
    static constexpr std::uint32_t codes[5] = {0x0, 0x1, 0x3, 0x7, 0xF};
    // Each step adds one more set bit; the index is clamped, so any int is a valid lookup.
    return codes[std::clamp(index, 0, 4)];
}

// --- Bit-level protocol ---

void CPLLBasic::WriteData(std::uint8_t lines)
{
    m_port.WritePort(static_cast<std::uint16_t>(m_portBase), lines);
    m_delay.Wait();
}

void CPLLBasic::ShiftOut(std::uint32_t value, int n)
{
    if (!IsActive())
        return;
    // n above 32 is cut to 32, and n of 0 or less sends no bits but still drops the lines.
    for (int bit = std::min(n, 32) - 1; bit >= 0; --bit) {
        const auto d = static_cast<std::uint8_t>((value >> bit) & 1u);
        // Data settles before the clock rises and stays while it is high.
        WriteData(d);
        WriteData(d | LineClock);
    }
    WriteData(0);
}

void CPLLBasic::Strobe()
{
    if (!IsActive())
        return;
    WriteData(LineStrobe);
    WriteData(0);
}

void CPLLBasic::WriteRegister(int address, int width, std::uint32_t value)
{
    // A width of 0 or less skips the value and sends only the address.
    if (width > 0)
        ShiftOut(value, width);
    ShiftOut(static_cast<std::uint32_t>(address), 4);
    Strobe();
    ShiftOut(AddrIdle, 4);
}

void CPLLBasic::SelectStatus(int selector)
{
    ShiftOut(static_cast<std::uint32_t>(selector), WidthStatusSelector);
    ShiftOut(RegStatusSelector, 4);
    Strobe();
}

int CPLLBasic::ReadStatusBit(int selector)
{
    SelectStatus(selector);
    return ReadBit();
}

std::int16_t CPLLBasic::ReadConverter()
{
    // Routes the converter to the read-back line, starts a conversion with a strobe, switches to
    // shifting without a strobe, then strobes once before reading each of the 16 bits.
    SelectStatus(SelConverter);
    ShiftOut(CmdConverterStart, 4);
    Strobe();
    ShiftOut(CmdConverterShift, 4);
    std::uint16_t value = 0;
    for (int i = 0; i < 16; ++i) {
        Strobe();
        value = static_cast<std::uint16_t>((value << 1) | ReadBit());
    }
    ShiftOut(AddrIdle, 4);
    // Reinterpreting the bits as int16 gives the signed count, so 0xFFFF reads as -1.
    return static_cast<std::int16_t>(value);
}

int CPLLBasic::ReadBit()
{
    if (!IsActive())
        return 0;
    // Only bit 12 of the 16-bit status word counts.
    return (m_port.ReadPortWord(static_cast<std::uint16_t>(m_portBase)) & ReadBackMask) ? 1 : 0;
}

std::uint32_t CPLLBasic::ControlWord() const
{
    std::uint32_t w = 0;
    // Bit layout: 1-2 lock range, 3 loop closed, 4-5 output gain, 6 set for polarity 0, 7 and 10
    // for filters 1 and 2, 8 tip-guard polarity, 9 tip guard active, 11 loop not open, 12
    // converter on amplitude, 13 second loop-closed flag; bit 0 stays clear. The defaults give
    // 0x2908.
    w |= static_cast<std::uint32_t>(std::clamp(m_lockRange, 0, 3)) << 1;
    if (m_loopClosed)
        w |= 1u << 3;
    w |= static_cast<std::uint32_t>(std::clamp(m_outputGain, 0, 3)) << 4;
    if (m_outputPolarity == 0)
        w |= 1u << 6;
    if (m_outputFilter == 1)
        w |= 1u << 7;
    if (m_tipGuardPolarity)
        w |= 1u << 8;
    if (m_tipGuardActive)
        w |= 1u << 9;
    if (m_outputFilter == 2)
        w |= 1u << 10;
    if (m_loopOpen == 0)
        w |= 1u << 11;
    if (m_converterReadsAmplitude)
        w |= 1u << 12;
    if (m_loopClosed2)
        w |= 1u << 13;
    return w;
}

void CPLLBasic::WriteControlWord()
{
    WriteRegister(RegControl, WidthControl, ControlWord());
}
