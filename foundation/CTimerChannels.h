#pragma once

#include "ITimerService.h"

#include <memory>

// One timer service shared by several owners (a dialog and its fields).
// Each owner gets a channel: a timer service of its own whose ids 0..999
// are moved into a block of the shared service's ids (channel n, id i is
// n * IdsPerChannel + i; the first channel keeps its ids). A closed
// channel stops what it left armed, and its number serves the next. The channels
// object takes the owner role of the shared service, which must outlive it.
// A channel may outlive the channels object: it then arms nothing.
class CTimerChannels {
public:
    static constexpr unsigned IdsPerChannel = 1000;

    explicit CTimerChannels(ITimerService& shared);
    ~CTimerChannels();

    CTimerChannels(const CTimerChannels&) = delete;
    CTimerChannels& operator=(const CTimerChannels&) = delete;

    // A new channel; an id of 1000 or more is refused by its Arm.
    std::unique_ptr<ITimerService> Open();

private:
    struct Hub;
    class Channel;

    std::shared_ptr<Hub> m_hub;
};
