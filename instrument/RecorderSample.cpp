/*
 * Names each sample state for files and people; any value outside the enumeration reads "unknown".
 */
#include "RecorderSample.h"

const char* SampleStateName(SampleState state)
{
    switch (state) {
    case SampleState::Taken:
        return "taken";
    case SampleState::Late:
        return "late";
    case SampleState::Lost:
        return "lost";
    case SampleState::Paused:
        return "paused";
    case SampleState::NoBox:
        return "no box";
    }
    return "unknown";
}
