#include "CSweepAdvice.h"

#include "InstrumentLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

unsigned CSweepAdvice::SampleCount(double start, double end, double step)
{
    if (!(step > 0) || !std::isfinite(start) || !std::isfinite(end))
        return 1;
    const double steps = std::floor(std::fabs(end - start) / step);
    return static_cast<unsigned>(std::min(steps, double(InstrumentLimits::MaxSweepSamples - 1))) + 1;
}

double CSweepAdvice::DurationSeconds(unsigned samples, std::int32_t stepMs)
{
    return samples * std::max<std::int32_t>(stepMs, 0) / 1000.0;
}

std::string CSweepAdvice::FormatDuration(double seconds)
{
    const long total = std::lround(std::max(0.0, seconds));
    auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    if (total < 60)
        return std::to_string(total) + " s";
    if (total < 3600)
        return std::to_string(total / 60) + " min " + two(total % 60) + " s";
    return std::to_string(total / 3600) + " h " + two(total / 60 % 60) + " min";
}

CSweepAdvice::Resonance CSweepAdvice::Estimate(const SweepRecord& record)
{
    Resonance result;
    const std::size_t n = std::min(record.frequencies.size(), record.amplitudes.size());
    std::size_t top = n;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(record.amplitudes[i]) &&
            (top == n || record.amplitudes[i] > record.amplitudes[top]))
            top = i;
    if (top == n || top == 0 || top + 1 >= n || !(record.amplitudes[top] > 0))
        return result;
    const double half = record.amplitudes[top] / std::numbers::sqrt2;
    // Where the amplitude crosses half power, interpolated between samples.
    auto crossing = [&](int direction) -> double {
        for (std::size_t i = top; i < n && i > 0;) {
            const std::size_t next = direction < 0 ? i - 1 : i + 1;
            if (next >= n)
                break;
            const double a = record.amplitudes[i], b = record.amplitudes[next];
            if (b <= half) {
                const double t = (a - half) / (a - b);
                return record.frequencies[i] + t * (record.frequencies[next] - record.frequencies[i]);
            }
            i = next;
        }
        return std::nan("");
    };
    const double low = crossing(-1);
    const double high = crossing(+1);
    const double width = std::fabs(high - low);
    if (!std::isfinite(width) || !(width > 0))
        return result;
    result.found = true;
    result.frequency = record.frequencies[top];
    result.quality = result.frequency / width;
    result.peak = record.amplitudes[top];
    return result;
}

CSweepAdvice::Settling CSweepAdvice::Advise(double frequency, double quality, std::int32_t stepMs)
{
    Settling result;
    if (!(frequency > 0) || !(quality > 0))
        return result;
    result.tauMs = quality / (std::numbers::pi * frequency) * 1000.0;
    const double needed = kSettlingTaus * result.tauMs;
    result.unsettled = stepMs < needed;
    result.reachable = needed <= InstrumentLimits::MaxStepTimeMs;
    result.advisedMs = static_cast<std::int32_t>(std::clamp(
        std::ceil(needed), double(InstrumentLimits::MinStepTimeMs), double(InstrumentLimits::MaxStepTimeMs)));
    return result;
}
