#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeGrip>

#include <cstdint>

class CPercentLayout;
class QWidget;

// What one layout pass works from: made for each pass and dropped after it.
struct cdxCDynamicLayoutInfo {
    QSize current;  // client size now
    QSize initial;  // client size at InitLayout
    QSize change;   // current - initial
    int controls = 0;

    bool IsInitial() const { return change.isNull(); }
};

// Keeps a resizable window's controls in place relative to its edges: each
// registered control remembers its rectangle at the initial client size and
// four percentages of the size change that its edges follow. Limits the
// window to at least its initial client size and shows a size grip. The
// work is done by a CPercentLayout installed on the window.
class cdxCDynamicWnd {
public:
    enum Freedom : unsigned {
        fdNone = 0,
        fdHoriz = 1,
        fdVert = 2,
        fdAll = 3
    };
    enum Flags : unsigned {
        flSizeIcon = 1,     // create the size grip
        flAntiFlicker = 2,  // reduce flicker while sizing (Qt paints double-buffered)
        flSWPCopyBits = 4,  // let moved controls keep their contents (Qt does)
        flDefault = flSizeIcon | flAntiFlicker,
    };
    // Per-axis modes standing for (first edge, second edge) percentages.
    enum LayoutMode {
        mdNone = 0,
        mdResize = 1,
        mdRepos = 2,
        mdRelative = 3
    };

    static constexpr int SizeIconId = 0xEA20;

    // One registered control: its rectangle at the initial size, in the
    // parent's client coordinates, and the percentages of its edges.
    struct Position {
        QRect rect;
        std::int8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        QSize minSize{0, 0};

        // The control's rectangle for a client-size change of `change`.
        QRect Moved(const QSize& change) const;
    };

    // Static layout table entry: kind 1 = four percentages, kind 2 = two
    // modes (in b1, b2); id 0 = every child not yet registered; kind 0 ends.
    struct LayoutEntry {
        int kind;
        int id;
        std::int8_t b1, b2, b3, b4;
    };

    static void ModeToPercent(LayoutMode mode, std::int8_t& first, std::int8_t& second);

    explicit cdxCDynamicWnd(unsigned freedom = fdAll, unsigned flags = flDefault);
    // A window that outlives this object keeps the layout (it needs nothing here).
    virtual ~cdxCDynamicWnd() = default;
    cdxCDynamicWnd(const cdxCDynamicWnd&) = delete;
    cdxCDynamicWnd& operator=(const cdxCDynamicWnd&) = delete;

    // flags = (flags without remove) with add; returns the previous flags.
    unsigned ModifyFlags(unsigned add, unsigned remove);
    unsigned GetFlags() const { return m_flags; }

    // Starts managing `window` (which has no layout of its own yet) whose
    // client size is now `initialClientSize`. Registers the static table,
    // creates the size grip, restores the stored position, lays out.
    bool InitLayout(QWidget* window, const QSize& initialClientSize);

    // Register a child of the window with its current rectangle. False
    // before InitLayout, after DestroyLayout, or when the control is
    // missing or not a child of the window.
    bool AddControl(QWidget* control, LayoutMode horizontal, LayoutMode vertical,
                    const QSize& minSize = QSize(0, 0), bool reposNow = true);
    bool AddControl(QWidget* control, std::int8_t x1, std::int8_t y1, std::int8_t x2, std::int8_t y2,
                    const QSize& minSize = QSize(0, 0), bool reposNow = true);
    bool AddControl(int id, LayoutMode horizontal, LayoutMode vertical, const QSize& minSize = QSize(0, 0),
                    bool reposNow = true);
    bool AddControl(int id, std::int8_t x1, std::int8_t y1, std::int8_t x2, std::int8_t y2,
                    const QSize& minSize = QSize(0, 0), bool reposNow = true);
    // Forgets a control (the layout does so itself when it is destroyed).
    bool RemoveControl(QWidget* control);
    int ControlCount() const;

    // Moves every registered control for the current client size.
    bool Layout();

    // At destruction: stores the position (when persistence is on), stops
    // the layout, forgets the window and controls, deletes the size grip.
    void DestroyLayout();

    bool IsWindow() const { return m_window != nullptr; }
    QWidget* GetWindow() const { return m_window; }
    QSizeGrip* GetSizeIcon() const { return m_sizeIcon; }

    QSize GetInitialSize() const;
    // The initial size: the window cannot be made smaller.
    QSize GetMinSize() const { return GetInitialSize(); }
    // 0 = no limit.
    void SetMaxSize(const QSize& size);

    // Stops following the window's size changes.
    void DisableLayout();

    // Window position persistence (cdxCDynamicWndEx); restore flag bits:
    static constexpr unsigned rflState = 1;
    static constexpr unsigned rflVisibility = 2;
    virtual bool StoreWindowPosition() { return false; }
    virtual bool RestoreWindowPosition(unsigned /*flags*/) { return false; }

protected:
    virtual const LayoutEntry* LayoutTable() const { return nullptr; }

private:
    void RegisterTable();

    // Guarded: the window, and with it the layout and the grip, may go first.
    QPointer<QWidget> m_window;
    QPointer<CPercentLayout> m_layout;
    QPointer<QSizeGrip> m_sizeIcon;
    unsigned m_freedom;
    unsigned m_flags;
};
