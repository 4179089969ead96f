/*
 * Checks how the sweep dialog lays out and remembers its window. Controls move and grow by fixed
 * percentages of any change in size. Position, size and window state are written to the dialog's
 * own section of the fixture's store on close and read back on Open. SetUp builds the model before
 * each test, so each test only calls Open. Tests that write a position record before Open check
 * what the dialog does with unusable, maximised or minimised records.
 */
#include "PositionRecord.h"
#include "StoreValueNames.h"
#include "SweepDlgFixture.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Reads and writes in these tests use this exact section name, so it must match the one the dialog
// stores under.
const std::string kSection = "User Interface\\ID=0x00000087";

}  // namespace

class SweepLayout : public SweepDlgFixture {
protected:
    void SetUp() override
    {
        SweepDlgFixture::SetUp();
        MakeModel();
    }

    // The value names of the dialog's section in the order the store file lists them.
    std::vector<std::string> NamesInFile() const { return ValueNamesInUserStore(*store, kSection); }

    void ResizeTo(const QSize& size)
    {
        dialog->resize(size);
        // Processing events lets the resize reach the layout before any geometry is read.
        QCoreApplication::processEvents();
    }
};

TEST_F(SweepLayout, ControlsFollowTheirShareOfTheSizeChange)
{
    Open();
    dialog->show();
    const QSize initial = dialog->GetInitialSize();
    EXPECT_EQ(initial, QSize(980, 500));
    EXPECT_EQ(dialog->minimumSize(), initial);  // never smaller than at creation
    ResizeTo(initial);

    struct Control {
        QWidget* widget;
        int x1, y1, x2, y2;
        QRect at;  // at the initial size
    };
    // x1 and y1 give the percentage of the width and height change that moves the top-left corner,
    // and x2 and y2 that of the bottom-right corner. The amplitude chart (0, 0, 100, 50) keeps its
    // corner and grows by the full width and half the height, while the phase chart below moves
    // down by that half.
    std::vector<Control> controls = {
        {&dialog->AmplitudeChart(), 0, 0, 100, 50, {}},   {&dialog->PhaseChart(), 0, 50, 100, 100, {}},
        {Find("IDC_AUTOSEARCH"), 100, 100, 100, 100, {}}, {Find("IDC_APPLY"), 100, 100, 100, 100, {}},
        {Find("IDCANCEL"), 100, 100, 100, 100, {}},       {Find("IDC_GROUP_MARKER"), 100, 0, 100, 0, {}},
        {Find("IDC_MARKERPHASE"), 100, 0, 100, 0, {}},    {Find("IDC_USEASCENTER"), 100, 0, 100, 0, {}},
        {Find("IDC_GROUP_RANGE"), 0, 100, 0, 100, {}},    {Find("IDC_STATIC_START"), 0, 100, 0, 100, {}},
        {Find("IDC_SPAN"), 0, 100, 0, 100, {}},           {Find("IDC_STEPTIME"), 0, 100, 0, 100, {}},
    };
    for (Control& c : controls) {
        ASSERT_NE(c.widget, nullptr);
        c.at = c.widget->geometry();
    }

    const QSize changes[] = {{0, 100}, {3, 3}, {1, 1}, {200, 150}, {523, 0}, {0, 0}};
    for (const QSize& change : changes) {
        SCOPED_TRACE(testing::Message() << change.width() << "x" << change.height());
        ResizeTo(initial + change);
        for (const Control& c : controls) {
            SCOPED_TRACE(c.widget->objectName().toStdString());
            const int dx = change.width();
            const int dy = change.height();
            // Integer division truncates: a 3-pixel change at 50 percent moves a corner by 3 * 50
            // / 100 = 1 pixel; the final 0x0 change returns to the initial size.
            const QRect expected(QPoint(c.at.left() + c.x1 * dx / 100, c.at.top() + c.y1 * dy / 100),
                                 QPoint(c.at.right() + c.x2 * dx / 100, c.at.bottom() + c.y2 * dy / 100));
            EXPECT_EQ(c.widget->geometry(), expected);
        }
    }
}

TEST_F(SweepLayout, PositionIsStoredInOrderAndRestored)
{
    Open();
    dialog->setGeometry(120, 90, 1000, 500);
    dialog->show();
    QCoreApplication::processEvents();
    // The gap between the Close button's bottom-right corner and the dialog's size, compared again
    // after the restore.
    const QPoint closeMargin =
        QPoint(dialog->width(), dialog->height()) - Find("IDCANCEL")->geometry().bottomRight();
    dialog->reject();
    dialog.reset();

    EXPECT_EQ(NamesInFile(),
              (std::vector<std::string>{"(valid)", "Left", "Right", "Top", "Bottom", "Visibility", "State"}));
    // Right and bottom are stored as left plus width and top plus height: 120 + 1000 = 1120 and 90
    // + 500 = 590.
    CRegistry registry = Registry();
    // Closed, so stored as hidden.
    EXPECT_EQ(ReadPositionRecord(registry, kSection), (PositionRecord{1, 120, 1120, 90, 590, 0, -1}));
    // The dialog keeps its place in the store handed to it, nowhere else.
    EXPECT_FALSE(CRegistry().ValueExists(kSection, "(valid)"));

    Open();
    EXPECT_EQ(dialog->geometry(), QRect(120, 90, 1000, 500));
    // The restored size lays the controls out at once: "Cl&ose" keeps its
    // distance from the corner.
    const QRect close = Find("IDCANCEL")->geometry();
    EXPECT_EQ(QPoint(dialog->width(), dialog->height()) - close.bottomRight(), closeMargin);
}

TEST_F(SweepLayout, StoredPositionsThatCannotBeUsedAreNotRestored)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        int valid, left, top;
    };
    const Case cases[] = {
        {"off every screen", 1, screen.right() + 5000, screen.bottom() + 5000},
        {"half-written record", 0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistry registry = Registry();
        // Right and bottom again follow from a 1000 x 500 window placed at the case's left and
        // top.
        PositionRecord record{c.valid, c.left, c.left + 1000, c.top, c.top + 500};
        record.state = -1;
        ASSERT_TRUE(WritePositionRecord(registry, kSection, record));
        Open();
        // Instead of the stored place, the dialog opens somewhere on the primary screen.
        EXPECT_TRUE(screen.intersects(dialog->geometry()));
        EXPECT_NE(dialog->pos(), QPoint(c.left, c.top));
        dialog.reset();
        // Removing the stores lets the next case start without a record.
        RemoveStores();
    }
}

TEST_F(SweepLayout, MaximisedStateIsRestoredWithTheNormalRectangle)
{
    Open();
    dialog->setGeometry(60, 70, 1000, 520);
    dialog->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->isMaximized());
    dialog->reject();
    dialog.reset();
    // The default of -5 tells a missing value apart from a stored state; a maximised close stores
    // 1.
    EXPECT_EQ(Registry().GetInt(kSection, "State", -5), 1);

    Open();
    EXPECT_TRUE(dialog->windowState() & Qt::WindowMaximized);
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isMaximized());
    dialog->showNormal();
    QCoreApplication::processEvents();
    // Leaving the maximised state returns the dialog to the normal rectangle it was closed with.
    EXPECT_EQ(dialog->geometry(), QRect(60, 70, 1000, 520));
}

// Closed while minimised, the modal dialog opens again as a window, not as
// an icon nobody sees.
TEST_F(SweepLayout, DialogStoredMinimisedReopensVisible)
{
    CRegistry registry = Registry();
    // A valid record at 50, 60 with a size of 1000 x 500, which the dialog is expected to reuse as
    // a visible window.
    ASSERT_TRUE(WritePositionRecord(registry, kSection, {1, 50, 1050, 60, 560, 1, 0}));
    Open();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry(), QRect(50, 60, 1000, 500));
}
