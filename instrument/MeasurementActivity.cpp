/*
 * Maps each measurement activity to its short text for logs and the console.
 */
#include "MeasurementActivity.h"

const char* MeasurementActivityName(MeasurementActivity activity)
{
    switch (activity) {
    case MeasurementActivity::Idle:
        return "idle";
    case MeasurementActivity::Sweeping:
        return "sweeping";
    case MeasurementActivity::SearchScanning:
        return "search: scanning for lock";
    case MeasurementActivity::SearchAveraging:
        return "search: averaging the shift";
    case MeasurementActivity::SearchSweeping:
        return "search: sweeping";
    case MeasurementActivity::SearchBisecting:
        return "search: bisecting";
    case MeasurementActivity::Restoring:
        return "restoring";
    case MeasurementActivity::Finding:
        return "finding the resonance";
    }
    // Reached only for a value outside the enumerators, such as a cast byte, which reads as
    // "idle".
    return "idle";
}
