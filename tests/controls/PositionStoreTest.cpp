/*
 * Tests how a cdxCDynamicDialog with a numeric id stores its position in a settings store when it
 * is destroyed, and restores it when InitLayout runs. Each test builds a CSettingsStore on two ini
 * files in a temporary folder, plus a CRegistry over that same store. The dialogs get the store
 * too, so WritePositionRecord and ReadPositionRecord through the registry see exactly what a
 * dialog wrote. A record holds a valid flag, four edges, visibility and state, kept under a
 * section named after the dialog id. Geometry checks come after InitLayout, because that is where
 * restoring happens.
 */
#include "cdxCDynamicDialog.h"

#include "CRegistry.h"
#include "CSettingsStore.h"
#include "PositionRecord.h"
#include "StoreValueNames.h"
#include "TempFolder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The section name carries dialog id 135 written as eight hex digits (0x87), which is the id
// SmallDialog passes.
const std::string kSection = "User Interface\\ID=0x00000087";
const char* const kCompany = "Zelvorix";
const char* const kApplication = "tests_controls";

class SmallDialog : public cdxCDynamicDialog {
public:
    explicit SmallDialog(std::shared_ptr<CSettingsStore> store)
        : cdxCDynamicDialog(135, nullptr, fdAll, flDefault, std::move(store))
    {
        // The tests treat this 400x300 size as the minimum size and as the base for the first-use
        // enlargement.
        resize(400, 300);
    }
};

// Every test gets empty user and machine stores of its own, handed to the
// dialogs.
class PositionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    // The brace list follows PositionRecord's order: valid, left, right, top, bottom, visibility,
    // state.
    void WriteRecord(int valid, int left, int right, int top, int bottom, int visibility, int state)
    {
        ASSERT_TRUE(
            WritePositionRecord(registry, kSection, {valid, left, right, top, bottom, visibility, state}));
    }

    // Shows a dialog at `geometry`, hidden again if `hide` as exec() leaves it,
    // and destroys it: its destruction stores the position.
    void StoreFrom(const QRect& geometry, bool hide = false)
    {
        // The dialog lives only until the end of this function, so its destruction writes the
        // record once StoreFrom returns.
        SmallDialog dialog(store);
        ASSERT_TRUE(dialog.InitLayout());
        dialog.show();
        dialog.setGeometry(geometry);
        // Processing events lets the show and the new geometry take effect before the dialog is
        // hidden or destroyed.
        QApplication::processEvents();
        if (hide)
            dialog.hide();
    }

    // The value names of the section in the order the store file lists them.
    std::vector<std::string> NamesInFile() { return ValueNamesInUserStore(*store, kSection); }

    TempFolder folder{"tarvik-position"};
    // Members are initialised in declaration order, so the folder exists before the store takes
    // its two file paths, and the store exists before the registry wraps it.
    std::shared_ptr<CSettingsStore> store = std::make_shared<CSettingsStore>(
        kCompany, kApplication, CSettingsStore::Paths{folder / "user.ini", folder / "machine.ini"});
    CRegistry registry{store};
};

TEST_F(PositionStoreTest, StoreWritesTheRecordInOrderBracketedByValid)
{
    ASSERT_NO_FATAL_FAILURE(StoreFrom({100, 120, 500, 360}));
    EXPECT_EQ(NamesInFile(),
              (std::vector<std::string>{"(valid)", "Left", "Right", "Top", "Bottom", "Visibility", "State"}));
    // Edges are stored as right = left + width and bottom = top + height. So {100,120,500,360}
    // gives right 600 and bottom 480. Visibility is 1 for a shown dialog and state is -1 because
    // it is not maximised.
    EXPECT_EQ(ReadPositionRecord(registry, kSection), (PositionRecord{1, 100, 600, 120, 480, 1, -1}));
    // Only the store handed in holds the record.
    EXPECT_FALSE(CRegistry(kCompany, kApplication).ValueExists(kSection, "(valid)"));
}

TEST_F(PositionStoreTest, ClosedDialogStoresItsLastPlaceAsHidden)
{
    ASSERT_NO_FATAL_FAILURE(StoreFrom({50, 60, 420, 310}, true));
    // Hiding changes only the visibility to 0. The edges are still kept: 50+420 = 470 and 60+310 =
    // 370.
    EXPECT_EQ(ReadPositionRecord(registry, kSection), (PositionRecord{1, 50, 470, 60, 370, 0, -1}));
}

TEST_F(PositionStoreTest, NextRunOpensAtTheStoredRectangle)
{
    ASSERT_NO_FATAL_FAILURE(StoreFrom({100, 120, 500, 360}));
    SmallDialog again(store);
    ASSERT_TRUE(again.InitLayout());
    EXPECT_EQ(again.geometry(), QRect(100, 120, 500, 360));
    EXPECT_FALSE(again.isMaximized());
}

TEST_F(PositionStoreTest, RestoreTable)
{
    struct Case {
        const char* what;
        int valid, left, right, top, bottom, state;
        // Rows whose record should be rejected leave this as a default, invalid QRect.
        QRect expected;  // invalid: check centring instead
        bool maximised;
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Case cases[] = {
        {"plain", 1, 30, 470, 40, 380, -1, {30, 40, 440, 340}, false},
        {"reversed edges are swapped", 1, 470, 30, 380, 40, -1, {30, 40, 440, 340}, false},
        {"maximised", 1, 30, 470, 40, 380, 1, {30, 40, 440, 340}, true},
        {"not marked valid", 0, 30, 470, 40, 380, -1, {}, false},
        {"off every screen", 1, screen.right() + 5000, screen.right() + 5440, 40, 380, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Visibility is written as 0 for every row, so only the valid flag, the edges and the
        // state vary.
        WriteRecord(c.valid, c.left, c.right, c.top, c.bottom, 0, c.state);
        SmallDialog dialog(store);
        ASSERT_TRUE(dialog.InitLayout());
        EXPECT_EQ(bool(dialog.windowState() & Qt::WindowMaximized), c.maximised);
        if (c.expected.isValid()) {
            EXPECT_EQ(dialog.geometry(), c.expected);
        } else {
            // Centred on the screen and inside it.
            EXPECT_TRUE(screen.intersects(dialog.geometry()));
            // A tolerance of 2 pixels allows for rounding when an odd width is halved.
            EXPECT_NEAR(dialog.geometry().center().x(), screen.center().x(), 2);
        }
        dialog.DisableLayout();
        // Without this, destroying the dialog at the end of the loop body would write its restored
        // position over the record.
        dialog.ActivateAutoPos("");  // keep the record for the next case
    }
}

TEST_F(PositionStoreTest, FirstUseOpensCentredAndTenPercentLarger)
{
    SmallDialog dialog(store);
    ASSERT_TRUE(dialog.InitLayout());
    // With no record, the dialog opens 10% larger than designed, so 400x300 becomes 440x330, while
    // its minimum size stays at 400x300.
    EXPECT_EQ(dialog.size(), QSize(440, 330));
    EXPECT_EQ(dialog.GetMinSize(), QSize(400, 300));
    dialog.ActivateAutoPos("");
}

TEST_F(PositionStoreTest, OffScreenRecordKeepsItsSize)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // This record is 500 wide (-9000 to -8500) and 400 high (-9000 to -8600). It lies off screen,
    // so only its position is replaced and its size survives.
    WriteRecord(1, -9000, -8500, -9000, -8600, 0, -1);
    SmallDialog dialog(store);
    ASSERT_TRUE(dialog.InitLayout());
    EXPECT_EQ(dialog.size(), QSize(500, 400));
    EXPECT_TRUE(screen.intersects(dialog.geometry()));
    dialog.ActivateAutoPos("");
}

TEST_F(PositionStoreTest, MaximisedDialogReopensMaximisedAtItsNormalRectangle)
{
    {
        SmallDialog dialog(store);
        ASSERT_TRUE(dialog.InitLayout());
        dialog.setGeometry(60, 70, 450, 320);
        dialog.showMaximized();
        QApplication::processEvents();
        // GTEST_SKIP returns from the test body, so the checks below run only where maximising
        // really took place.
        if (!dialog.isMaximized())
            GTEST_SKIP() << "the platform does not maximise windows";
    }
    // State 1 marks the dialog as maximised. The edges are the normal rectangle set before
    // maximising: 60+450 = 510 and 70+320 = 390.
    EXPECT_EQ(ReadPositionRecord(registry, kSection), (PositionRecord{1, 60, 510, 70, 390, 1, 1}));

    SmallDialog again(store);
    ASSERT_TRUE(again.InitLayout());
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.show();
    QApplication::processEvents();
    // normalGeometry is the rectangle the window goes back to when it is no longer maximised, and
    // that is what the record restores.
    EXPECT_EQ(again.normalGeometry(), QRect(60, 70, 450, 320));
    again.ActivateAutoPos("");
}

TEST_F(PositionStoreTest, WithoutNameOrStoreNothingIsStored)
{
    {
        // Id 0 gives the dialog no section name, so even with a store it has nothing to write.
        cdxCDynamicDialog dialog(0, nullptr, cdxCDynamicWnd::fdAll, cdxCDynamicWnd::flDefault, store);
        dialog.resize(200, 100);
        ASSERT_TRUE(dialog.InitLayout());
        EXPECT_FALSE(dialog.StoreWindowPosition());
    }
    EXPECT_TRUE(NamesInFile().empty());
    {
        // Built with only an id and no store, the dialog has nowhere to write.
        cdxCDynamicDialog dialog(135);
        dialog.resize(200, 100);
        ASSERT_TRUE(dialog.InitLayout());
        EXPECT_EQ(dialog.size(), QSize(200, 100));  // not enlarged as at a first use
        EXPECT_FALSE(dialog.StoreWindowPosition());
    }
    EXPECT_FALSE(CRegistry(kCompany, kApplication).ValueExists(kSection, "(valid)"));
}

}  // namespace
