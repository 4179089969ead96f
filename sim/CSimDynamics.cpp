#include "CSimDynamics.h"

#include "CSimResonator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Steps per drift period, so a drifting resonance is followed smoothly.
constexpr double kDriftStepsPerPeriod = 200.0;
// Steps per tau while the envelope may cross the lock threshold.
constexpr double kThresholdStepsPerTau = 8.0;
// An envelope this close to its steady state counts as settled.
constexpr double kSettledFraction = 1e-9;
// Gives the shift's noise a stream of its own, so the envelope's readings
// stay as they were for a given seed.
constexpr std::uint64_t kShiftNoiseSeedMix = 0x5d1f7e3a9c4b2608ULL;

}  // namespace

CSimDynamics::CSimDynamics(CSimResonator& resonator, double lockThreshold, const Noise& noise)
    : m_resonator(resonator), m_lockThreshold(lockThreshold), m_noise(noise), m_random(noise.seed),
      m_shiftNoise(noise.seed ^ kShiftNoiseSeedMix)
{}

double CSimDynamics::AmplifiedAmplitude() const
{
    return std::abs(m_envelope) * m_controls.gainScale;
}

CSimLoop::Inputs CSimDynamics::LoopInputs(double t) const
{
    return {m_resonator.FrequencyWithPhase(m_controls.setPhase, t), m_resonator.ResonanceAt(t),
            AmplifiedAmplitude() >= m_lockThreshold && m_lockThreshold >= 0.0 && std::abs(m_envelope) > 0.0};
}

double CSimDynamics::MaxStep(const CSimLoop::Inputs& in) const
{
    double limit = m_controls.loopClosed ? m_loop.MaxStep(in) : 0.0;
    const auto cap = [&limit](double h) { limit = limit > 0.0 ? std::min(limit, h) : h; };
    if (m_resonator.Drift() != 0.0 && m_resonator.DriftPeriod() > 0.0)
        cap(m_resonator.DriftPeriod() / kDriftStepsPerPeriod);
    if (m_loop.GetState() == CSimLoop::State::Searching && m_loop.Reaches(in.lockPoint)) {
        // The signal may rise over the threshold on the way to its steady
        // state, and the loop starts acquiring when it does.
        const std::complex<double> target = m_resonator.SteadyEnvelope(m_loop.Frequency(), m_time);
        if (std::abs(m_envelope - target) > kSettledFraction * (std::abs(target) + 1e-12))
            cap(m_resonator.Tau() / kThresholdStepsPerTau);
    }
    return limit;
}

void CSimDynamics::Step(double h)
{
    const double mid = m_time + h / 2.0;
    const double from = m_loop.Frequency();
    const CSimLoop::Inputs in = LoopInputs(mid);
    m_loop.Step(h, in);
    const double to = m_loop.Frequency();
    const double drive = (from + to) / 2.0;

    const std::complex<double> steady = m_resonator.SteadyEnvelope(drive, mid);
    const double delta = kTwoPi * (drive - m_resonator.ResonanceAt(mid));
    const double tau = m_resonator.Tau();
    m_envelope = steady + (m_envelope - steady) * std::exp(std::complex<double>(-1.0 / tau, -delta) * h);

    FilterShift(h, from, in.lockPoint);
    m_time += h;
}

void CSimDynamics::FilterShift(double h, double from, double lockPoint)
{
    const double set = m_controls.setFrequency;
    const double tp = 1.0 / (kTwoPi * m_controls.lowPassHz);
    const double b = std::exp(-h / tp);
    const CSimLoop::State state = m_loop.GetState();
    if (state != CSimLoop::State::Acquiring && state != CSimLoop::State::Locked) {
        // The loop's frequency stood still over the step.
        const double x = m_loop.Frequency() - set;
        m_shift = x + (m_shift - x) * b;
        return;
    }
    // The loop moved as L + (x0 - L) exp(-s / tl); the first-order low-pass
    // of that, exactly.
    const double target = lockPoint - set;
    const double start = from - set - target;
    const double tl = m_loop.TimeConstant();
    const double a = std::exp(-h / tl);
    const double coupled =
        std::fabs(tl - tp) > 1e-9 * tl ? tl / (tl - tp) * (a - b) : h / tp * b;  // equal time constants
    m_shift = target + (m_shift - target) * b + start * coupled;
}

void CSimDynamics::AdvanceTo(double t)
{
    while (m_time < t) {
        const double rest = t - m_time;
        const double limit = MaxStep(LoopInputs(m_time));
        Step(limit > 0.0 ? std::min(rest, limit) : rest);
    }
}

void CSimDynamics::Apply(double t, const Controls& controls)
{
    AdvanceTo(t);
    m_controls = controls;
    m_loop.Retune(controls.loopClosed, controls.setFrequency, controls.lockHalfWidth);
    // A retune that moved the loop's frequency shows at once before the
    // low-pass only; the filter state stays.
}

void CSimDynamics::SetExcitation(double t, double volts)
{
    AdvanceTo(t);
    m_resonator.SetDriveAmplitude(volts);
}

CSimDynamics::Reading CSimDynamics::Measure(double t, double busTime)
{
    AdvanceTo(t);
    // The noise's own time runs with the clock, or ahead of it by the bus
    // time of readings the clock did not see; never twice over the same
    // stretch, so back-to-back readings do not stretch the noise's time.
    const double noiseTime = std::max(t, m_lastReading + busTime);
    const double h = noiseTime - m_lastReading;
    m_lastReading = noiseTime;
    const double corner = m_controls.lowPassHz > 0.0 ? m_controls.lowPassHz : m_noise.widestLowPassHz;
    const double detectorSigma = m_noise.detector * std::sqrt(corner / m_noise.widestLowPassHz);
    const std::complex<double> noise =
        m_detectorNoise.Next(h, 1.0 / (kTwoPi * corner), detectorSigma, m_random) +
        m_thermalNoise.Next(h, m_resonator.Tau(), m_noise.thermal, m_random);

    Reading reading{m_envelope + noise, m_shift};
    const double amplitude = std::abs(m_envelope);
    if (m_loop.IsLocked() && amplitude > 0.0) {
        // The loop follows the phase of the noisy oscillation: thermal and
        // detector noise become frequency noise on its output.
        const CSimShiftNoise::Densities densities =
            CSimShiftNoise::Of(m_noise.thermal, m_noise.detector, m_noise.widestLowPassHz, amplitude,
                               m_resonator.Resonance(), m_resonator.Quality());
        reading.shift += m_shiftNoise.Next(h, densities, corner);
    } else {
        m_shiftNoise.Reset();
    }
    return reading;
}
