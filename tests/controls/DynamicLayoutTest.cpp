/*
 * Checks the dynamic layout in two layers. The first is the pure arithmetic of Position::Moved,
 * which shifts each edge of a control's rectangle by a percentage of the window's size change, and
 * ModeToPercent, which maps a layout mode to a pair of percentages. The second is a real
 * cdxCDynamicDialog whose children follow those percentages when the window is resized. The dialog
 * tests need a fixed order: build the children with control ids, call InitLayout, which fixes the
 * base and minimum size, register controls by pointer or id, then resize and process events so
 * that the layout runs. Further tests cover the size limits, the size grip, the minimised state,
 * removal and destruction of controls, static layout tables, flags and automatic position names.
 */
#include "cdxCDynamicDialog.h"

#include "ControlId.h"

#include <QApplication>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace {

using Position = cdxCDynamicWnd::Position;

// --- the rectangle arithmetic ------------------------------------------------

struct MoveCase {
    QRect rect;
    // Percentages for the left, top, right and bottom edges, in that order. Each x edge moves by
    // its share of the width change and each y edge by its share of the height change.
    int x1, y1, x2, y2;
    QSize minSize;
    // Difference between the window's current size and its size when the layout began.
    QSize change;
    QRect moved;  // left, top, width, height
};

// Lets gtest name a failing parameter by its percentages and change instead of dumping raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.x1 << "/" << c.y1 << "/" << c.x2 << "/" << c.y2 << " by " << c.change.width() << "x"
        << c.change.height() << " min " << c.minSize.width() << "x" << c.minSize.height();
}

class LayoutArithmetic : public ::testing::TestWithParam<MoveCase> {};

TEST_P(LayoutArithmetic, EdgesFollowTheirShareOfTheChange)
{
    const MoveCase& c = GetParam();
    // Position keeps the percentages as int8_t, which holds the 0 to 100 range used here.
    const Position p{c.rect,
                     static_cast<std::int8_t>(c.x1),
                     static_cast<std::int8_t>(c.y1),
                     static_cast<std::int8_t>(c.x2),
                     static_cast<std::int8_t>(c.y2),
                     c.minSize};
    // Phase case: the top moves 50 % of 100, from 210 to 260, and the bottom moves 100, from 409
    // to 509. The height is therefore 200 + 100 - 50 = 250.
    EXPECT_EQ(p.Moved(c.change), c.moved);
}

// In the two last horizontal cases the shrunken or too-narrow control ends up at a negative x. In
// the minimum case it keeps the minimum width of 40 rather than the 35 that a change of -15 would
// give.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutArithmetic,
    ::testing::Values(
        // unchanged size: unchanged rectangle
        MoveCase{{10, 10, 100, 50}, 0, 0, 100, 50, {0, 0}, {0, 0}, {10, 10, 100, 50}},
        // amplitude plot: right edge +100 %, bottom +50 % of a 100-pixel growth
        MoveCase{{10, 10, 400, 200}, 0, 0, 100, 50, {0, 0}, {0, 100}, {10, 10, 400, 250}},
        // phase plot: top +50 %, bottom +100 %
        MoveCase{{10, 210, 400, 200}, 0, 50, 100, 100, {0, 0}, {0, 100}, {10, 260, 400, 250}},
        // buttons follow the lower right corner
        MoveCase{{500, 400, 80, 24}, 100, 100, 100, 100, {0, 0}, {30, 100}, {530, 500, 80, 24}},
        // 3 pixels at 50 %: 1 pixel (truncated)
        MoveCase{{0, 0, 10, 10}, 50, 0, 50, 0, {0, 0}, {3, 0}, {1, 0, 10, 10}},
        // a shrink truncates toward zero too: -3 * 50 / 100 = -1
        MoveCase{{10, 0, 10, 10}, 50, 0, 50, 0, {0, 0}, {-3, 0}, {9, 0, 10, 10}},
        // a control that would get a negative width goes out of sight
        MoveCase{{100, 0, 20, 10}, 0, 0, 100, 0, {0, 0}, {-30, 0}, {-10, 0, 0, 10}},
        // below its minimum width: out of sight, keeping the minimum width
        MoveCase{{0, 0, 50, 10}, 0, 0, 100, 0, {40, 0}, {-15, 0}, {-50, 0, 40, 10}},
        // the same vertically
        MoveCase{{0, 0, 10, 50}, 0, 0, 0, 100, {0, 40}, {0, -15}, {0, -50, 10, 40}}));

// mdResize keeps the first edge and moves the second by the whole change. mdRepos moves both
// edges, mdRelative moves each by half, and mdNone moves neither.
TEST(LayoutModes, StandForTheirPercentages)
{
    struct {
        cdxCDynamicWnd::LayoutMode mode;
        int first, second;
    } const cases[] = {{cdxCDynamicWnd::mdNone, 0, 0},
                       {cdxCDynamicWnd::mdResize, 0, 100},
                       {cdxCDynamicWnd::mdRepos, 100, 100},
                       {cdxCDynamicWnd::mdRelative, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        // Starts at -1, so an output that ModeToPercent fails to write shows up as a failure.
        std::int8_t first = -1, second = -1;
        cdxCDynamicWnd::ModeToPercent(c.mode, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// --- a dialog laid out like the sweep dialog ---------------------------------

class SweepLikeDialog : public cdxCDynamicDialog {
public:
    // Uses freedom in both directions with a size grip and anti-flicker. ModifyFlags then adds
    // flSWPCopyBits. The children get control ids so that RegisterControls can find three of them
    // by id, and they are parented to the dialog, which deletes them.
    explicit SweepLikeDialog(int id = 0) : cdxCDynamicDialog(id, nullptr, fdAll, flSizeIcon | flAntiFlicker)
    {
        ModifyFlags(flSWPCopyBits, 0);
        resize(600, 400);
        amplitude = Child(QRect(10, 10, 400, 180), 1015);
        phase = Child(QRect(10, 200, 400, 180), 1030);
        apply = Child(QRect(500, 360, 80, 24), 1008);
        marker = Child(QRect(420, 10, 170, 100), 1023);
        range = Child(QRect(420, 200, 170, 100), 1031);
    }

    // Registers three controls by id and two by pointer, giving five in all. It has to follow
    // InitLayout, since AddControl fails before it.
    void RegisterControls()
    {
        AddControl(amplitude, 0, 0, 100, 50);
        AddControl(phase, 0, 50, 100, 100);
        // Apply follows the lower right corner, marker moves with the full width change only, and
        // range moves with the full height change only.
        AddControl(1008, 100, 100, 100, 100);
        AddControl(1023, 100, 0, 100, 0);
        AddControl(1031, 0, 100, 0, 100);
    }

    QWidget* Child(QRect rect, int id)
    {
        auto* w = new QWidget(this);
        w->setGeometry(rect);
        SetControlId(w, id);
        return w;
    }

    QWidget* amplitude;
    QWidget* phase;
    QWidget* apply;
    QWidget* marker;
    QWidget* range;
};

struct SizeCase {
    QSize size;
    QRect amplitude, phase, apply, marker, range;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.size.width() << "x" << c.size.height();
}

class DynamicDialogSizes : public ::testing::TestWithParam<SizeCase> {};

// InitLayout takes 600x400 as the base. processEvents lets the resize reach the layout before the
// geometries are read.
TEST_P(DynamicDialogSizes, ControlsFollowTheirPercentages)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    dialog.RegisterControls();
    dialog.show();
    dialog.resize(GetParam().size);
    QApplication::processEvents();

    const SizeCase& c = GetParam();
    EXPECT_EQ(dialog.size(), c.size);
    EXPECT_EQ(dialog.amplitude->geometry(), c.amplitude);
    EXPECT_EQ(dialog.phase->geometry(), c.phase);
    EXPECT_EQ(dialog.apply->geometry(), c.apply);
    EXPECT_EQ(dialog.marker->geometry(), c.marker);
    EXPECT_EQ(dialog.range->geometry(), c.range);
}

// At 603x403: amplitude's bottom moves 50 % of 3, truncated to 1, giving height 181. Phase's top
// moves 1 and its bottom 3, giving y 201 and height 182. Range moves 3 down to y 203, and marker
// moves 3 right to x 423.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DynamicDialogSizes,
    ::testing::Values(SizeCase{{600, 400},
                               {10, 10, 400, 180},
                               {10, 200, 400, 180},
                               {500, 360, 80, 24},
                               {420, 10, 170, 100},
                               {420, 200, 170, 100}},
                      // 100 pixels taller: amplitude bottom and phase top +50, phase bottom and buttons +100
                      SizeCase{{600, 500},
                               {10, 10, 400, 230},
                               {10, 250, 400, 230},
                               {500, 460, 80, 24},
                               {420, 10, 170, 100},
                               {420, 300, 170, 100}},
                      SizeCase{{700, 400},
                               {10, 10, 500, 180},
                               {10, 200, 500, 180},
                               {600, 360, 80, 24},
                               {520, 10, 170, 100},
                               {420, 200, 170, 100}},
                      // 3 pixels taller: the 50 % edges move by 1
                      SizeCase{{603, 403},
                               {10, 10, 403, 181},
                               {10, 201, 403, 182},
                               {503, 363, 80, 24},
                               {423, 10, 170, 100},
                               {420, 203, 170, 100}}));

// The size at InitLayout becomes the minimum, so the request for 300x200 leaves the window at
// 600x400.
TEST(DynamicDialog, CannotBeMadeSmallerThanItsInitialSize)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    EXPECT_EQ(dialog.minimumSize(), QSize(600, 400));
    EXPECT_EQ(dialog.GetMinSize(), QSize(600, 400));
    dialog.show();
    dialog.resize(300, 200);
    EXPECT_EQ(dialog.size(), QSize(600, 400));
}

// An axis without freedom is held at the initial size. A maximum of 0x0 means no limit, while
// 900x700 caps growth on both axes.
TEST(DynamicDialog, FreedomAndMaximumLimitTheTrackingSize)
{
    // QLAYOUTSIZE_MAX is what Qt's layouts give a window without a limit.
    struct {
        unsigned freedom;
        QSize max;
        QSize expectedMax;
        QSize afterGrowing;  // asked for 2000 x 1500
    } const cases[] = {
        {cdxCDynamicWnd::fdAll, {0, 0}, {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}, {2000, 1500}},
        {cdxCDynamicWnd::fdHoriz, {0, 0}, {QLAYOUTSIZE_MAX, 400}, {2000, 400}},
        {cdxCDynamicWnd::fdVert, {0, 0}, {600, QLAYOUTSIZE_MAX}, {600, 1500}},
        {cdxCDynamicWnd::fdNone, {0, 0}, {600, 400}, {600, 400}},
        {cdxCDynamicWnd::fdAll, {900, 700}, {900, 700}, {900, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "freedom " << c.freedom << ", maximum " << c.max.width() << "x" << c.max.height());
        cdxCDynamicDialog dialog(0, nullptr, c.freedom);
        dialog.resize(600, 400);
        ASSERT_TRUE(dialog.InitLayout());
        dialog.SetMaxSize(c.max);
        EXPECT_EQ(dialog.maximumSize(), c.expectedMax);
        dialog.show();
        dialog.resize(2000, 1500);
        QApplication::processEvents();
        EXPECT_EQ(dialog.size(), c.afterGrowing);
    }
}

TEST(DynamicDialog, SizeGripFollowsTheLowerRightCorner)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    QSizeGrip* grip = dialog.GetSizeIcon();
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(ControlId(grip), cdxCDynamicWnd::SizeIconId);
    // For a 600x400 window, QRect's bottomRight is (599,399), so the grip ends on the last pixel.
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(599, 399));
    dialog.show();
    dialog.resize(650, 480);
    QApplication::processEvents();
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(649, 479));

    dialog.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.isMaximized());
    EXPECT_FALSE(grip->isVisible());  // nothing to drag while maximised
    dialog.showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(grip->isVisible());

    // Without flSizeIcon no grip is created.
    cdxCDynamicDialog noGrip(0, nullptr, cdxCDynamicWnd::fdAll, cdxCDynamicWnd::flAntiFlicker);
    noGrip.resize(200, 100);
    ASSERT_TRUE(noGrip.InitLayout());
    EXPECT_EQ(noGrip.GetSizeIcon(), nullptr);
}

// While the window is minimised, Layout returns false and moves nothing. Restoring the window
// brings back the same size, so phase is where it was. Platforms that cannot minimise skip the
// test.
TEST(DynamicDialog, MinimisedWindowMovesNothing)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    dialog.RegisterControls();
    dialog.show();
    dialog.resize(700, 500);
    QApplication::processEvents();
    const QRect before = dialog.phase->geometry();

    dialog.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    if (!dialog.isMinimized())
        GTEST_SKIP() << "the platform does not minimise windows";
    EXPECT_FALSE(dialog.Layout());
    dialog.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(dialog.phase->geometry(), before);
}

// The counts go 1 for the grip after InitLayout, then 6 after the five registrations. Deleting
// marker takes its entry away on its own, and RemoveControl succeeds once and then reports false.
TEST(DynamicDialog, RegistrationRules)
{
    SweepLikeDialog dialog;
    // Before initialisation nothing registers.
    EXPECT_FALSE(dialog.AddControl(dialog.phase, cdxCDynamicWnd::mdResize, cdxCDynamicWnd::mdNone));
    EXPECT_FALSE(dialog.Layout());
    ASSERT_TRUE(dialog.InitLayout());
    EXPECT_EQ(dialog.ControlCount(), 1);  // the size grip
    EXPECT_FALSE(dialog.AddControl(nullptr, 0, 0, 100, 100));
    EXPECT_FALSE(dialog.AddControl(4711, 0, 0, 100, 100));  // no such control
    dialog.RegisterControls();
    EXPECT_EQ(dialog.ControlCount(), 6);

    // A destroyed control is forgotten.
    delete dialog.marker;
    EXPECT_EQ(dialog.ControlCount(), 5);
    EXPECT_TRUE(dialog.RemoveControl(dialog.range));
    EXPECT_FALSE(dialog.RemoveControl(dialog.range));
    EXPECT_EQ(dialog.ControlCount(), 4);
    dialog.show();
    dialog.resize(700, 500);
    QApplication::processEvents();
    // Range was removed, so a 100-pixel growth in height no longer moves it down.
    EXPECT_EQ(dialog.range->geometry(), QRect(420, 200, 170, 100));  // no longer moves

    // Only children of the window register: the layout moves children.
    auto* grandchild = new QWidget(dialog.phase);
    // A widget whose parent is phase is not a child of the dialog, so it is refused and the count
    // stays at 4.
    EXPECT_FALSE(dialog.AddControl(grandchild, 0, 0, 100, 100));
    EXPECT_EQ(dialog.ControlCount(), 4);

    // After DestroyLayout the window is no longer a layout window, the grip is gone and
    // registration fails as it did before InitLayout.
    dialog.DestroyLayout();
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(dialog.GetSizeIcon(), nullptr);
    EXPECT_FALSE(dialog.AddControl(dialog.phase, 0, 0, 100, 100));
}

TEST(DynamicDialog, WindowWithALayoutOfItsOwnIsRefused)
{
    // InitLayout refuses a window that already carries a QLayout.
    cdxCDynamicDialog dialog;
    new QVBoxLayout(&dialog);
    EXPECT_FALSE(dialog.InitLayout());
    EXPECT_FALSE(dialog.IsWindow());
}

// A control hidden while the window is resized is in its place when shown.
TEST(DynamicDialog, HiddenControlMovesToo)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    dialog.RegisterControls();
    dialog.show();
    // Apply still moves while hidden: 500+50 and 360+50 for a growth of 50 in each direction.
    dialog.apply->hide();
    dialog.resize(650, 450);
    QApplication::processEvents();
    dialog.apply->show();
    EXPECT_EQ(dialog.apply->geometry(), QRect(550, 410, 80, 24));
}

TEST(DynamicDialog, LateRegistrationRepositionsAtOnce)
{
    SweepLikeDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    dialog.show();
    // The window is 50x50 larger than its base when the controls are added.
    dialog.resize(650, 450);
    QApplication::processEvents();
    // The control's current rectangle counts as its initial one.
    ASSERT_TRUE(dialog.AddControl(dialog.apply, cdxCDynamicWnd::mdRepos, cdxCDynamicWnd::mdRepos));
    // Apply's current rectangle (500,360) is taken as its initial one, and the 50x50 change
    // already made is applied at once, giving (550,410).
    EXPECT_EQ(dialog.apply->geometry(), QRect(550, 410, 80, 24));
    // Without immediate repositioning it stays until the next layout.
    ASSERT_TRUE(dialog.AddControl(dialog.marker, cdxCDynamicWnd::mdRepos, cdxCDynamicWnd::mdNone, QSize(0, 0),
                                  false));
    EXPECT_EQ(dialog.marker->geometry(), QRect(420, 10, 170, 100));
    dialog.Layout();
    // With immediate repositioning turned off, marker stays until Layout, which then moves it 50
    // right.
    EXPECT_EQ(dialog.marker->geometry(), QRect(470, 10, 170, 100));
}

TEST(DynamicDialog, ModifyFlagsReturnsThePreviousFlags)
{
    cdxCDynamicDialog dialog(0, nullptr, cdxCDynamicWnd::fdAll, 3);
    // ModifyFlags(add, remove) returns the flags held before the call. 3 with 4 added gives 7, 7
    // without 2 gives 5, and 5 without 5 plus 2 gives 2.
    EXPECT_EQ(dialog.ModifyFlags(4, 0), 3u);
    EXPECT_EQ(dialog.GetFlags(), 7u);
    EXPECT_EQ(dialog.ModifyFlags(0, 2), 7u);
    EXPECT_EQ(dialog.GetFlags(), 5u);
    EXPECT_EQ(dialog.ModifyFlags(2, 5), 5u);
    EXPECT_EQ(dialog.GetFlags(), 2u);
}

// A window class with a static layout table.
class TableDialog : public cdxCDynamicDialog {
public:
    // Flags 0 means no size grip, so ControlCount after InitLayout counts only the table's
    // controls.
    TableDialog() : cdxCDynamicDialog(0, nullptr, fdAll, 0)
    {
        resize(300, 200);
        button = new QPushButton("OK", this);
        button->setGeometry(200, 160, 80, 24);
        SetControlId(button, 1);
        other = new QWidget(this);
        other->setGeometry(10, 10, 100, 100);
    }
    QPushButton* button;
    QWidget* other;

protected:
    // A row with id 4711 matches no control and is skipped. A row with id 0 registers every child
    // not yet registered, and the all-zero row ends the table. Control 1 and the other child make
    // 2.
    const LayoutEntry* LayoutTable() const override
    {
        static const LayoutEntry table[] = {
            {2, 1, mdRepos, mdRepos, 0, 0},  // two modes for control 1
            {1, 4711, 0, 0, 100, 100},       // missing control: skipped
            {1, 0, 0, 0, 100, 100},          // every other child
            {0, 0, 0, 0, 0, 0},
        };
        return table;
    }
};

TEST(DynamicDialog, StaticLayoutTableRegistersControls)
{
    TableDialog dialog;
    ASSERT_TRUE(dialog.InitLayout());
    EXPECT_EQ(dialog.ControlCount(), 2);
    dialog.show();
    dialog.resize(340, 220);
    QApplication::processEvents();
    // Growing by 40x20: the button moves by the whole change to (240,180), and the other child's
    // right and bottom edges move, giving 140x120.
    EXPECT_EQ(dialog.button->geometry(), QRect(240, 180, 80, 24));
    EXPECT_EQ(dialog.other->geometry(), QRect(10, 10, 140, 120));
}

TEST(DynamicDialog, AutoPositionNameFromTheDialogId)
{
    // AutoPosNameFor writes the id as eight hexadecimal digits (135 is 0x87). SectionFor puts the
    // fixed section prefix in front, and a dialog with id 0 has an empty name.
    EXPECT_EQ(cdxCDynamicDialog::AutoPosNameFor(135), "ID=0x00000087");
    cdxCDynamicDialog dialog(135);
    EXPECT_EQ(dialog.GetAutoPosName(), "ID=0x00000087");
    EXPECT_EQ(cdxCDynamicWndEx::SectionFor(dialog.GetAutoPosName()), "User Interface\\ID=0x00000087");
    cdxCDynamicDialog anonymous(0);
    EXPECT_TRUE(anonymous.GetAutoPosName().empty());
}

}  // namespace
