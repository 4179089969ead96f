#pragma once

#include <cstdint>
#include <string>

enum class RecorderState : std::uint8_t {
    Idle,       // never started
    Recording,  // sampling (and writing, with a file)
    Finished,   // ended by its duration or a stop; the file is closed
    Failed,     // the file could not be written: sampling ended there
};

// Text for people and fronts ("idle", "recording", ...).
const char* RecorderStateName(RecorderState state);

// What happened to the ticks of a recording.
struct RecorderCounts {
    std::uint64_t samples = 0;  // ticks so far, each one stored
    std::uint64_t taken = 0;    // read on time
    std::uint64_t late = 0;     // read late (stored as such)
    std::uint64_t lost = 0;     // never read
    std::uint64_t paused = 0;   // while a search or sweep ran
    std::uint64_t noBox = 0;    // port closed or no box
    std::uint64_t written = 0;  // in the file
    // Read, but overwritten in the ring before the file got them; the file
    // stores them as lost. Not part of `samples`.
    std::uint64_t overrun = 0;
};

struct RecorderStatus {
    RecorderState state = RecorderState::Idle;
    double rate = 0.0;       // samples per second
    double durationS = 0.0;  // 0: until stopped
    double elapsedS = 0.0;   // ticks so far / rate
    double maxLatenessS = 0.0;
    RecorderCounts counts;
    std::string file;     // empty without one
    std::string message;  // why it failed, or how it ended
};
