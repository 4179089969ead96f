#include "CTarvik.h"

// Centre-frequency search. Not built yet: nothing runs and a start is refused.

int CTarvik::StartSearch()
{
    return 0;
}

void CTarvik::AbortSearch()
{
}

bool CTarvik::IsSearching() const
{
    return false;
}

void CTarvik::FinishSearch(std::int32_t)
{
}

void CTarvik::OnSearchCoarseTimer()
{
    m_timers.kill(TimerSearchCoarse);
}

void CTarvik::OnSearchFineTimer()
{
    m_timers.kill(TimerSearchFine);
}

void CTarvik::EndSearchAndSweepForClose()
{
}
