#pragma once

#include "CSimConfig.h"
#include "CSimDynamics.h"
#include "CSimResonator.h"
#include "IPortIO.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IClock;

// A simulated detector box behind the port interface. It decodes the port's
// data lines bit by bit as the real box does: a rising clock (bit 1) shifts
// the data bit (bit 0) in, a rising strobe (bit 2) latches the register
// named by the last four bits shifted, from the bits shifted before them.
// Status selector 1..5 routes the converter output, the lock line, the
// loop-back bit or the amplitude-window lines A and B to status bit 4 (bit
// 12 of the read word). Converter command 13 samples a measurement; each
// strobe under command 14 then puts its next bit out, most significant first.
//
// Behind the registers sits the cantilever. Dynamic (the default, with a
// clock), it lives in time (CSimDynamics): the oscillation settles with
// tau = Q / (pi f0) after every change of drive frequency, loop or
// excitation, the loop (CSimLoop) must acquire lock onto the frequency with
// the set phase, and readings carry band-limited noise. Time runs lazily:
// the state catches up with the clock at each register change and reading.
// Steady (dynamic=0, or without a clock), each reading is the steady-state
// response of CSimResonator at once, and the loop locks whenever the
// resonance lies within half the lock range of the set frequency. Closed
// loop the converter reads the shift; open loop, the phase against the set
// phase; with control bit 12, the amplified amplitude.
//
// Scheduled faults (unplug_at, replug_at) happen at the first port call at
// or after their time.
//
// Ports listed in the configuration exist at the standard addresses (LPT1
// 0x378, LPT2 0x278, LPT3 0x3BC); the box hangs on the first of them. A
// port without a box (or with the box unplugged) reads its status lines
// floating high, so the loop-back test fails.
//
// Port calls and the state accessors below come from one thread at a time
// (the one driving the port); Unplug() and Replug() may come from any thread.
class CSimulatedBox : public IPortIO {
public:
    static constexpr std::uint16_t StandardBases[3] = {0x378, 0x278, 0x3BC};
    // Status register of a port with nothing driving its lines.
    static constexpr std::uint8_t FloatingStatus = 0x78;

    // `clock` gives the simulator's time, counted from the box's
    // construction; without one time stands at 0 and the box answers in
    // steady state. It must outlive the box.
    explicit CSimulatedBox(const CSimConfig& config = CSimConfig{}, const IClock* clock = nullptr);
    ~CSimulatedBox() override = default;

    CSimulatedBox(const CSimulatedBox&) = delete;
    CSimulatedBox& operator=(const CSimulatedBox&) = delete;

    // --- IPortIO ---
    std::uint16_t GetLptBaseAddress(int n) override;
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    std::string Name() const override { return "simulator"; }

    // --- Faults ---
    // Pulls the cable: the box sees no more edges and its lines float.
    void Unplug();
    // Plugs it back in. The box comes back powered up afresh: every
    // register is 0 until the program writes it again (the reset happens at
    // the next port call, on the thread that drives the port).
    void Replug();
    bool IsConnected() const { return m_connected.load(); }

    // --- What the box holds, for tests and demonstrations ---
    const CSimConfig& Config() const { return m_config; }
    CSimResonator& Resonator() { return m_resonator; }
    const CSimResonator& Resonator() const { return m_resonator; }
    // Base address of the port the box hangs on, 0 when there is none.
    std::uint16_t BoxBase() const;
    // Latched value of register 0..10 (0 for other addresses).
    std::uint32_t RegisterValue(int address) const;
    double TunedFrequency() const;  // Hz, from the tuning word
    double TunedPhase() const;      // radians in [0, 2pi), from the phase word
    int InputGainIndex() const;     // from the thermometer code of register 3
    int LockRangeIndex() const;
    bool LoopClosed() const;
    bool ReadsAmplitude() const;  // control bit 12
    // Half the lock range in Hz.
    double LockHalfWidth() const;
    // Whether the loop is locked now.
    bool IsLocked() const;
    // Corner of the output low-pass selected by the control word, Hz.
    double LowPassHz() const;
    // Whether the box lives in time (dynamic=1 and a clock).
    bool IsDynamic() const { return m_dynamic; }
    // The oscillation's complex envelope now, volts at the input (the
    // steady-state response when not dynamic).
    std::complex<double> Envelope() const;
    // The loop's state Now (Open or Locked / Searching when not dynamic).
    CSimLoop::State LoopState() const;
    // Changes the excitation (steady amplitude at resonance, volts at the
    // input) now; the oscillation follows with tau.
    void SetExcitation(double volts);
    // Gain of the input chain for a gain index (volts out per volt in).
    double InputGainScale(int index) const;
    // The amplified input amplitude (volts) the window lines judge now.
    double AmplifiedAmplitude() const;
    // Simulated time in seconds since the box was made.
    double Now() const;
    void SetRefFrq(double hz) { m_config.refFrq = hz; }

    // Time one port operation takes on the hardware (the call and the delay
    // after it), s: it spaces the noise of readings taken back to back.
    static constexpr double kPortOperationSeconds = 1e-6;

    // Amplitude window of the box, in amplified volts.
    static constexpr double WindowHigh = 8.0;
    static constexpr double WindowLow = 1.0;

private:
    struct Port {
        std::uint16_t base = 0;
        bool granted = false;
        std::uint8_t data = 0;
    };

    Port* PortAt(std::uint16_t address);
    // Carries out the scheduled faults that are due.
    void RunSchedule();
    CSimDynamics::Controls Controls() const;
    bool BoxOn(const Port& port) const;
    void PowerUp();
    void PowerUpIfPending();
    void Latch();
    // The frequency the resonator is driven at; sets `locked`.
    double DriveFrequency(double t, bool& locked) const;
    std::int16_t SampleConverter();
    std::int16_t SampleDynamicConverter();
    int ReadBackLine() const;

    CSimConfig m_config;
    const IClock* m_clock;
    double m_epoch = 0.0;  // clock time (s) of the box's construction
    bool m_dynamic;
    CSimResonator m_resonator;
    // Lazily caught up with the clock, also from the const accessors.
    mutable CSimDynamics m_dynamics;
    std::vector<std::pair<double, bool>> m_schedule;  // time, plugged in after it
    std::size_t m_nextFault = 0;
    Port m_ports[3];
    int m_portCount = 0;
    int m_boxPort = -1;  // index into m_ports, -1 without a box
    std::atomic<bool> m_connected{true};
    std::atomic<bool> m_powerUpPending{false};

    // Box state
    std::uint8_t m_lines = 0;        // line levels the box saw last
    std::uint64_t m_operations = 0;  // port operations since the last reading
    std::uint64_t m_shift = 0;       // serial shift register, newest bit lowest
    std::uint32_t m_registers[11] = {};
    std::uint16_t m_converter = 0;
    int m_converterBit = 16;  // next converter bit to put out (16: done)
    int m_converterOut = 0;
};
