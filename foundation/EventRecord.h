#pragma once

#include <cstdint>

class CObservable;

// One notification, built on the notifier's stack. `data` is valid only for
// the duration of the call; its meaning is defined by the event.
struct EventRecord {
    std::uint32_t id = 0;
    const void* data = nullptr;
    CObservable* sender = nullptr;
};
