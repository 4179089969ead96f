#pragma once

#include "EventRecord.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <cstdint>

// A copy of one instrument-model event that may cross threads: the record's
// data pointer is valid only during the notification, and the sweep thread
// notifies too.
struct ModelEvent {
    std::uint32_t id = 0;
    std::int32_t code = 0;  // change code (1000) or search result (1004)
    double value = 0.0;     // frequency being tried (1003)

    static ModelEvent From(const EventRecord& record);
};

// Hands a copy of the event to `handle` on the receiver's thread: at once when
// the notification runs there, queued otherwise (widgets are touched on their
// own thread only, and the notifying thread never waits for it).
template <class Receiver, class Handler>
void DeliverModelEvent(Receiver* receiver, const EventRecord& record, Handler handle)
{
    const ModelEvent event = ModelEvent::From(record);
    if (QThread::currentThread() == receiver->thread())
        (receiver->*handle)(event);
    else
        QMetaObject::invokeMethod(
            receiver, [receiver, handle, event] { (receiver->*handle)(event); }, Qt::QueuedConnection);
}
