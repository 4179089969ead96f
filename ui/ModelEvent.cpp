/*
 * Copies the payload out of a model event record while its data pointer is still valid.
 */
#include "ModelEvent.h"

#include "CTarvik.h"

ModelEvent ModelEvent::From(const EventRecord& record)
{
    ModelEvent event;
    event.id = record.id;
    // Without data, code and value stay 0; the id decides whether data is read as a double or a
    // 32-bit integer.
    if (record.data == nullptr)
        return event;
    if (record.id == CTarvik::EventSearchProgress)
        event.value = *static_cast<const double*>(record.data);
    else if (record.id == CTarvik::EventChange || record.id == CTarvik::EventSearchFinished ||
             record.id == CTarvik::EventFindFinished)
        event.code = *static_cast<const std::int32_t*>(record.data);
    return event;
}
