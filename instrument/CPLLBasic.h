#pragma once

#include <cstdint>

class IPortIO;
class IDelay;

// The link to the detector box on a parallel port. It drives the box's
// three-wire serial protocol bit by bit over the port's data register
// (bit 0 data, bit 1 clock, bit 2 strobe), reads the box's serial line back
// through the status register, writes the box's registers and turns physical
// values (Hz, radians, volts) into register words and back.
//
// No locking: every exchange is a sequence of writes to one shared data
// register, so the link must never be driven from two threads at once.
// Operations never report port errors; with no port (base 0) every exchange
// does nothing and every read gives 0.
class CPLLBasic {
public:
    // Register addresses of the box.
    enum Register : int {
        RegStatusSelector = 0,   // 3 bits: status line routed to the read-back line
        RegControl = 1,          // 14 bits: control word
        RegLoopBack = 2,         // 1 bit: loop-back test bit
        RegInputGain = 3,        // 4 bits: input gain, thermometer code
        RegFrequency = 4,        // 32 bits: frequency tuning word
        RegAux5 = 5,             // 32 bits
        RegAux6 = 6,             // 24 bits
        RegPhase = 7,            // 16 bits: phase word, 16384 per full turn
        RegAux8 = 8,             // 32 bits
        RegAux9 = 9,             // 24 bits
        RegAux10 = 10,           // 16 bits
        CmdConverterStart = 13,  // address only, with a strobe
        CmdConverterShift = 14,  // address only, without a strobe
        AddrIdle = 15,           // address only, sent after every access
    };

    // Widths of the registers above, in bits.
    static constexpr int WidthStatusSelector = 3;
    static constexpr int WidthControl = 14;
    static constexpr int WidthLoopBack = 1;
    static constexpr int WidthInputGain = 4;
    static constexpr int WidthFrequency = 32;
    static constexpr int WidthPhase = 16;

    // Status selector inputs (register 0).
    enum StatusSelector : int {
        SelConverter = 1,   // selected before a converter read
        SelLocked = 2,      // loop locked
        SelLoopBack = 3,    // loop-back of register 2
        SelAmplitudeA = 4,  // amplitude-window line A
        SelAmplitudeB = 5,  // amplitude-window line B
    };

    // Lines on the data register.
    static constexpr std::uint8_t LineData = 0x1;
    static constexpr std::uint8_t LineClock = 0x2;
    static constexpr std::uint8_t LineStrobe = 0x4;
    // The box's serial data out in the 16-bit read word (status bit 4).
    static constexpr std::uint16_t ReadBackMask = 0x1000;

    static constexpr double DefaultRefFrq = 24000000.0;
    static constexpr double DefaultPhaseCalibration = 4.5;
    static constexpr double DefaultAmplitudeCalibration = 7.07;
    static constexpr int DefaultHardwareType = 1;
    static constexpr double MaximumFrequency = 2.5e6;
    static constexpr double MinimumFrequencyType1 = 9260.0;
    static constexpr double MinimumFrequencyType2 = 817.0;

    // The link keeps references to both; they must outlive it. The delay
    // runs once after every write to the data register.
    CPLLBasic(IPortIO& port, IDelay& delay);
    virtual ~CPLLBasic();

    CPLLBasic(const CPLLBasic&) = delete;
    CPLLBasic& operator=(const CPLLBasic&) = delete;

    // --- Link management ---

    // Opens LPT`portIndex` (1..3) with the given calibration. False only for
    // an index outside 1..3; true otherwise, even when the port is absent
    // (the link then stays inert) or no box answers. Writes every register
    // when the box answers the loop-back test.
    bool Open(int portIndex, double refFrq, double phaseCoefficient, double amplitudeCoefficient,
              int hardwareType);
    // Revokes access to [base, base + 1]. The base stays as it was.
    void Close();
    // Loop-back test through register 2 and status selector 3.
    bool IsHardwarePresent();
    // Writes every register from the fields.
    void InitRegisters();

    // --- Setters: each stores, writes its register, returns the stored value ---

    int SetLockRange(int index);   // 0..3, above 3 stored as 3
    int SetInputGain(int index);   // 0..4, above 4 stored as 4
    int SetOutputGain(int index);  // 0..3, above 3 stored as 3
    int SetOutputPolarity(int value);
    int SetOutputFilter(int index);  // 0..2, any other stored as 0
    int SetTipGuardActive(int value);
    int SetTipGuardPolarity(int value);
    // Closing the loop also switches the converter back to the phase channel.
    int SetLoopClosed(int closed);
    // Sets the box's frequency, keeping the whole lock range inside the
    // tuning limits; returns the quantised frequency actually set.
    double SetFrequency(double hz);
    // Sets the phase shifter; returns the quantised phase set, in [0, 2pi).
    double SetPhase(double radians);

    // --- Readings ---

    double ReadFrequencyShift();  // Hz
    double ReadPhase();           // radians, in [-pi/2, pi/2]
    double ReadAmplitude();       // volts at the input
    int IsLocked();               // 0/1
    int ReadAmplitudeStatus();    // -1 too low, 0 in range, +1 too high
    // Switches the converter back to the phase channel (one control-word
    // write when it read the amplitude), so a later ReadFrequencyShift,
    // which leaves bit 12 alone, reads the shift again.
    void SelectPhaseChannel();

    // --- Pure conversions with the current calibration ---

    std::uint32_t FrequencyToWord(double f) const;
    double WordToFrequency(std::int32_t w) const;
    std::int32_t PhaseToWord(double p) const;
    double WordToPhase(std::int32_t w) const;
    double LockRangeWidth(int index) const;
    double OutputScale(int index) const;
    double OutputGainFactor(int index) const;
    double OutputSensitivity(int outputGainIndex, int lockRangeIndex) const;
    double OutputFilterBandwidth(int index) const;
    double InputGainScale(int index) const;
    double InputFullScale(int index) const;
    double PhaseSensitivity() const;
    // Clamps f into [minimum, maximum]; returns whether f changed.
    bool ClampFrequency(double& f) const;
    // Thermometer code of an input gain index (0, 1, 3, 7, 0xF).
    static std::uint32_t InputGainCode(int index);

    // --- Bit-level protocol ---

    // Sends the n low bits of value, most significant first, then drops all lines.
    void ShiftOut(std::uint32_t value, int n);
    // Pulses the strobe line.
    void Strobe();
    // Value bits, address, strobe, then the idle address.
    void WriteRegister(int address, int width, std::uint32_t value);
    // Routes status line `selector` to the read-back line and reads it.
    int ReadStatusBit(int selector);
    // One 16-bit converter read, most significant bit first.
    std::int16_t ReadConverter();
    // 1 when the box's read-back line is set.
    int ReadBit();

    // The 14-bit control word built from the current fields.
    std::uint32_t ControlWord() const;

    // --- Field getters ---

    std::uint32_t GetPortBase() const { return m_portBase; }
    double GetRefFrq() const { return m_refFrq; }
    double GetPhaseCoefficient() const { return m_phaseCoefficient; }
    double GetAmplitudeCoefficient() const { return m_amplitudeCoefficient; }
    int GetHardwareType() const { return m_hardwareType; }
    double GetMaxFrequency() const { return m_maxFrequency; }
    double GetMinFrequency() const { return m_minFrequency; }
    std::uint32_t GetFrequencyWord() const { return m_frequencyWord; }
    int GetLockRange() const { return m_lockRange; }
    std::int32_t GetPhaseWord() const { return m_phaseWord; }
    int GetInputGain() const { return m_inputGain; }
    int GetOutputGain() const { return m_outputGain; }
    int GetOutputPolarity() const { return m_outputPolarity; }
    int GetOutputFilter() const { return m_outputFilter; }
    int GetTipGuardActive() const { return m_tipGuardActive; }
    int GetTipGuardPolarity() const { return m_tipGuardPolarity; }
    int GetLoopClosed() const { return m_loopClosed; }
    int GetConverterReadsAmplitude() const { return m_converterReadsAmplitude; }

private:
    // True while the link may drive the port: a base exists and access to
    // it is granted. Writes to a port whose access was revoked would fault.
    bool IsActive() const { return m_portBase != 0 && m_accessGranted; }
    void WriteData(std::uint8_t lines);
    void WriteControlWord();
    // Routes status line `selector` to the read-back line.
    void SelectStatus(int selector);

    IPortIO& m_port;
    IDelay& m_delay;

    std::uint32_t m_portBase = 0;
    double m_refFrq = DefaultRefFrq;
    double m_phaseCoefficient = DefaultPhaseCalibration;
    double m_amplitudeCoefficient = DefaultAmplitudeCalibration;
    int m_hardwareType = DefaultHardwareType;
    double m_maxFrequency = MaximumFrequency;
    double m_minFrequency = MinimumFrequencyType1;
    std::uint32_t m_frequencyWord;
    int m_lockRange = 0;
    std::int32_t m_phaseWord = 0;
    int m_inputGain = 0;
    int m_outputGain = 0;
    int m_outputPolarity = 1;
    int m_outputFilter = 0;
    int m_tipGuardActive = 0;
    int m_tipGuardPolarity = 1;
    int m_loopClosed = 1;
    int m_loopOpen = 0;
    int m_converterReadsAmplitude = 0;
    int m_loopClosed2 = 1;
    bool m_accessGranted = false;
};
