/*
 * Simulates the box on a parallel port through IPortIO calls. Each write clocks a data bit into a
 * shift register on a rising clock line, and a rising strobe latches it into one of the registers
 * 0 to 10 or drives the converter's 16-bit serial readout. Reads return the port's data byte with
 * a status byte whose read-back bit is the line that register 0 selects. The physics is either
 * static (closed forms of the resonator at the clock's time) or dynamic (CSimDynamics, advanced on
 * each query and handed new Controls when a relevant register latches). Scheduled unplug and
 * replug faults run on port access, and a replug powers the box up again at its next access.
 */
#include "CSimulatedBox.h"

#include "IClock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Bits kept per register address; a latched value is masked to its width.
constexpr int RegisterWidths[11] = {3, 14, 1, 4, 32, 32, 24, 16, 32, 24, 16};
constexpr double TwoTo32 = 4294967296.0;
// 32768 counts span 10 V, so one volt is 3276.8 counts.
constexpr double CountsPerVolt = 32768.0 / 10.0;

// Control word bits the box acts on.
constexpr std::uint32_t ControlLoopClosed = 1u << 3;
constexpr std::uint32_t ControlReadAmplitude = 1u << 12;
constexpr std::uint32_t ControlFilter1 = 1u << 7;
constexpr std::uint32_t ControlFilter2 = 1u << 10;

// Output low-pass corners (Hz) by filter index, per hardware type.
constexpr double kLowPassCorners[2][3] = {{1300.0, 400.0, 120.0}, {200.0, 100.0, 50.0}};

// Registers whose change the cantilever or the loop feels.
bool MovesThePhysics(int address)
{
    // Exactly the registers that Controls() reads: 1, 3, 4 and 7.
    return address == 1 || address == 3 || address == 4 || address == 7;
}

double ClockSeconds(const IClock* clock)
{
    // Without a clock, time stays at 0.
    return clock ? std::chrono::duration<double>(clock->Now()).count() : 0.0;
}

CSimDynamics::Noise NoiseOf(const CSimConfig& config)
{
    // The thermal noise is a multiple of the detector noise, and the detector noise is referenced
    // to the widest corner of the hardware type.
    return {config.noise, config.thermal * config.noise, kLowPassCorners[config.hardwareType == 2 ? 1 : 0][0],
            config.seed};
}

constexpr std::uint8_t LineData = 0x1;
constexpr std::uint8_t LineClock = 0x2;
constexpr std::uint8_t LineStrobe = 0x4;
constexpr std::uint8_t StatusReadBack = 0x10;

std::int16_t SaturateToCounts(double counts)
{
    // Catches both large values and NaN, since every comparison with NaN is false.
    if (!(counts < 32767.0))
        return counts != counts ? 0 : 32767;  // NaN reads as 0
    if (counts <= -32768.0)
        return -32768;
    return static_cast<std::int16_t>(std::lround(counts));
}

}  // namespace

// Dynamic mode needs a clock, because without one time never moves; the epoch makes Now start at
// 0.
CSimulatedBox::CSimulatedBox(const CSimConfig& config, const IClock* clock)
    : m_config(config), m_clock(clock), m_epoch(ClockSeconds(clock)), m_dynamic(config.dynamic && clock),
      m_resonator(config.f0, config.q, config.amplitude, config.noise, config.seed, config.drift,
                  config.driftPeriod),
      m_dynamics(m_resonator, config.lockThreshold, NoiseOf(config))
{
    if (config.unplugAt >= 0.0)
        m_schedule.emplace_back(config.unplugAt, false);
    if (config.replugAt >= 0.0)
        m_schedule.emplace_back(config.replugAt, true);
    // The stable sort keeps unplug before replug when both fall at the same time.
    std::stable_sort(m_schedule.begin(), m_schedule.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int n : m_config.ports) {
        // Port numbers outside 1 to 3 are skipped, and at most three ports are kept.
        if (n < 1 || n > 3 || m_portCount >= 3)
            continue;
        m_ports[m_portCount].base = StandardBases[n - 1];
        ++m_portCount;
    }
    // The box always sits on the first configured port.
    if (m_config.present && m_portCount > 0)
        m_boxPort = 0;
    PowerUp();
}

// --- IPortIO ---

std::uint16_t CSimulatedBox::GetLptBaseAddress(int n)
{
    if (n < 1 || n > 3)
        return 0;
    for (int i = 0; i < m_portCount; ++i)
        if (m_ports[i].base == StandardBases[n - 1])
            return m_ports[i].base;
    return 0;
}

bool CSimulatedBox::GrantPortAccess(std::uint16_t first, std::uint16_t last)
{
    Port* port = PortAt(first);
    // The granted range may span at most the base and the two addresses after it.
    if (port == nullptr || last < first || last > first + 2)
        return false;
    port->granted = true;
    return true;
}

bool CSimulatedBox::RevokePortAccess(std::uint16_t first, std::uint16_t /*last*/)
{
    Port* port = PortAt(first);
    if (port == nullptr || !port->granted)
        return false;
    port->granted = false;
    return true;
}

void CSimulatedBox::WritePort(std::uint16_t address, std::uint8_t value)
{
    // Faults are checked only while some remain pending.
    if (m_nextFault < m_schedule.size())
        RunSchedule();
    Port* port = PortAt(address);
    if (port == nullptr || !port->granted)
        return;
    port->data = value;
    ++m_operations;
    // The port keeps the byte even when no box is on it or the box is unplugged.
    if (!BoxOn(*port))
        return;
    PowerUpIfPending();
    const auto rising = static_cast<std::uint8_t>(value & ~m_lines);
    m_lines = value;
    if (rising & LineClock)
        m_shift = (m_shift << 1) | (value & LineData);
    if (rising & LineStrobe)
        Latch();
}

std::uint16_t CSimulatedBox::ReadPortWord(std::uint16_t address)
{
    if (m_nextFault < m_schedule.size())
        RunSchedule();
    Port* port = PortAt(address);
    if (port == nullptr || !port->granted)
        return 0;
    std::uint8_t status = FloatingStatus;
    if (BoxOn(*port)) {
        PowerUpIfPending();
        status = ReadBackLine() ? StatusReadBack : 0;
    }
    // The status goes into the high byte; with no box it floats.
    return static_cast<std::uint16_t>(port->data | (status << 8));
}

// --- Faults ---

void CSimulatedBox::Unplug()
{
    m_connected.store(false);
}

void CSimulatedBox::Replug()
{
    // Pending is set before connected, so with the default sequentially consistent atomics any
    // access that sees the box connected also sees the pending power-up.
    m_powerUpPending.store(true);
    m_connected.store(true);
}

void CSimulatedBox::RunSchedule()
{
    const double t = Now();
    // Every fault whose time has passed fires in order, possibly several on one access.
    while (m_nextFault < m_schedule.size() && m_schedule[m_nextFault].first <= t) {
        if (m_schedule[m_nextFault].second)
            Replug();
        else
            Unplug();
        ++m_nextFault;
    }
}

// --- Box state ---

std::uint16_t CSimulatedBox::BoxBase() const
{
    return m_boxPort >= 0 ? m_ports[m_boxPort].base : 0;
}

std::uint32_t CSimulatedBox::RegisterValue(int address) const
{
    return (address >= 0 && address <= 10) ? m_registers[address] : 0;
}

double CSimulatedBox::TunedFrequency() const
{
    // A tuning word of 2^31 gives half the reference frequency.
    return m_registers[4] * m_config.refFrq / TwoTo32;
}

double CSimulatedBox::TunedPhase() const
{
    // The phase register runs against the phase and sits a quarter turn off.
    const double word = m_registers[7] / 16384.0 * 2.0 * std::numbers::pi;
    // With register 7 at 0, the word is 0 and the phase is 1.5 pi.
    double phase = std::fmod(3.5 * std::numbers::pi - word, 2.0 * std::numbers::pi);
    if (phase < 0.0)
        phase += 2.0 * std::numbers::pi;
    return phase;
}

int CSimulatedBox::InputGainIndex() const
{
    // Counts the set bits of the low four, so 0b0011 and 0b0101 both give index 2, up to 4.
    return std::popcount(m_registers[3] & 0xFu);
}

int CSimulatedBox::LockRangeIndex() const
{
    // Bits 1 and 2 of the control word.
    return static_cast<int>((m_registers[1] >> 1) & 3u);
}

bool CSimulatedBox::LoopClosed() const
{
    return (m_registers[1] & ControlLoopClosed) != 0;
}

bool CSimulatedBox::ReadsAmplitude() const
{
    return (m_registers[1] & ControlReadAmplitude) != 0;
}

double CSimulatedBox::LockHalfWidth() const
{
    // The converter's full scale, 32768 tuning-word units per lock-range step.
    return std::ldexp(32768.0 * m_config.refFrq / TwoTo32, LockRangeIndex());
}

bool CSimulatedBox::IsLocked() const
{
    if (m_dynamic) {
        m_dynamics.AdvanceTo(Now());
        return m_dynamics.Loop().IsLocked();
    }
    bool locked = false;
    // In static mode lock means the resonance lies within the half width.
    DriveFrequency(Now(), locked);
    return locked;
}

double CSimulatedBox::LowPassHz() const
{
    // Filter1 takes precedence when both bits are set.
    const int index = (m_registers[1] & ControlFilter1) ? 1 : (m_registers[1] & ControlFilter2) ? 2 : 0;
    return kLowPassCorners[m_config.hardwareType == 2 ? 1 : 0][index];
}

std::complex<double> CSimulatedBox::Envelope() const
{
    if (m_dynamic) {
        m_dynamics.AdvanceTo(Now());
        return m_dynamics.Envelope();
    }
    bool locked = false;
    const double t = Now();
    return m_resonator.SteadyEnvelope(DriveFrequency(t, locked), t);
}

CSimLoop::State CSimulatedBox::LoopState() const
{
    if (m_dynamic) {
        m_dynamics.AdvanceTo(Now());
        return m_dynamics.Loop().GetState();
    }
    if (!LoopClosed())
        return CSimLoop::State::Open;
    // The static path never reports Acquiring.
    return IsLocked() ? CSimLoop::State::Locked : CSimLoop::State::Searching;
}

void CSimulatedBox::SetExcitation(double volts)
{
    if (m_dynamic)
        m_dynamics.SetExcitation(Now(), volts);
    else
        m_resonator.SetDriveAmplitude(volts);
}

CSimDynamics::Controls CSimulatedBox::Controls() const
{
    return {LoopClosed(), TunedFrequency(), TunedPhase(), LockHalfWidth(), InputGainScale(InputGainIndex()),
            LowPassHz()};
}

double CSimulatedBox::InputGainScale(int index) const
{
    static constexpr double steps[5] = {1.0, 5.7, 32.49, 185.193, 1055.6};
    // An index outside 0 to 4 gives no gain.
    if (index < 0 || index > 4)
        return 0.0;
    return 10.0 / m_config.amplitudeCalibration * steps[index];
}

double CSimulatedBox::AmplifiedAmplitude() const
{
    if (m_dynamic) {
        m_dynamics.AdvanceTo(Now());
        return m_dynamics.AmplifiedAmplitude();
    }
    bool locked = false;
    const double t = Now();
    const double drive = DriveFrequency(t, locked);
    return m_resonator.ResponseAt(drive, t).amplitude * InputGainScale(InputGainIndex());
}

double CSimulatedBox::Now() const
{
    return m_clock ? ClockSeconds(m_clock) - m_epoch : 0.0;
}

// --- Decoding ---

CSimulatedBox::Port* CSimulatedBox::PortAt(std::uint16_t address)
{
    for (int i = 0; i < m_portCount; ++i)
        if (m_ports[i].base == address)
            return &m_ports[i];
    return nullptr;
}

bool CSimulatedBox::BoxOn(const Port& port) const
{
    // Only the box's own port, and only while connected.
    return m_boxPort >= 0 && &port == &m_ports[m_boxPort] && m_connected.load();
}

void CSimulatedBox::PowerUp()
{
    // Power-up clears every register, so the loop opens and the tuned frequency is 0.
    for (std::uint32_t& r : m_registers)
        r = 0;
    m_shift = 0;
    m_converter = 0;
    // A bit index of 16 means no bits remain; reads give 0 until the next sample.
    m_converterBit = 16;
    m_converterOut = 0;
    // The box takes the line levels as it finds them: no edge at plug-in.
    m_lines = m_boxPort >= 0 ? m_ports[m_boxPort].data : 0;
    // The dynamics take the cleared registers at once.
    if (m_dynamic)
        m_dynamics.Apply(Now(), Controls());
}

void CSimulatedBox::PowerUpIfPending()
{
    // The exchange lets only one caller run the power-up when several see the flag.
    if (m_powerUpPending.load() && m_powerUpPending.exchange(false))
        PowerUp();
}

void CSimulatedBox::Latch()
{
    // The low four bits address the latch, and the bits above them are the value.
    const int address = static_cast<int>(m_shift & 0xFu);
    const std::uint64_t value = m_shift >> 4;
    if (address <= 10) {
        const int width = RegisterWidths[address];
        // Register 2, one bit wide, keeps only bit 0 of the value.
        m_registers[address] = static_cast<std::uint32_t>(value & ((std::uint64_t{1} << width) - 1));
        if (m_dynamic && MovesThePhysics(address))
            m_dynamics.Apply(Now(), Controls());
        return;
    }
    if (address == 13) {
        // Address 13 takes a sample and restarts the readout at its top bit.
        m_converter = static_cast<std::uint16_t>(SampleConverter());
        m_converterBit = 0;
        m_converterOut = 0;
    } else if (address == 14) {
        if (m_converterBit < 16) {
            // Each strobe to 14 presents the next bit, most significant first; after 16 it reads
            // 0.
            m_converterOut = (m_converter >> (15 - m_converterBit)) & 1;
            ++m_converterBit;
        } else {
            m_converterOut = 0;
        }
    }
    // 11, 12 and the idle address 15 latch nothing.
}

double CSimulatedBox::DriveFrequency(double t, bool& locked) const
{
    const double set = TunedFrequency();
    locked = false;
    if (!LoopClosed())
        return set;
    const double half = LockHalfWidth();
    const double f0 = m_resonator.ResonanceAt(t);
    // The static loop locks onto the resonance, whatever the phase set point.
    if (std::fabs(f0 - set) <= half) {
        locked = true;
        return f0;
    }
    // Out of reach the loop runs against the edge of its range.
    return f0 > set ? set + half : set - half;
}

std::int16_t CSimulatedBox::SampleConverter()
{
    if (m_dynamic)
        return SampleDynamicConverter();
    const double t = Now();
    bool locked = false;
    const double drive = DriveFrequency(t, locked);

    if (ReadsAmplitude()) {
        const double amplitude = m_resonator.Measure(drive, t).amplitude;
        return SaturateToCounts(amplitude * InputGainScale(InputGainIndex()) * CountsPerVolt);
    }
    if (LoopClosed()) {
        const double set = TunedFrequency();
        // Locked, the reading is the measured resonance with its jitter; otherwise the range edge.
        const double shift = locked ? m_resonator.MeasureResonance(t) - set : drive - set;
        // Tuning-word units per converter unit grow with the lock range.
        const double units = shift * TwoTo32 / m_config.refFrq / std::ldexp(1.0, LockRangeIndex());
        return SaturateToCounts(units);
    }
    const double phase = m_resonator.Measure(drive, t).phase;
    // The converter reads the sine of the measured phase minus the tuned phase.
    const double volts = m_config.phaseCalibration * std::sin(phase - TunedPhase());
    return SaturateToCounts(volts * CountsPerVolt);
}

int CSimulatedBox::ReadBackLine() const
{
    // Register 0 selects which line the status bit shows.
    switch (m_registers[0]) {
    case 1:
        return m_converterOut;
    case 2:
        return IsLocked() ? 1 : 0;
    case 3:
        return static_cast<int>(m_registers[2] & 1u);
    // The window comparators sit behind the box's amplitude filter, so they
    // judge the noise-free amplitude.
    case 4:  // line A: not too low
        return AmplifiedAmplitude() >= WindowLow ? 1 : 0;
    case 5:  // line B: not too high
        return AmplifiedAmplitude() <= WindowHigh ? 1 : 0;
    default:
        return 0;
    }
}

std::int16_t CSimulatedBox::SampleDynamicConverter()
{
    const CSimDynamics::Reading reading =
        m_dynamics.Measure(Now(), static_cast<double>(m_operations) * kPortOperationSeconds);
    m_operations = 0;
    if (ReadsAmplitude())
        return SaturateToCounts(std::abs(reading.envelope) * InputGainScale(InputGainIndex()) *
                                CountsPerVolt);
    if (LoopClosed()) {
        const double units = reading.shift * TwoTo32 / m_config.refFrq / std::ldexp(1.0, LockRangeIndex());
        return SaturateToCounts(units);
    }
    // The response lags the drive by 90 degrees minus the envelope's angle.
    const double phase = std::arg(reading.envelope) - std::numbers::pi / 2;
    return SaturateToCounts(m_config.phaseCalibration * std::sin(phase - TunedPhase()) * CountsPerVolt);
}
