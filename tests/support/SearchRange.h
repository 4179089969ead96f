#pragma once

#include "CTarvik.h"

#include <cstdint>

// Sets the model's search range and sampling in an order its setters accept
// from any earlier range: the end goes to the top first, so a new start is
// never refused for lying above the old end.
inline void SetSearchRange(CTarvik& model, double start, double end, double step, std::int32_t stepTimeMs)
{
    model.SetSearchEndFrq(2.5e6);
    model.SetSearchStartFrq(start);
    model.SetSearchEndFrq(end);
    model.SetSearchStepFrq(step);
    model.SetSearchStepTime(stepTimeMs);
}
