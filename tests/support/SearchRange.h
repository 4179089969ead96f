#pragma once

#include "CTarvik.h"

#include <cstdint>

// Sets the model's search range and sampling: the range as one triple, then
// the step time.
inline void SetSearchRange(CTarvik& model, double start, double end, double step, std::int32_t stepTimeMs)
{
    model.SetSearchRange(start, end, step);
    model.SetSearchStepTime(stepTimeMs);
}
