#pragma once

#include "CTimer.h"

// A CTimer that keeps firing every period until Stop.
class CAutoTimer : public CTimer {
public:
    explicit CAutoTimer(std::unique_ptr<ITimerService> service);
    ~CAutoTimer() override = default;

    CAutoTimer& operator=(const CTimer& other)
    {
        CTimer::operator=(other);
        return *this;
    }
};
