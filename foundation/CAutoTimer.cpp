/*
 * Builds a CTimer with its second flag set to true, so the timer repeats every period.
 */
#include "CAutoTimer.h"

CAutoTimer::CAutoTimer(std::unique_ptr<ITimerService> service) : CTimer(std::move(service), true) {}
