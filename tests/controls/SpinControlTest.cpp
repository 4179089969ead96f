/*
 * Tests CSpinControl, a two-half button that sends scroll events to a target widget while it is
 * held. Each test creates the control on a Target, which records the CSpinScrollEvent and
 * CSpinTargetEvent it receives. The control gets a CManualTimerService driven by a CManualClock,
 * so clock.Advance fires the repeat timers in a fixed order with no real waiting. Mouse events go
 * straight to the control through sendEvent. State() bits report which half is pressed, whether
 * the pointer is outside, and whether the control is hidden or disabled.
 */
#include "CSpinControl.h"

#include "CManualClock.h"
#include "CManualTimerService.h"
#include "ControlId.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <vector>

namespace {

// A target window that records what the spin control sends it.
class Target : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> scrolls;      // scroll codes
    std::vector<bool> vertical;    // orientation of each scroll
    std::vector<int> targetCodes;  // 1 gained, 2 lost
    std::vector<int> targetIds;

protected:
    bool event(QEvent* e) override
    {
        // The custom events are matched by their registered type. Handled ones return true, so
        // QWidget::event never sees them.
        if (e->type() == CSpinScrollEvent::EventType()) {
            auto* s = static_cast<CSpinScrollEvent*>(e);
            scrolls.push_back(s->ScrollCode());
            vertical.push_back(s->IsVertical());
            return true;
        }
        if (e->type() == CSpinTargetEvent::EventType()) {
            auto* t = static_cast<CSpinTargetEvent*>(e);
            targetCodes.push_back(t->NotifyCode());
            targetIds.push_back(t->ControlId());
            return true;
        }
        return QWidget::event(e);
    }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    // A release carries no held buttons, while a press or a move carries the left button, as a
    // real mouse would report.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class SpinControlTest : public ::testing::Test {
protected:
    void Make(std::uint32_t style, QRect rect = QRect(0, 0, 15, 20))
    {
        // The control is a child of target, so Qt deletes it with target.
        spin = new CSpinControl(&target);
        auto service = std::make_unique<CManualTimerService>(clock);
        // timers is a non-owning pointer into the service that the control takes over, valid for
        // as long as spin lives.
        timers = service.get();
        spin->SetTimerService(std::move(service));
        // The control id 77 is what later target-change events report.
        ASSERT_TRUE(spin->Create(style, rect, &target, 77));
    }

    void Press(QPoint p) { SendMouse(spin, QEvent::MouseButtonPress, p); }
    void Move(QPoint p) { SendMouse(spin, QEvent::MouseMove, p); }
    void Release(QPoint p) { SendMouse(spin, QEvent::MouseButtonRelease, p); }
    std::size_t Count() const { return target.scrolls.size(); }

    CManualClock clock;
    Target target;
    CSpinControl* spin = nullptr;
    CManualTimerService* timers = nullptr;
};

// Held on, the steps come faster: a wide range is crossed in seconds.
TEST_F(SpinControlTest, HoldingAcceleratesAndANewPressStartsSlowAgain)
{
    Make(CSpinControl::Vertical);
    Press(QPoint(7, 3));
    // The first repeat comes at 400 ms and then one every 50 ms, so 400 + 19*50 ms gives 20
    // repeats. Add the scroll from the press itself and the count is 21.
    clock.Advance(400 + 19 * 50);
    EXPECT_EQ(Count(), 1u + 20u);  // one per tick for the first 20 repeats
    clock.Advance(20 * 50);
    // After 20 repeats, each tick sends 4 scrolls. The next 1000 ms is 20 ticks, which adds 80 for
    // a total of 101.
    EXPECT_EQ(Count(), 21u + 20u * 4u);
    clock.Advance(10 * 50);
    // Then each tick sends 16 scrolls, so 10 ticks add 160 for a total of 261.
    EXPECT_EQ(Count(), 101u + 10u * 16u);
    Release(QPoint(7, 3));
    Press(QPoint(7, 3));
    // The new press starts at single steps again: its own scroll, then repeats at 400 ms and at
    // 450 ms.
    clock.Advance(400 + 50);
    EXPECT_EQ(Count(), 261u + 3u);  // the press and two single repeats
}

TEST_F(SpinControlTest, HeldButtonRepeatsAfter400ThenEvery50Ms)
{
    Make(CSpinControl::Vertical);
    Press(QPoint(7, 3));
    ASSERT_EQ(Count(), 1u);  // at once
    // y = 3 is in the top half, which is the first half and sends LineUp.
    EXPECT_EQ(target.scrolls[0], CSpinScrollEvent::LineUp);
    EXPECT_TRUE(target.vertical[0]);
    EXPECT_EQ(spin->State() & CSpinControl::StateFirstPressed, CSpinControl::StateFirstPressed);

    clock.Advance(399);
    EXPECT_EQ(Count(), 1u);
    clock.Advance(1);
    EXPECT_EQ(Count(), 2u);  // first repeat
    // The one-shot first-repeat timer has given way to the 50 ms RepeatTimer.
    EXPECT_FALSE(timers->IsArmed(CSpinControl::FirstRepeatTimer));
    EXPECT_EQ(timers->PeriodOf(CSpinControl::RepeatTimer), 50u);
    clock.Advance(49);
    EXPECT_EQ(Count(), 2u);
    clock.Advance(1);
    EXPECT_EQ(Count(), 3u);
    clock.Advance(500);
    // 500 ms at 50 ms per tick adds 10 ticks to the 3 counted so far.
    EXPECT_EQ(Count(), 13u);  // every 50 ms
    for (int code : target.scrolls)
        EXPECT_EQ(code, CSpinScrollEvent::LineUp);

    Release(QPoint(7, 3));
    EXPECT_FALSE(timers->IsArmed(CSpinControl::FirstRepeatTimer));
    EXPECT_FALSE(timers->IsArmed(CSpinControl::RepeatTimer));
    // Every state bit in mask 0x1C is clear once the press has ended.
    EXPECT_EQ(spin->State() & 0x1C, 0);
    clock.Advance(1000);
    EXPECT_EQ(Count(), 13u);
}

struct HalfCase {
    std::uint32_t style;
    QPoint point;
    int code;
    bool vertical;
};

void PrintTo(const HalfCase& c, std::ostream* os)
{
    *os << "style " << c.style << " at " << c.point.x() << "," << c.point.y();
}

class SpinControlHalves : public SpinControlTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(SpinControlHalves, PressPicksTheHalfByTheMiddle)
{
    // A 20x20 square puts the middle at 10 on both axes.
    Make(GetParam().style, QRect(0, 0, 20, 20));
    Press(GetParam().point);
    ASSERT_EQ(Count(), 1u);
    EXPECT_EQ(target.scrolls[0], GetParam().code);
    EXPECT_EQ(target.vertical[0], GetParam().vertical);
}

// A point exactly on the middle line belongs to the first half. With both orientation bits set,
// only y decides, so (15,2) picks the first half and (2,15) the second.
INSTANTIATE_TEST_SUITE_P(
    Points, SpinControlHalves,
    ::testing::Values(HalfCase{CSpinControl::Vertical, {5, 10}, 0, true},  // y == h/2: first half
                      HalfCase{CSpinControl::Vertical, {5, 11}, 1, true},
                      HalfCase{CSpinControl::Horizontal, {10, 5}, 0, false},
                      HalfCase{CSpinControl::Horizontal, {11, 5}, 1, false},
                      // both orientations: vertical
                      HalfCase{CSpinControl::Vertical | CSpinControl::Horizontal, {15, 2}, 0, true},
                      HalfCase{CSpinControl::Vertical | CSpinControl::Horizontal, {2, 15}, 1, true}));

TEST_F(SpinControlTest, BothOrientationsDropTheHorizontalBit)
{
    Make(CSpinControl::Vertical | CSpinControl::Horizontal | CSpinControl::OwnerFlag);
    // Setting both orientation bits keeps only Vertical and leaves OwnerFlag untouched.
    EXPECT_EQ(spin->Style(), CSpinControl::Vertical | CSpinControl::OwnerFlag);
}

TEST_F(SpinControlTest, DraggingOutOfThePressedHalfPausesTheRepeat)
{
    Make(CSpinControl::Vertical, QRect(0, 0, 15, 20));
    Press(QPoint(7, 3));
    clock.Advance(400);
    ASSERT_EQ(Count(), 2u);

    // The first half of a 20-pixel control ends at y = 11 (exclusive).
    Move(QPoint(7, 10));
    EXPECT_EQ(spin->State() & CSpinControl::StatePointerOutside, 0);
    Move(QPoint(7, 11));
    EXPECT_EQ(spin->State() & CSpinControl::StatePointerOutside, CSpinControl::StatePointerOutside);
    // While the pointer is outside, the press still holds but no scrolls are sent.
    clock.Advance(200);
    EXPECT_EQ(Count(), 2u);  // no repeats outside, the button shows raised

    // Captured: moves far outside the control still arrive and count as outside.
    Move(QPoint(-40, 300));
    clock.Advance(100);
    EXPECT_EQ(Count(), 2u);

    Move(QPoint(7, 5));  // back in: repeats resume
    EXPECT_EQ(spin->State() & CSpinControl::StatePointerOutside, 0);
    clock.Advance(100);
    // Back inside, 100 ms brings two 50 ms ticks, so 2 + 2 = 4.
    EXPECT_EQ(Count(), 4u);

    // Released outside: the press still ends.
    Move(QPoint(100, 100));
    Release(QPoint(100, 100));
    EXPECT_EQ(spin->State() & 0x1C, 0);
    clock.Advance(500);
    EXPECT_EQ(Count(), 4u);
}

TEST_F(SpinControlTest, MovesWithoutAPressAreIgnored)
{
    Make(CSpinControl::Vertical);
    Move(QPoint(100, 100));
    EXPECT_EQ(spin->State() & 0x1C, 0);
    Release(QPoint(1, 1));
    EXPECT_EQ(Count(), 0u);
}

TEST_F(SpinControlTest, DoubleClickCountsAsAPress)
{
    Make(CSpinControl::Vertical);
    Press(QPoint(7, 3));
    Release(QPoint(7, 3));
    // The double-click counts as a second press, adding one scroll, and the following release ends
    // it.
    SendMouse(spin, QEvent::MouseButtonDblClick, QPoint(7, 3));
    Release(QPoint(7, 3));
    EXPECT_EQ(Count(), 2u);
}

TEST_F(SpinControlTest, CancelModeAndDisablingEndThePress)
{
    Make(CSpinControl::Vertical);
    Press(QPoint(7, 18));
    // CancelMode ends the press and stops the repeats, so only the first scroll from the press
    // stays counted.
    spin->CancelMode();
    EXPECT_EQ(spin->State() & (CSpinControl::StateFirstPressed | CSpinControl::StateSecondPressed), 0);
    clock.Advance(1000);
    EXPECT_EQ(Count(), 1u);

    Press(QPoint(7, 18));
    // Disabling the control during a press ends the press too, so only that press's own scroll is
    // added.
    spin->setEnabled(false);
    EXPECT_TRUE(spin->State() & CSpinControl::StateDisabled);
    clock.Advance(1000);
    EXPECT_EQ(Count(), 2u);
    spin->setEnabled(true);
    EXPECT_FALSE(spin->State() & CSpinControl::StateDisabled);
}

TEST_F(SpinControlTest, SetTargetTellsOldAndNewTarget)
{
    Make(CSpinControl::Vertical);
    EXPECT_EQ(spin->GetTarget(), &target);
    Target other;

    // A null target is refused. The call returns null rather than the current target, and no
    // events are sent.
    EXPECT_EQ(spin->SetTarget(nullptr), nullptr);  // refused
    EXPECT_EQ(spin->GetTarget(), &target);
    EXPECT_TRUE(target.targetCodes.empty());

    // SetTarget returns the previous target. It sends Lost to that target, and Gained with the
    // control id to the new one.
    EXPECT_EQ(spin->SetTarget(&other), &target);
    EXPECT_EQ(target.targetCodes, std::vector<int>{CSpinTargetEvent::Lost});
    EXPECT_EQ(other.targetCodes, std::vector<int>{CSpinTargetEvent::Gained});
    EXPECT_EQ(other.targetIds, std::vector<int>{77});
    EXPECT_EQ(spin->GetTarget(), &other);

    // From now on, scrolls go only to the new target.
    Press(QPoint(7, 3));
    EXPECT_EQ(other.scrolls.size(), 1u);
    EXPECT_EQ(Count(), 0u);
}

TEST_F(SpinControlTest, OwnerFlagAndColours)
{
    Make(CSpinControl::Vertical);
    EXPECT_EQ(spin->GetFlag(), 0u);
    // SetFlag returns the previous flag as 0 or 1, while GetFlag returns the OwnerFlag bit itself.
    EXPECT_EQ(spin->SetFlag(true), 0);
    EXPECT_EQ(spin->GetFlag(), CSpinControl::OwnerFlag);
    EXPECT_EQ(spin->SetFlag(false), 1);
    EXPECT_EQ(spin->GetFlag(), 0u);

    EXPECT_EQ(spin->GetColour(CSpinControl::Arrow), CSpinControl::DefaultColour);
    // SetColour returns the colour it replaced. Indices 5 and -1 are out of range: setting them
    // does nothing and reading them returns 0.
    EXPECT_EQ(spin->SetColour(CSpinControl::Arrow, 0x0000FF), CSpinControl::DefaultColour);
    EXPECT_EQ(spin->SetColour(CSpinControl::Arrow, 0x00FF00), 0x0000FFu);
    EXPECT_EQ(spin->GetColour(CSpinControl::Arrow), 0x00FF00u);
    EXPECT_EQ(spin->SetColour(5, 0x123456), 0u);
    EXPECT_EQ(spin->GetColour(5), 0u);
    EXPECT_EQ(spin->GetColour(-1), 0u);
}

TEST_F(SpinControlTest, HiddenStateFollowsVisibility)
{
    Make(CSpinControl::Vertical);
    // Showing target makes the child control visible, so StateHidden is clear until the control
    // itself is hidden.
    target.show();
    EXPECT_FALSE(spin->State() & CSpinControl::StateHidden);
    spin->hide();
    EXPECT_TRUE(spin->State() & CSpinControl::StateHidden);
}

}  // namespace
