#pragma once

#include <string>
#include <utility>
#include <vector>

// What a recording file says about itself besides its samples: the sample
// rate, the start time, the box's settings and calibration, each number
// with its unit.
struct RecordingHeader {
    struct Number {
        std::string name;
        double value;
        std::string unit;  // "" for none
    };
    double rate = 0.0;         // samples per second
    std::string startTimeUtc;  // ISO 8601, "" when no calendar clock is known
    std::vector<Number> numbers;
    std::vector<std::pair<std::string, std::string>> texts;
};
