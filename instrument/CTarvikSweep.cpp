#include "CTarvik.h"

// Frequency sweep. Not built yet: nothing runs and a start is refused.

int CTarvik::StartFreqSweep()
{
    return 0;
}

void CTarvik::AbortFreqSweep()
{
}

bool CTarvik::SaveFreqSweep(const std::string&) const
{
    return false;
}

std::uint32_t CTarvik::GetSweepCount() const
{
    return 0;
}

double CTarvik::GetSweepStartFrq() const
{
    return 0.0;
}

double CTarvik::GetSweepCurrentFrq() const
{
    return 0.0;
}

std::vector<double> CTarvik::GetSweepSamples() const
{
    return {};
}

void CTarvik::OnSweepEndTimer()
{
    m_timers.kill(TimerSweepEnd);
}
