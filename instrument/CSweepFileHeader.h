#pragma once

#include "CalibrationData.h"
#include "InstrumentSettings.h"
#include "ResonanceFitResult.h"
#include "SweepRecord.h"

#include <ctime>
#include <string>

// The header a sweep file carries in the header format: when and by which
// program it was saved, the sweep's frequencies, every instrument setting,
// the calibration and the resonance fit. Numbers are written to read back
// exactly (NumberText::Shortest); phases in degrees, as in the data lines.
class CSweepFileHeader {
public:
    struct Info {
        std::time_t savedAt = 0;  // written as UTC, ISO 8601
        std::string programVersion;
        double sweepStartFrq = 0.0;
        double sweepStepFrq = 0.0;
        unsigned sweepSamples = 0;
        InstrumentSettings settings;
        CalibrationData calibration;
        ResonanceFitResult fit;
    };

    static SweepHeader Make(const Info& info);
};
