/*
 * Drives CEntryField, an edit that holds a clamped double with unit, decimal precision and a
 * linear or logarithmic step. The tests cover parsing typed text with digit groups, prefixes and
 * units, refusing bad text with a reason, formatting, and stepping by keys and the embedded spin
 * control. They also check the delayed commit and the notification through a CLink handler and the
 * changeNotified signal. The fixture gives each field a manual timer service on a CManualClock, so
 * timers fire only when a test advances the clock. ChangeRecorder counts the handler calls. Setup
 * can configure the field in place or take over a plain line edit found by control id.
 */
#include "CEntryField.h"

#include "AsciiName.h"
#include "CManualClock.h"
#include "CManualTimerService.h"
#include "ControlId.h"
#include "DecimalCommaLocale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <limits>
#include <memory>

namespace {

// Counts the change handler's calls and remembers the field it got.
class ChangeRecorder : public CLinkHdl {
public:
    // Takes a copy of the value at call time, so tests can check what the handler saw rather than
    // what the field holds afterwards.
    int OnChange(CEntryField* field)
    {
        ++calls;
        last = field;
        valueSeen = field->GetValue();
        return 0;
    }
    int calls = 0;
    CEntryField* last = nullptr;
    double valueSeen = 0.0;
};

class EntryFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(300, 100);
        field = new CEntryField(&parent);
        field->setGeometry(10, 10, 160, 24);
        // The field takes ownership of the timer service. The raw pointer is kept only to inspect
        // the armed state and period of the commit timer.
        auto timers = std::make_unique<CManualTimerService>(clock);
        commitTimers = timers.get();
        field->SetTimerService(std::move(timers));
        field->SetChangeHandler(CLink::To<&ChangeRecorder::OnChange>(&recorder));
    }

    void SetupField(double value, const std::string& unit, unsigned short precision, double step,
                    int logarithmic, double minimum, double maximum)
    {
        // Here the field is set up on itself. The arguments after the target are value, unit,
        // precision, step, logarithmic, minimum and maximum.
        ASSERT_TRUE(field->Setup(field, value, unit, precision, step, logarithmic, minimum, maximum));
    }

    // Types `text` as a user would: replaces the whole text with key presses.
    void Type(const QString& text)
    {
        // Selecting everything makes the key presses replace the text. An empty string is typed as
        // Delete, because keyClicks with no text sends no key at all.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }

    void Key(int key) { QTest::keyClick(field, static_cast<Qt::Key>(key)); }

    QString Shown() const { return field->text(); }

    // Declared before parent, so the clock is destroyed after the parent and the field it owns,
    // whose timer service uses the clock.
    CManualClock clock;
    CManualTimerService* commitTimers = nullptr;
    QWidget parent;
    CEntryField* field = nullptr;
    ChangeRecorder recorder;
};

// --- typed text -------------------------------------------------------------

struct TypedCase {
    const char* typed;
    double minimum;
    double maximum;
    double value;
    const char* shown;
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << "[" << Ascii(c.typed) << "] min " << c.minimum;
}

class EntryFieldParsing : public EntryFieldTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(EntryFieldParsing, ReadsNumberPrefixAndUnitAndClamps)
{
    const TypedCase& c = GetParam();
    // The field is set to two decimals with unit Hz and the range from the case.
    SetupField(5.0, "Hz", 2, 1.0, 0, c.minimum, c.maximum);
    Type(QString::fromUtf8(c.typed));
    ASSERT_TRUE(field->IsModified());

    // "12'345.6 Hz" reads the apostrophes as digit groups and allows a space before the unit.
    // "1.5MHz" is 1.5e6, above kHigh, so it is stored as 1e6.
    EXPECT_DOUBLE_EQ(field->GetValue(), c.value);
    EXPECT_EQ(Shown().toStdString(), c.shown);
    // The owner still sees the field as modified until it clears it.
    EXPECT_TRUE(field->IsModified());
    // Typing marks the field modified but never calls the handler. Notifying is left to stepping
    // and SetValueNotify.
    EXPECT_EQ(recorder.calls, 0);  // typing is never reported by the field
}

constexpr double kLow = -1000.0;
constexpr double kHigh = 1000000.0;

// A k prefix multiplies by 1000, so "150 kHz" gives 150000, and an exponent such as "1e3" is read
// as well. Out-of-range values are clamped to the nearest bound.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryFieldParsing,
    ::testing::Values(TypedCase{"12'345.6 Hz", kLow, kHigh, 12345.6, "12'345.60Hz"},
                      TypedCase{"12345.678", kLow, kHigh, 12345.678, "12'345.68Hz"},
                      TypedCase{"-12.5Hz", kLow, kHigh, -12.5, "-12.50Hz"},
                      TypedCase{"+7", kLow, kHigh, 7.0, "7.00Hz"},
                      TypedCase{"  42Hz", kLow, kHigh, 42.0, "42.00Hz"},
                      TypedCase{"1k", kLow, kHigh, 1000.0, "1'000.00Hz"},
                      TypedCase{"150 kHz", kLow, kHigh, 150000.0, "150'000.00Hz"},
                      TypedCase{"1e3", kLow, kHigh, 1000.0, "1'000.00Hz"},
                      TypedCase{"2'000'000", kLow, kHigh, kHigh, "1'000'000.00Hz"},  // above the maximum
                      TypedCase{"1.5MHz", kLow, kHigh, kHigh, "1'000'000.00Hz"},     // above the maximum
                      TypedCase{"-5000", kLow, kHigh, kLow, "-1'000.00Hz"}));        // below the minimum

// Text that is no finite number in the field's unit: the field keeps and
// shows its last valid value, is marked, says why, and has nothing to apply.
struct RefusedText {
    const char* typed;
    const char* reason;
};

void PrintTo(const RefusedText& c, std::ostream* os)
{
    *os << "[" << Ascii(c.typed) << "]";
}

class EntryFieldRefusal : public EntryFieldTest, public ::testing::WithParamInterface<RefusedText> {};

TEST_P(EntryFieldRefusal, KeepsTheLastValueAndSaysWhy)
{
    // The minimum of 10 clamps the set-up value of 5 and sets the flag, which ClearModified then
    // resets. The tooltip is set so that the test can see the reason replace it and then give way
    // again.
    SetupField(5.0, "Hz", 2, 1.0, 0, 10.0, kHigh);
    field->SetValue(120.0);
    field->ClearModified();  // the set-up clamped 5 to the minimum
    field->setToolTip(QStringLiteral("Centre frequency"));
    const QColor normal = field->palette().color(QPalette::Base);
    QString signalled;
    QObject::connect(field, &CEntryField::inputRefused,
                     [&](CEntryField*, const QString& reason) { signalled = reason; });
    Type(QString::fromUtf8(GetParam().typed));

    EXPECT_DOUBLE_EQ(field->GetValue(), 120.0);
    EXPECT_EQ(Shown().toStdString(), "120.00Hz");
    EXPECT_TRUE(field->IsRefused());
    EXPECT_EQ(field->Refusal(), GetParam().reason);
    EXPECT_EQ(signalled.toStdString(), GetParam().reason);
    EXPECT_EQ(field->toolTip().toStdString(), GetParam().reason);
    // The Base colour of the palette changes to mark the refusal.
    EXPECT_NE(field->palette().color(QPalette::Base), normal);
    // A refusal leaves nothing for the owner to apply, so the field is no longer modified.
    EXPECT_FALSE(field->IsModified()) << "nothing for the owner to apply";
    EXPECT_EQ(recorder.calls, 0);

    // Typing again takes the mark away; a good value is read as usual.
    Type(QStringLiteral("130"));
    EXPECT_FALSE(field->IsRefused());
    EXPECT_EQ(field->toolTip(), QStringLiteral("Centre frequency"));
    EXPECT_EQ(field->palette().color(QPalette::Base), normal);
    EXPECT_DOUBLE_EQ(field->GetValue(), 130.0);
}

// The messages are distinct: an empty text, an unknown word, an overflowing exponent, trailing
// junk, a unit of the wrong kind and a decimal comma each have their own.
INSTANTIATE_TEST_SUITE_P(Texts, EntryFieldRefusal,
                         ::testing::Values(RefusedText{"abc", "\"abc\" is not a number"},
                                           RefusedText{"", "no number typed"},
                                           RefusedText{"inf", "\"inf\" is not a number"},
                                           RefusedText{"nan", "\"nan\" is not a number"},
                                           RefusedText{"1e999", "not a finite number"},
                                           RefusedText{"2junk", "\"junk\" is no number or unit"},
                                           RefusedText{"310 mV", "the unit mV does not fit this field (Hz)"},
                                           RefusedText{"4,5", "use '.' as the decimal point"}));

// A German desktop: the process and Qt both use the decimal comma. What the
// field shows and reads stays the same.
TEST_F(EntryFieldTest, DecimalCommaLocaleChangesNeitherReadingNorDisplay)
{
    // Everything is read while both the C locale and Qt's default locale use the decimal comma.
    // The results are checked only after both are restored.
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetupField(5.0, "Hz", 2, 1.0, 0, kLow, kHigh);

    Type(QStringLiteral("1.5k"));
    const double read = field->GetValue();
    const QString shownAfterRead = Shown();
    // The comma form is refused under this locale too, so the value stays at 1500.
    Type(QStringLiteral("1,5k"));
    const double refused = field->GetValue();
    const bool wasRefused = field->IsRefused();
    field->SetValue(-987.5);
    const QString shownSet = Shown();

    QLocale::setDefault(previous);
    DecimalCommaLocale::Restore();
    EXPECT_DOUBLE_EQ(read, 1500.0);
    EXPECT_EQ(shownAfterRead, QStringLiteral("1'500.00Hz"));
    EXPECT_DOUBLE_EQ(refused, 1500.0);
    EXPECT_TRUE(wasRefused);
    EXPECT_EQ(shownSet, QStringLiteral("-987.50Hz"));
}

TEST_F(EntryFieldTest, UntouchedTextIsNotReparsed)
{
    // The stored value keeps full precision. The text is not parsed back, because the field was
    // never edited.
    SetupField(1.0 / 3.0, "Hz", 2, 1.0, 0, 0, 10);
    EXPECT_FALSE(field->IsModified());
    // The stored value keeps its full precision; the text shows two decimals.
    EXPECT_DOUBLE_EQ(field->GetValue(), 1.0 / 3.0);
    EXPECT_EQ(Shown(), "0.33Hz");
}

TEST_F(EntryFieldTest, IntegerValueRoundsHalfUpTowardZeroTruncation)
{
    SetupField(0, "ms", 2, 1.0, 0, -100, 100);
    field->SetValue(2.5);
    // Rounding adds 0.5 and then truncates toward zero: 2.5 becomes 3.0 and gives 3, 2.49 becomes
    // 2.99 and gives 2, and -2.5 becomes -2.0 and gives -2.
    EXPECT_EQ(field->GetIntValue(), 3);
    field->SetValue(2.49);
    EXPECT_EQ(field->GetIntValue(), 2);
    field->SetValue(-2.5);
    EXPECT_EQ(field->GetIntValue(), -2);  // -2.0 truncated toward zero
    // A field whose range reaches beyond int saturates rather than wrapping
    // to the other sign.
    SetupField(0, "ms", 2, 1.0, 0, -1e15, 1e15);
    // 1e12 lies inside the field's ±1e15 range but beyond int, so GetIntValue returns the int
    // limit with the same sign.
    Type("1e12");
    EXPECT_EQ(field->GetIntValue(), std::numeric_limits<int>::max());
    Type("-1e12");
    EXPECT_EQ(field->GetIntValue(), std::numeric_limits<int>::min());
    field->SetIntValue(7);
    EXPECT_DOUBLE_EQ(field->GetValue(), 7.0);
}

// --- display ----------------------------------------------------------------

struct DisplayCase {
    double value;
    const char* unit;
    unsigned short precision;
    double minimum;
    double maximum;
    const char* shown;
    double stored;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.value << " -> " << Ascii(c.shown);
}

class EntryFieldDisplay : public EntryFieldTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(EntryFieldDisplay, FormatsWithGroupsDecimalsAndUnit)
{
    const DisplayCase& c = GetParam();
    // Only the unit, precision and range vary; the step is linear.
    SetupField(0, c.unit, c.precision, 1.0, 0, c.minimum, c.maximum);
    field->SetValue(c.value);
    EXPECT_EQ(Shown().toStdString(), c.shown);
    EXPECT_DOUBLE_EQ(field->GetValue(), c.stored);
}

constexpr double kMin = std::numeric_limits<double>::lowest();
constexpr double kMax = std::numeric_limits<double>::max();

// 999.999 is shown at two decimals as 1'000.00 but stored unchanged. 0.5 at no decimals shows 0
// and is also stored unchanged. Values outside the range are stored as the nearest bound.
INSTANTIATE_TEST_SUITE_P(Values, EntryFieldDisplay,
                         ::testing::Values(DisplayCase{1234567.5, "Hz", 2, kMin, kMax, "1'234'567.50Hz",
                                                       1234567.5},
                                           DisplayCase{-90, "\u00B0", 2, -3600, 3600, "-90.00\u00B0", -90},
                                           DisplayCase{1234567, "Hz", 0, kMin, kMax, "1'234'567Hz", 1234567},
                                           DisplayCase{-1234, "", 0, kMin, kMax, "-1'234", -1234},
                                           DisplayCase{999.999, "V", 2, kMin, kMax, "1'000.00V", 999.999},
                                           DisplayCase{0.5, "ms", 0, kMin, kMax, "0ms", 0.5},
                                           DisplayCase{20000000, "Hz", 2, 0, 10000000, "10'000'000.00Hz",
                                                       10000000},  // beyond the maximum
                                           DisplayCase{-3, "Hz", 0, 10, 10000000, "10Hz", 10}));

TEST_F(EntryFieldTest, ChangingUnitOrPrecisionReformatsAndReturnsThePrevious)
{
    SetupField(1234.5, "Hz", 2, 1.0, 0, kMin, kMax);
    // SetUnit, SetPrecision and SetStep each return the setting they replaced, and the text is
    // reformatted at once.
    EXPECT_EQ(field->SetUnit("V"), "Hz");
    EXPECT_EQ(Shown(), "1'234.50V");
    EXPECT_EQ(field->SetPrecision(0), 2);
    EXPECT_EQ(Shown(), "1'234V");  // 1234.5 rounds to even in fixed notation
    EXPECT_EQ(field->GetPrecision(), 0);
    EXPECT_EQ(field->GetUnit(), "V");
    EXPECT_DOUBLE_EQ(field->SetStep(5.0), 1.0);
}

TEST_F(EntryFieldTest, ClampingSetsTheFieldFlag)
{
    SetupField(0, "Hz", 2, 1.0, 0, 0, 100);
    EXPECT_FALSE(field->IsModified());
    // 500 is clamped to 100, and that clamp alone sets the modified flag.
    field->SetValue(500);
    EXPECT_TRUE(field->IsModified());
    field->ClearModified();
    EXPECT_FALSE(field->IsModified());
}

TEST_F(EntryFieldTest, SetValueClearsTheEditFlagButClearModifiedOnlyTheFieldFlag)
{
    SetupField(0, "Hz", 2, 1.0, 0, 0, 100);
    Type("12");
    // Two flags feed IsModified: the edit flag from typing and the field's own flag. ClearModified
    // resets only the field's flag.
    field->ClearModified();
    EXPECT_TRUE(field->IsModified());  // the typed text still counts
    // SetValue clears the edit flag. Since 3 needs no clamping, nothing is modified afterwards.
    field->SetValue(3);
    EXPECT_FALSE(field->IsModified());
}

// --- stepping ---------------------------------------------------------------

TEST_F(EntryFieldTest, UpAndDownKeysStepLinearlyAndPickUpTypedText)
{
    // The step is 0.5 and linear, so Up gives 10.5 and two Downs give 9.5. Up after typing first
    // reads the typed 50, then adds 0.5.
    SetupField(10, "Hz", 1, 0.5, 0, 0, 100);
    Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(field->GetValue(), 10.5);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(field->GetValue(), 9.5);
    Type("50");
    Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(field->GetValue(), 50.5);
    EXPECT_EQ(Shown(), "50.5Hz");
}

TEST_F(EntryFieldTest, SteppingStopsAtTheBounds)
{
    // 99.5 + 1 is clamped to 100, and a further Up stays there.
    SetupField(99.5, "Hz", 1, 1.0, 0, 0, 100);
    Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(field->GetValue(), 100);
    Key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(field->GetValue(), 100);
}

struct LogStepCase {
    double start;
    bool up;
    unsigned short precision;
    double result;
};

void PrintTo(const LogStepCase& c, std::ostream* os)
{
    *os << c.start << (c.up ? " up" : " down") << " at " << c.precision << " decimals";
}

class EntryFieldLogStep : public EntryFieldTest, public ::testing::WithParamInterface<LogStepCase> {};

TEST_P(EntryFieldLogStep, DoublesHalvesAndSnapsBelowOneUnitToZero)
{
    const LogStepCase& c = GetParam();
    // With logarithmic set, the step of 10 plays no part in the cases. Up doubles and Down halves,
    // a result below one unit of the last decimal snaps to 0, and from 0 the value moves by one
    // such unit. For example, 0.01 down at two decimals gives 0.005, which becomes 0.
    SetupField(c.start, "Hz", c.precision, 10, 1, kMin, kMax);
    if (c.up)
        field->StepUp();
    else
        field->StepDown();
    EXPECT_DOUBLE_EQ(field->GetValue(), c.result);
}

// Negative values halve toward 0 going up and double going down, so -0.04 becomes -0.02 going up
// and -0.08 going down.
INSTANTIATE_TEST_SUITE_P(
    Steps, EntryFieldLogStep,
    ::testing::Values(LogStepCase{0, true, 2, 0.01},  // from zero: one unit of the last decimal
                      LogStepCase{0.01, true, 2, 0.02}, LogStepCase{0.02, true, 2, 0.04},
                      LogStepCase{0.01, false, 2, 0.0},  // 0.005 truncates to 0 at two decimals
                      LogStepCase{8, false, 0, 4}, LogStepCase{1, false, 0, 0},  // 0.5 at no decimals
                      LogStepCase{0, false, 2, -0.01}, LogStepCase{-0.04, true, 2, -0.02},
                      LogStepCase{-0.04, false, 2, -0.08}, LogStepCase{1000, true, 0, 2000}));

TEST_F(EntryFieldTest, LogSteppingRespectsTheLowerBound)
{
    // 0.005 snaps to 0, which is then clamped back up to the minimum of 0.01.
    SetupField(0.01, "Hz", 2, 10, 1, 0.01, 100000);
    field->StepDown();  // 0.005 -> 0 -> clamped
    EXPECT_DOUBLE_EQ(field->GetValue(), 0.01);
}

// --- commit delay -----------------------------------------------------------

TEST_F(EntryFieldTest, HeldArrowNotifiesOnceAfterTheQuietTime)
{
    SetupField(100, "Hz", 2, 1.0, 0, 0, 1000);
    field->SetCommitDelay(700);
    ASSERT_EQ(field->GetCommitDelay(), 700u);

    // Auto-repeated key presses every 30 ms.
    for (int i = 0; i < 10; ++i) {
        Key(Qt::Key_Down);
        clock.Advance(30);
    }
    EXPECT_DOUBLE_EQ(field->GetValue(), 90);
    EXPECT_EQ(recorder.calls, 0);

    // 300 + 669 = 969 ms, which is 699 ms after the last press, so the delay has not yet run out.
    clock.Advance(700 - 30 - 1);  // 699 ms after the last step
    EXPECT_EQ(recorder.calls, 0);
    clock.Advance(1);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.last, field);
    // One call with the final value: each press restarted the delay, so the intermediate values
    // are never reported.
    EXPECT_DOUBLE_EQ(recorder.valueSeen, 90);
    EXPECT_TRUE(field->IsModified());  // the owner applies it

    clock.Advance(5000);
    EXPECT_EQ(recorder.calls, 1);
    // After firing, the commit timer is no longer armed, so further time brings no second call.
    EXPECT_FALSE(commitTimers->IsArmed(CEntryField::CommitTimer));
}

TEST_F(EntryFieldTest, CommitDelayIsTakenAtEachStep)
{
    SetupField(0, "Hz", 0, 1.0, 0, 0, 1000);
    field->SetCommitDelay(100);
    Key(Qt::Key_Up);
    // The step arms the commit timer with the delay in force at that moment.
    EXPECT_EQ(commitTimers->PeriodOf(CEntryField::CommitTimer), 100u);
    clock.Advance(100);
    EXPECT_EQ(recorder.calls, 1);
}

TEST_F(EntryFieldTest, QtSignalFollowsTheChangeHandler)
{
    SetupField(0, "Hz", 0, 1.0, 0, 0, 1000);
    int signals_ = 0;
    QObject::connect(field, &CEntryField::changeNotified, [&](CEntryField* f) {
        EXPECT_EQ(f, field);
        ++signals_;
    });
    // SetValueNotify emits changeNotified for the same field along with calling the handler.
    field->SetValueNotify(4);
    EXPECT_EQ(signals_, 1);
}

// --- SetValueNotify ---------------------------------------------------------

struct NotifyCase {
    double before;
    double set;
    int calls;
    double stored;
};

void PrintTo(const NotifyCase& c, std::ostream* os)
{
    *os << c.before << " -> " << c.set;
}

class EntryFieldNotify : public EntryFieldTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(EntryFieldNotify, CallsTheHandlerOnlyWhenTheStoredValueChanges)
{
    const NotifyCase& c = GetParam();
    SetupField(c.before, "Hz", 2, 1.0, 0, -100, 100);
    field->SetValueNotify(c.set);
    EXPECT_EQ(recorder.calls, c.calls);
    EXPECT_DOUBLE_EQ(field->GetValue(), c.stored);
    if (c.calls) {
        EXPECT_DOUBLE_EQ(recorder.valueSeen, c.stored);
    }
    // The flag is set during the call and cleared afterwards.
    EXPECT_FALSE(field->IsModified());
}

// 10 to 10 changes nothing, so there is no call. 500 from 100 is clamped back to 100, which is
// unchanged, so again no call. 500 from 50 is clamped to 100, a change, so there is one call.
INSTANTIATE_TEST_SUITE_P(Values, EntryFieldNotify,
                         ::testing::Values(NotifyCase{10, 10, 0, 10},  // the value already shown
                                           NotifyCase{10, 20, 1, 20},
                                           NotifyCase{100, 500, 0, 100},  // clamped to the value it had
                                           NotifyCase{50, 500, 1, 100}));

TEST_F(EntryFieldTest, HandlerSeesTheFieldAsModifiedDuringNotification)
{
    SetupField(0, "Hz", 2, 1.0, 0, -100, 100);
    int modifiedSeen = -1;
    struct Probe : CLinkHdl {
        int* seen;
        int OnChange(CEntryField* f)
        {
            *seen = f->IsModified();
            return 0;
        }
    } probe;
    probe.seen = &modifiedSeen;
    field->SetChangeHandler(CLink::To<&Probe::OnChange>(&probe));
    field->SetValueNotify(5);
    // The modified flag is set while the handler runs, so IsModified reads 1 there.
    EXPECT_EQ(modifiedSeen, 1);
}

TEST_F(EntryFieldTest, EmptyOrHalfSetHandlerIsNotCalled)
{
    SetupField(0, "Hz", 2, 1.0, 0, -100, 100);
    field->SetChangeHandler(CLink());
    field->SetValueNotify(5);  // nothing to call, nothing crashes
    // A link with an object but no method is never called, yet GetChangeHandler returns it as it
    // was set.
    field->SetChangeHandler(CLink(&recorder, nullptr));
    field->SetValueNotify(6);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_EQ(field->GetChangeHandler(), CLink(&recorder, nullptr));
}

// --- setup and the embedded spin control -------------------------------------

TEST_F(EntryFieldTest, SetupAddsTheSpinControlInsideTheRightEdge)
{
    // The spin control is created by Setup, not by the constructor.
    EXPECT_EQ(field->SpinControl(), nullptr);
    SetupField(0, "Hz", 2, 1.0, 0, -100, 100);
    CSpinControl* spin = field->SpinControl();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->parentWidget(), field);
    EXPECT_EQ(spin->ControlId(), CEntryField::SpinControlId);
    EXPECT_EQ(spin->GetTarget(), field);
    EXPECT_EQ(spin->width(), 15);
    EXPECT_LE(spin->geometry().right(), field->width() - 1);
    // The spin control is 15 pixels wide and lies within the field's last 19 pixels, as its own
    // child aimed at the field.
    EXPECT_GE(spin->geometry().left(), field->width() - 19);
    EXPECT_TRUE(spin->IsVerticalControl());
    EXPECT_EQ(spin->GetFlag(), CSpinControl::OwnerFlag);

    // A field that is made wider or taller keeps the buttons at its right edge.
    const int gap = field->width() - spin->geometry().right();
    parent.show();
    field->resize(220, 30);
    EXPECT_EQ(field->width() - spin->geometry().right(), gap);
    // A resize keeps the gap to the right edge, and the spin height stays inset by the same amount
    // at top and bottom.
    EXPECT_EQ(spin->height(), 30 - 2 * spin->y());
}

TEST_F(EntryFieldTest, CreatePlacesTheFieldWithoutSpinControl)
{
    CEntryField created;
    // Create refuses a null parent. When it succeeds it places the field and shows "0", but adds
    // no spin control.
    EXPECT_FALSE(created.Create(QRect(0, 0, 50, 20), nullptr, 5));
    ASSERT_TRUE(created.Create(QRect(5, 6, 120, 22), &parent, 1099));
    EXPECT_EQ(created.parentWidget(), &parent);
    EXPECT_EQ(created.geometry(), QRect(5, 6, 120, 22));
    EXPECT_EQ(created.SpinControl(), nullptr);
    EXPECT_EQ(created.text(), "0");
    created.setParent(nullptr);
}

TEST_F(EntryFieldTest, SetupTakesThePlaceOfAPlainEdit)
{
    auto* placeholder = new QLineEdit(&parent);
    placeholder->setObjectName("IDC_START");
    placeholder->setGeometry(20, 40, 100, 22);
    SetControlId(placeholder, 1010);

    CEntryField replacement;
    // The arguments are id 1010, parent, value 10, unit Hz, 0 decimals, step 1000, linear, and the
    // range from 10 to 10000000. Setup finds the line edit by id, takes its geometry, name and id,
    // and hides it.
    ASSERT_TRUE(replacement.Setup(1010, &parent, 10, "Hz", 0, 1000, 0, 10, 10000000));
    EXPECT_EQ(replacement.parentWidget(), &parent);
    EXPECT_EQ(replacement.geometry(), QRect(20, 40, 100, 22));
    EXPECT_EQ(replacement.objectName(), "IDC_START");
    EXPECT_EQ(ControlId(&replacement), 1010);
    EXPECT_EQ(FindControl(&parent, 1010), &replacement);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_EQ(replacement.text(), "10Hz");
    replacement.setParent(nullptr);
}

TEST_F(EntryFieldTest, SetupRefusesWhatIsNoEdit)
{
    QWidget notAnEdit(&parent);
    // Refused: a widget that is not a QLineEdit, a null pointer, and an id that matches no
    // control. None of these creates a spin control.
    EXPECT_FALSE(field->Setup(&notAnEdit, 0, "Hz", 0, 1, 0, 0, 1));
    EXPECT_FALSE(field->Setup(nullptr, 0, "Hz", 0, 1, 0, 0, 1));
    EXPECT_FALSE(field->Setup(4242, &parent, 0, "Hz", 0, 1, 0, 0, 1));
    EXPECT_EQ(field->SpinControl(), nullptr);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    // The release carries no held buttons. sendEvent delivers the event at once, so its effects
    // can be checked on the next line.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST_F(EntryFieldTest, HoldingASpinButtonStepsWithRepeatAndCommitsOnce)
{
    SetupField(10, "Hz", 0, 1.0, 0, 0, 100);
    field->SetCommitDelay(700);
    CSpinControl* spin = field->SpinControl();
    auto spinTimers = std::make_unique<CManualTimerService>(clock);
    // The spin's repeat timer runs on the same manual clock as the commit timer.
    spin->SetTimerService(std::move(spinTimers));

    SendMouse(spin, QEvent::MouseButtonPress, QPoint(7, 2));  // upper half
    EXPECT_DOUBLE_EQ(field->GetValue(), 11);
    // A press steps once at once. The first repeat comes 400 ms later, then repeats follow every
    // 50 ms, so 100 ms more brings two steps and 14.
    clock.Advance(400);  // first repeat
    EXPECT_DOUBLE_EQ(field->GetValue(), 12);
    clock.Advance(100);  // two more at 50 ms
    EXPECT_DOUBLE_EQ(field->GetValue(), 14);
    EXPECT_EQ(recorder.calls, 0);  // each step restarts the delay
    SendMouse(spin, QEvent::MouseButtonRelease, QPoint(7, 2));
    // The release stops the repeats. The commit comes 700 ms after the last step, not after the
    // release alone.
    clock.Advance(699);
    EXPECT_EQ(recorder.calls, 0);
    clock.Advance(1);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_DOUBLE_EQ(field->GetValue(), 14);

    SendMouse(spin, QEvent::MouseButtonPress, QPoint(7, spin->height() - 2));  // lower half
    SendMouse(spin, QEvent::MouseButtonRelease, QPoint(7, spin->height() - 2));
    // A press in the lower half steps down once, from 14 to 13.
    EXPECT_DOUBLE_EQ(field->GetValue(), 13);
}

}  // namespace
