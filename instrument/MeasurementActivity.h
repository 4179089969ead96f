#pragma once

#include <cstdint>

// What the model is doing with the box beside its status check: one answer
// for the dialogs, the console and the automation interface.
enum class MeasurementActivity : std::uint8_t {
    Idle,
    Sweeping,         // a frequency sweep of its own
    SearchScanning,   // mode-0 search: stepping until the loop locks
    SearchAveraging,  // mode-0 search: averaging the frequency shift
    SearchSweeping,   // modes 1/2 search: its sweep runs
    SearchBisecting,  // modes 1/2 search: bisecting on the phase
    Restoring,        // a search or sweep puts back what it changed
    Finding,          // "Find resonance", any stage (CTarvik::GetFindStage says which)
};

// Text for logs and the console ("idle", "sweeping", ...).
const char* MeasurementActivityName(MeasurementActivity activity);

// How far the running search or sweep has come.
struct MeasurementProgress {
    MeasurementActivity activity = MeasurementActivity::Idle;
    unsigned step = 0;        // steps done in the current phase
    unsigned steps = 0;       // steps the current phase takes (0: unknown)
    unsigned pass = 0;        // sweep pass of a search (1 the first), 0 otherwise
    double elapsedS = 0.0;    // since the start, by the model's timers
    double remainingS = 0.0;  // estimate of what is left
};
