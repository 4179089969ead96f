/*
 * Runs 5000 generated lines through a rig one at a time. For each line the parser rejects, it
 * checks that the model's settings, reference frequency, both calibrations and check rate are
 * unchanged. A line that leaves the session waiting is run until idle and completed, so the next
 * line starts on an idle session. The test ends by requiring over 1000 malformed lines and a
 * session error count within MaxErrors.
 */
#include "ScpiFuzzLines.h"
#include "ScpiRig.h"

#include <gtest/gtest.h>

namespace {

// What a line could change: every setting, the calibration, the check rate.
struct Snapshot {
    InstrumentSettings settings;
    double refFrq;
    double phaseCalibration;
    double amplitudeCalibration;
    std::int32_t checkRate;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CTarvik& model)
{
    return {model.GetSettings(), model.GetRefFrq(), model.GetPhaseCalibration(),
            model.GetAmplitudeCalibration(), model.GetCheckRate()};
}

TEST(ScpiFuzz, MalformedLinesChangeNothingAndNothingBreaks)
{
    ScpiRig rig;
    ScpiFuzzLines lines(20261213);
    int malformed = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = lines.Next();
        const Snapshot before = Take(rig.model);
        // Parsing separately, before Run, gives a verdict that does not depend on anything Run
        // does.
        const bool parsed = CScpiParser::Parse(line).error == 0;
        rig.Run(line);
        if (!parsed) {
            ++malformed;
            // ASSERT stops at the first change, and the message carries the index and the text to
            // reproduce it.
            ASSERT_EQ(Take(rig.model), before) << "line " << i << ": " << line;
        }
        if (rig.a.Waiting() != CScpiSession::Wait::None) {
            rig.RunUntilIdle(200000);
            std::vector<std::string> answers;
            // The answers are discarded; only the return to an idle session matters here.
            rig.dispatcher.Complete(rig.a, answers);
        }
        rig.clock.Advance(5);
    }
    EXPECT_GT(malformed, 1000);
    EXPECT_LE(rig.a.ErrorCount(), CScpiSession::MaxErrors);
}

}  // namespace
