/*
 * Drives the SCPI dispatcher through ScpiRig, checking the command tree, parameter and unit
 * parsing, refusals, the busy state, client locking, the status registers and the error queue.
 * Each test builds a fresh rig, so settings start at their defaults. Run sends a line from a
 * client, the first one unless a session is given; Error pops one entry of the error queue, and
 * Value reads a query's answer as a number. Commands chained with ';' resolve under the previous
 * header's path, and a leading ':' restarts at the root.
 */
#include "CAutoDispatchTable.h"
#include "CScpiTree.h"
#include "DecimalCommaLocale.h"
#include "ScpiErrors.h"
#include "ScpiRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

namespace E = ScpiErrors;

// The check runs both ways: every automation member has at least one SCPI row, and every row that
// names a member names one the dispatch table can find. Rows with an empty member name are
// skipped.
TEST(ScpiTree, EveryAutomationMemberHasARowAndEveryRowAMember)
{
    for (const CAutoDispatchTable::Member& member : CAutoDispatchTable::Members())
        EXPECT_FALSE(CScpiTree::RowsFor(member.name).empty()) << member.name << " has no SCPI header";
    for (const CScpiTree::Row& row : CScpiTree::Rows()) {
        if (!row.member.empty()) {
            EXPECT_NE(CAutoDispatchTable::FindByName(row.member), nullptr) << row.pattern;
        }
    }
}

// A header matches in its short form, the uppercase letters, or its full long form, and nothing in
// between, so FREQU fails. A bracketed node may be left out, but a required node may not.
TEST(ScpiTree, MatchesShortAndLongFormsAndOptionalNodes)
{
    EXPECT_TRUE(CScpiTree::Matches("FREQuency:CENTer", {"FREQ", "CENT"}));
    EXPECT_TRUE(CScpiTree::Matches("FREQuency:CENTer", {"FREQUENCY", "CENTER"}));
    EXPECT_FALSE(CScpiTree::Matches("FREQuency:CENTer", {"FREQU", "CENT"}));
    EXPECT_TRUE(CScpiTree::Matches("SYSTem:ERRor[:NEXT]", {"SYST", "ERR"}));
    EXPECT_TRUE(CScpiTree::Matches("SYSTem:ERRor[:NEXT]", {"SYST", "ERR", "NEXT"}));
    EXPECT_FALSE(CScpiTree::Matches("SYSTem:ERRor[:NEXT]", {"SYST"}));
    EXPECT_EQ(CScpiTree::ShortForm("SYSTem:ERRor[:NEXT]"), "SYST:ERR");
    // Every header is one row: no two patterns take the same path and form.
    for (const CScpiTree::Row& row : CScpiTree::Rows()) {
        std::vector<std::string> path;
        std::string shortForm = CScpiTree::ShortForm(row.pattern);
        // After the last segment at becomes npos and the loop ends; substr with npos as the length
        // takes the rest of the string.
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t colon = shortForm.find(':', at);
            path.push_back(shortForm.substr(at, colon == std::string::npos ? colon : colon - at));
            at = colon == std::string::npos ? colon : colon + 1;
        }
        // Job and OwnCommand rows are looked up as commands, every other form as a query.
        const bool query = row.form != CScpiTree::Form::Job && row.form != CScpiTree::Form::OwnCommand;
        EXPECT_EQ(CScpiTree::Find(path, query), &row) << row.pattern;
    }
}

TEST(ScpiDispatcher, IdentifiesTheInstrument)
{
    ScpiRig rig;
    EXPECT_EQ(rig.Run("*IDN?"), "Zelvorix,Tarvik plus,labpc,1.0.0.1");
    // SYST:VERS? answers the SCPI standard year, and *TST? answers 0 for a passed self-test.
    EXPECT_EQ(rig.Run("SYST:VERS?"), "1999.0");
    EXPECT_EQ(rig.Run("*TST?"), "0");
}

TEST(ScpiDispatcher, SetsAndReadsThroughTheTable)
{
    ScpiRig rig;
    // A suffix carries its multiplier: 150 kHz is set as 150000 Hz. The lowercase line shows that
    // headers are case-insensitive.
    rig.Run("FREQ:CENT 150 kHz");
    EXPECT_NEAR(rig.model.GetCenterFrq(), 150000.0, 0.01);
    EXPECT_NEAR(rig.Value("FREQuency:CENTer?"), rig.model.GetCenterFrq(), 0);
    rig.Run("freq:cent 1.2E5;OFFS 10 HZ");
    EXPECT_NEAR(rig.model.GetCenterFrq(), 120000.0, 0.01);
    EXPECT_NEAR(rig.model.GetOffsetFrq(), 10.0, 0.01);
    // After ';', OFFS resolves under FREQ, and each leading ':' restarts at the root. A 20 MS
    // dwell is stored as 20 ms, and SYST:RATE 0.2 as 200 ms. The queries answer in seconds, hence
    // 0.02 and 0.2.
    rig.Run("PHAS -45 DEG;:SWE:DWEL 20 MS;:SYST:RATE 0.2;:INP:GAIN:AUTO OFF;:MODE 2");
    EXPECT_NEAR(rig.model.GetPhaseShift(), -M_PI / 4, 1e-9);
    EXPECT_EQ(rig.model.GetSearchStepTime(), 20);
    EXPECT_EQ(rig.model.GetCheckRate(), 200);
    EXPECT_EQ(rig.model.GetInputAutoGain(), 0);
    EXPECT_EQ(rig.model.GetOpMode(), 2);
    EXPECT_EQ(rig.Run("SWE:DWEL?;:SYST:RATE?;:INP:GAIN:AUTO?;:MODE?"), "0.02;0.2;0;2");
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
}

// Parsing and answers must ignore a decimal-comma locale. No comma may appear in the answer, and
// the phase answer is the shortest text of the value the box kept.
TEST(ScpiDispatcher, NumbersIgnoreTheDesktopLocale)
{
    ScpiRig rig;
    if (!DecimalCommaLocale::Activate())
        GTEST_SKIP() << "no decimal-comma locale could be made";
    rig.Run("PHAS -0.5;:FREQ:CENT 123456.75 HZ");
    const std::string answer = rig.Run("PHAS?;:SWE:DWEL?");
    DecimalCommaLocale::Restore();
    EXPECT_NEAR(rig.model.GetPhaseShift(), -0.5, 1e-3);  // quantised by the box
    EXPECT_NEAR(rig.model.GetCenterFrq(), 123456.75, 0.01);
    // 0.06 is the unchanged dwell time in seconds.
    EXPECT_EQ(answer, NumberText::Shortest(rig.model.GetPhaseShift()) + ";0.06");
    EXPECT_EQ(answer.find(','), std::string::npos);
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
}

// MAX as a query parameter returns the limit, and as a value it is applied; the centre may be
// pulled in by up to 1 kHz. DEF restores 100 kHz. FREQ:OFFS MAX is refused with an illegal
// parameter value.
TEST(ScpiDispatcher, LimitsAnswerAndApply)
{
    ScpiRig rig;
    EXPECT_DOUBLE_EQ(rig.Value("FREQ:CENT? MAX"), rig.model.GetMaxFrequency());
    rig.Run("FREQ:CENT MAX");  // the model keeps the lock range inside the tuning limits
    EXPECT_NEAR(rig.model.GetCenterFrq(), rig.model.GetMaxFrequency(), 1000.0);
    rig.Run("FREQ:CENT DEF");
    EXPECT_NEAR(rig.model.GetCenterFrq(), 100000.0, 0.01);
    rig.Run("FREQ:OFFS MAX");
    EXPECT_EQ(ScpiRig::Number(rig.Error()), E::IllegalParameterValue);
}

struct RefusalCase {
    const char* command;
    int error;
    const char* cause;  // part of the error text
};

class ScpiRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must leave the settings and the calibration reference unchanged and queue exactly one
// error whose text names the cause; the queue is then empty.
TEST_P(ScpiRefusals, ReportTheCauseAndChangeNothing)
{
    ScpiRig rig;
    const InstrumentSettings before = rig.model.GetSettings();
    const double calibration = rig.model.GetRefFrq();
    rig.Run(GetParam().command);
    const std::string error = rig.Error();
    EXPECT_EQ(ScpiRig::Number(error), GetParam().error) << error;
    EXPECT_NE(error.find(GetParam().cause), std::string::npos) << error;
    EXPECT_EQ(rig.model.GetSettings(), before);
    EXPECT_EQ(rig.model.GetRefFrq(), calibration);
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
}

// The cases cover range checks, unknown and misplaced unit suffixes, wrong parameter types and
// counts, a query-only header used as a command, unknown headers, and save names that leave the
// folder or contain a separator. A bad byte late in a line refuses the whole line, since its valid
// first command must change nothing either.
INSTANTIATE_TEST_SUITE_P(
    Table, ScpiRefusals,
    ::testing::Values(RefusalCase{"FREQ:STAR 2 MHZ", E::DataOutOfRange, "SearchStartFrq"},
                      RefusalCase{"FREQ:RANG 200 kHz,100 kHz,10", E::DataOutOfRange, "SetSearchRange"},
                      RefusalCase{"CAL:REF -1", E::DataOutOfRange, "CalibQuartzFrq"},
                      RefusalCase{"SYST:RATE 10 MS", E::DataOutOfRange, "StatusCheckRate"},
                      RefusalCase{"MODE 70000", E::DataOutOfRange, "16-bit"},
                      RefusalCase{"FREQ:CENT 150 kV", E::InvalidSuffix, "KV"},
                      RefusalCase{"FREQ:CENT 150 K", E::InvalidSuffix, "K"},
                      RefusalCase{"MODE 1 HZ", E::SuffixNotAllowed, "MODE"},
                      RefusalCase{"FREQ:CENT \"1\"", E::DataTypeError, "FREQ:CENT"},
                      RefusalCase{"FREQ:CENT", E::MissingParameter, "FREQ:CENT"},
                      RefusalCase{"FREQ:CENT 1,2", E::ParameterNotAllowed, "FREQ:CENT"},
                      RefusalCase{"FREQ:SHIF 5", E::UndefinedHeader, "query only"},
                      RefusalCase{"FREQ:CENTRE 5", E::UndefinedHeader, "FREQ:CENTRE"},
                      RefusalCase{"*ESE 300", E::DataOutOfRange, "*ESE"},
                      RefusalCase{"*FOO", E::UndefinedHeader, "*FOO"},
                      RefusalCase{"FREQ:CENT 1.2e5;FREQ:CENT 1e5 x#", E::InvalidSeparator, "byte"},
                      RefusalCase{"FORM INT,32", E::IllegalParameterValue, "REAL"},
                      RefusalCase{"SWE:SAVE \"../x.csv\"", E::IllegalParameterValue, "'.'"},
                      RefusalCase{"SWE:SAVE \"a/b.csv\"", E::IllegalParameterValue, "letters"}));

// 150 to 160 kHz in 500 Hz steps is 21 points, which SWE:COUN? confirms at the end. While the
// sweep runs, changes and *RST are refused as settings conflicts. *OPC? is held back until the
// sweep ends, and Complete then delivers its answer. *ESR? 17 is bit 0, operation complete, plus
// bit 4, execution error.
TEST(ScpiDispatcher, BusyRefusesChangesAndRstAndOpcWaits)
{
    ScpiRig rig;
    rig.Run("FREQ:RANG 150 kHz,160 kHz,500 Hz;:SWE:DWEL 10 MS");
    ASSERT_EQ(rig.Error(), "0,\"No error\"");
    rig.Run("SWE;*OPC");
    EXPECT_TRUE(rig.model.IsBusy());
    EXPECT_EQ(rig.Run("*ESR?"), "0");  // armed, not yet complete
    const InstrumentSettings before = rig.model.GetSettings();
    rig.Run("FREQ:CENT 120 kHz");
    EXPECT_EQ(ScpiRig::Number(rig.Error()), E::SettingsConflict);
    rig.Run("*RST");
    EXPECT_EQ(ScpiRig::Number(rig.Error()), E::SettingsConflict);
    EXPECT_EQ(rig.model.GetSettings(), before);
    EXPECT_EQ(rig.Run("BUSY?;SWE:RUNN?"), "1;1");

    // The query is held back: Run gives the wait marker and the session waits on *OPC?.
    EXPECT_EQ(rig.Run("*OPC?"), "<wait>");
    EXPECT_EQ(rig.a.Waiting(), CScpiSession::Wait::OpcQuery);
    ASSERT_TRUE(rig.RunUntilIdle(5000));
    std::vector<std::string> answers;
    rig.dispatcher.Complete(rig.a, answers);
    EXPECT_EQ(answers, std::vector<std::string>{"1"});
    EXPECT_EQ(rig.Run("*ESR?"), "17");  // the armed *OPC, and the refusals' execution errors
    EXPECT_EQ(rig.Run("*OPC?"), "1");
    EXPECT_EQ(rig.Run("SWE:COUN?"), "21");
}

// The binary answer uses the IEEE 488.2 definite-length block: '#', one digit giving the width of
// the count, then the count of 504 bytes, here 63 doubles copied out after the five header bytes.
// In FORM ASC the same 63 numbers come as a comma list and must parse back to the identical
// doubles.
TEST(ScpiDispatcher, SweepDataComesAsABlockOrAList)
{
    ScpiRig rig;
    rig.Run("FREQ:RANG 150 kHz,160 kHz,500 Hz;:SWE:DWEL 10 MS;:SWE");
    ASSERT_TRUE(rig.RunUntilIdle(5000));
    const std::string block = rig.Run("SWE:DATA?");
    ASSERT_EQ(block.substr(0, 5), "#3504");  // 21 samples x 3 x 8 bytes
    ASSERT_EQ(block.size(), 5u + 504u);
    std::vector<double> values(63);
    std::memcpy(values.data(), block.data() + 5, 504);
    EXPECT_NEAR(values[0], 150000.0, 0.01);  // the frequency the box was tuned to
    EXPECT_EQ(values[1], rig.model.GetSweepValue(0, 0));
    rig.Run("FORM ASC");
    const std::string list = rig.Run("SWE:DATA?");
    std::vector<double> read;
    // at runs one past the last comma so the final field is read. A field that fails to parse
    // becomes -1, which spoils the comparison.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        read.push_back(NumberText::ParseDouble(list.substr(at, comma - at)).value_or(-1));
        at = comma + 1;
    }
    EXPECT_EQ(read, values);  // the same numbers, bit for bit
    EXPECT_EQ(rig.Run("FORM?"), "ASC");
    const std::string fit = rig.Run("FIT?");
    EXPECT_EQ(fit.substr(0, 2), "1,") << fit;
    EXPECT_NEAR(rig.Value("FIT:FREQ?"), 155000.0, 200.0);
}

// A plain name is saved inside the rig's save folder. A name that is a symlink to a folder outside
// it is refused.
TEST(ScpiDispatcher, SavesASweepOnlyIntoTheFolder)
{
    ScpiRig rig;
    rig.Run("FREQ:RANG 150 kHz,160 kHz,500 Hz;:SWE:DWEL 10 MS;:SWE");
    ASSERT_TRUE(rig.RunUntilIdle(5000));
    rig.Run("SWE:SAVE \"run-1.csv\"");
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.saves / "run-1.csv"));
    std::filesystem::create_symlink("/tmp", rig.saves / "link.csv");
    rig.Run("SWE:SAVE \"link.csv\"");
    EXPECT_EQ(ScpiRig::Number(rig.Error()), E::IllegalParameterValue);
}

// Client a takes the lock. Client b may still query, but its changes are refused as protected,
// with a's address in the error text. Once a releases the lock, b can change settings again.
TEST(ScpiDispatcher, OneClientHoldsTheInstrumentOthersQuery)
{
    ScpiRig rig;
    rig.Run(rig.a, "SYST:LOCK");
    EXPECT_EQ(rig.Run(rig.b, "SYST:LOCK:REQ?;OWN?"), "0;OTHER");
    rig.Run(rig.b, "FREQ:CENT 120 kHz");
    const std::string error = rig.Error(rig.b);
    EXPECT_EQ(ScpiRig::Number(error), E::CommandProtected);
    EXPECT_NE(error.find("127.0.0.1:4001"), std::string::npos);
    EXPECT_NEAR(rig.Value("FREQ:CENT?"), 100000.0, 0.01);  // queries still answer
    rig.Run(rig.a, "FREQ:CENT 130 kHz");
    EXPECT_NEAR(rig.model.GetCenterFrq(), 130000.0, 0.01);
    rig.Run(rig.a, "SYST:LOCK:REL");
    rig.Run(rig.b, "FREQ:CENT 120 kHz");
    EXPECT_NEAR(rig.model.GetCenterFrq(), 120000.0, 0.01);
}

// After *RST every setting must equal a default-built InstrumentSettings, except the centre
// frequency. The box quantises that one, so it is compared within 0.05 Hz and then copied in
// before the full comparison.
TEST(ScpiDispatcher, ResetRestoresTheDefaults)
{
    ScpiRig rig;
    rig.Run("FREQ:CENT 130 kHz;:MODE 3;:OUTP:GAIN 3;:FREQ:RANG 50 kHz,60 kHz,10");
    rig.Run("*RST");
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
    InstrumentSettings defaults;
    EXPECT_NEAR(rig.model.GetCenterFrq(), defaults.CenterFrq, 0.05);  // quantised by the box
    defaults.CenterFrq = rig.model.GetCenterFrq();
    EXPECT_EQ(rig.model.GetSettings(), defaults);
}

// Fifty errors leave 32 entries: 31 undefined-header errors, then -350 Queue overflow in place of
// the rest. *STB? 4 is bit 2, error queue not empty. *CLS empties the queue and the event
// register, including the error raised earlier on the same line.
TEST(ScpiDispatcher, ErrorQueueIsBoundedAndEndsInOverflow)
{
    ScpiRig rig;
    for (int i = 0; i < 50; ++i)
        rig.Run("NOSUCH");
    EXPECT_EQ(rig.Run("SYST:ERR:COUN?"), "32");
    EXPECT_EQ(rig.Run("*STB?"), "4");  // the error queue (*ESE 0: no event summary)
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(ScpiRig::Number(rig.Error()), E::UndefinedHeader);
    EXPECT_EQ(rig.Error(), "-350,\"Queue overflow\"");
    EXPECT_EQ(rig.Error(), "0,\"No error\"");
    rig.Run("NOSUCH;*CLS");
    EXPECT_EQ(rig.Run("SYST:ERR:COUN?;*ESR?"), "0;0");
}

// *ESE 32 enables bit 5, command error, so the unknown header sets bit 5 of the status byte. *SRE
// 32 lets that bit raise bit 6 as well. Reading *ESR? clears it, so the second read is 0.
TEST(ScpiDispatcher, StatusRegistersFollowTheirMasks)
{
    ScpiRig rig;
    rig.Run("*ESE 32;*SRE 32");
    EXPECT_EQ(rig.Run("*ESE?;*SRE?"), "32;32");
    rig.Run("NOSUCH");
    EXPECT_EQ(rig.Run("*STB?"), "100");  // 4 + 32 + 64
    EXPECT_EQ(rig.Run("*ESR?"), "32");
    EXPECT_EQ(rig.Run("*ESR?"), "0");
}

}  // namespace
