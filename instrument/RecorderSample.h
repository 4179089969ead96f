#pragma once

#include <cstdint>
#include <limits>

// What became of one tick of the recorder.
enum class SampleState : std::uint8_t {
    Taken = 0,   // read on time
    Late = 1,    // read, but more than half a period after its deadline
    Lost = 2,    // never read: the thread missed the tick, or the buffer overran
    Paused = 3,  // a search or sweep owned the box
    NoBox = 4,   // the port was closed or no box answered
};

// Text for files and people ("taken", "late", ...).
const char* SampleStateName(SampleState state);

// One reading of the recorder. A value not read is NaN: the shift in
// Lock-In mode (open loop), the phase in the other modes, every value of a
// sample not Taken or Late.
struct RecorderSample {
    static constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();

    double shift = kNotRead;      // Hz
    double amplitude = kNotRead;  // V at the box's input
    double phase = kNotRead;      // rad
    std::int8_t locked = -1;      // 1 locked, 0 not, -1 not read
    SampleState state = SampleState::Lost;
};
