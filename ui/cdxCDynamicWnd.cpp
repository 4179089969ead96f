/*
 * Registers a window's child widgets with a CPercentLayout, each with its rectangle at the initial
 * client size and four edge percentages, and works out where a control goes for a given size
 * change. InitLayout must be called first: it installs the layout, registers the LayoutTable()
 * entries, adds the optional size grip, restores the stored position through the virtual hook,
 * then lays out. The AddControl overloads turn modes into percentages, or ids into child widgets,
 * before reaching the overload that adds to the layout. DestroyLayout stores the position and
 * deletes the layout and the grip.
 */
#include "cdxCDynamicWnd.h"

#include "CPercentLayout.h"
#include "ControlId.h"

#include <QWidget>

// Example: with rect x=10 and width 100, x1=0, x2=100 and a width change of +50, left stays 10 and
// right becomes 160. A negative change truncates toward zero, so a change of -35 at 50% gives -17.
QRect cdxCDynamicWnd::Position::Moved(const QSize& change) const
{
    // Integer arithmetic, division truncated toward zero; right and bottom
    // exclusive.
    int left = rect.x() + x1 * change.width() / 100;
    int right = rect.x() + rect.width() + x2 * change.width() / 100;
    int top = rect.y() + y1 * change.height() / 100;
    int bottom = rect.y() + rect.height() + y2 * change.height() / 100;
    // Too small for its minimum size: out of sight.
    if (left + minSize.width() >= right) {
        right = -10;
        left = right - minSize.width();
    }
    if (top + minSize.height() >= bottom) {
        bottom = -10;
        top = bottom - minSize.height();
    }
    return QRect(left, top, right - left, bottom - top);
}

void cdxCDynamicWnd::ModeToPercent(LayoutMode mode, std::int8_t& first, std::int8_t& second)
{
    // mdNone, mdResize, mdRepos, mdRelative
    static constexpr std::int8_t kPercent[][2] = {{0, 0}, {0, 100}, {100, 100}, {50, 50}};
    // An out-of-range mode falls back to mdNone (0,0), so the control keeps its initial rectangle.
    // mdRelative (50,50) moves the control by half the change without resizing it.
    const auto& percent = kPercent[mode >= mdNone && mode <= mdRelative ? mode : mdNone];
    first = percent[0];
    second = percent[1];
}

cdxCDynamicWnd::cdxCDynamicWnd(unsigned freedom, unsigned flags) : m_freedom(freedom), m_flags(flags) {}

unsigned cdxCDynamicWnd::ModifyFlags(unsigned add, unsigned remove)
{
    const unsigned previous = m_flags;
    // The remove bits are cleared before the add bits are set, so a bit named in both ends up set.
    m_flags = (m_flags & ~remove) | add;
    return previous;
}

bool cdxCDynamicWnd::InitLayout(QWidget* window, const QSize& initialClientSize)
{
    // Refuses a null window, a second call while a window is managed, and a window that already
    // owns a Qt layout.
    if (!window || m_window || window->layout())
        return false;
    m_window = window;
    m_layout = new CPercentLayout(window, initialClientSize, m_freedom);

    // The table is registered before the grip is created, so an id-0 entry meant for every child
    // does not catch the grip.
    RegisterTable();

    if (m_flags & flSizeIcon) {
        // QSizeGrip hides itself while the window is maximised or full screen.
        m_sizeIcon = new QSizeGrip(window);
        SetControlId(m_sizeIcon, SizeIconId);
        const QSize grip = m_sizeIcon->sizeHint();
        // The grip starts in the bottom-right corner of the initial client area. With all four
        // percentages at 100 it moves by the full change and keeps its size.
        m_sizeIcon->setGeometry(initialClientSize.width() - grip.width(),
                                initialClientSize.height() - grip.height(), grip.width(), grip.height());
        AddControl(m_sizeIcon, 100, 100, 100, 100, QSize(0, 0), false);
        m_sizeIcon->show();
    }

    m_layout->activate();  // the size limits, before the window is shown

    // Restoring may resize the window, so the layout pass below has to come after it.
    RestoreWindowPosition(rflState | rflVisibility);

    if (ControlCount() > 0)
        Layout();
    return true;
}

void cdxCDynamicWnd::RegisterTable()
{
    const LayoutEntry* entry = LayoutTable();
    if (!entry)
        return;
    // The table ends at kind 0; any kind other than 1 or 2 is skipped.
    for (; entry->kind != 0; ++entry) {
        std::int8_t x1 = entry->b1, y1 = entry->b2, x2 = entry->b3, y2 = entry->b4;
        // For kind 2, b1 is the horizontal mode and b2 the vertical one; b3 and b4 are ignored
        // because both percentage pairs are overwritten.
        if (entry->kind == 2) {
            ModeToPercent(static_cast<LayoutMode>(entry->b1), x1, x2);
            ModeToPercent(static_cast<LayoutMode>(entry->b2), y1, y2);
        } else if (entry->kind != 1) {
            continue;
        }
        if (entry->id != 0) {
            // If FindControl yields no usable child, AddControl returns false and the entry is
            // dropped without notice.
            AddControl(FindControl(m_window, entry->id), x1, y1, x2, y2, QSize(0, 0), false);
            continue;
        }
        // Only direct children that are not registered yet are added, so earlier table entries
        // take precedence over an id-0 entry.
        const auto children = m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            if (m_layout->indexOf(child) < 0)
                AddControl(child, x1, y1, x2, y2, QSize(0, 0), false);
        }
    }
}

bool cdxCDynamicWnd::AddControl(QWidget* control, LayoutMode horizontal, LayoutMode vertical,
                                const QSize& minSize, bool reposNow)
{
    std::int8_t x1, x2, y1, y2;
    ModeToPercent(horizontal, x1, x2);
    ModeToPercent(vertical, y1, y2);
    return AddControl(control, x1, y1, x2, y2, minSize, reposNow);
}

bool cdxCDynamicWnd::AddControl(QWidget* control, std::int8_t x1, std::int8_t y1, std::int8_t x2,
                                std::int8_t y2, const QSize& minSize, bool reposNow)
{
    // Only direct children of the managed window are accepted.
    if (!m_layout || !control || control->parentWidget() != m_window)
        return false;
    // The control's current geometry is recorded as its rectangle at the initial size.
    const Position position{control->geometry(), x1, y1, x2, y2, minSize};
    m_layout->Add(control, position);

    // At the initial size the control is where it belongs already.
    const QSize change = m_window->size() - m_layout->InitialSize();
    // Skipped while the window is minimised, because its size then is not a real client size.
    if (reposNow && !change.isNull() && !m_window->isMinimized())
        control->setGeometry(position.Moved(change));
    return true;
}

bool cdxCDynamicWnd::AddControl(int id, LayoutMode horizontal, LayoutMode vertical, const QSize& minSize,
                                bool reposNow)
{
    return m_window && AddControl(FindControl(m_window, id), horizontal, vertical, minSize, reposNow);
}

bool cdxCDynamicWnd::AddControl(int id, std::int8_t x1, std::int8_t y1, std::int8_t x2, std::int8_t y2,
                                const QSize& minSize, bool reposNow)
{
    return m_window && AddControl(FindControl(m_window, id), x1, y1, x2, y2, minSize, reposNow);
}

bool cdxCDynamicWnd::RemoveControl(QWidget* control)
{
    // Returns false for a control that the layout does not hold.
    if (!m_layout || !control || m_layout->indexOf(control) < 0)
        return false;
    m_layout->removeWidget(control);
    return true;
}

int cdxCDynamicWnd::ControlCount() const
{
    // Returns 0 before InitLayout and once the layout object has been deleted, since the QPointer
    // is then null.
    return m_layout ? m_layout->count() : 0;
}

bool cdxCDynamicWnd::Layout()
{
    // Nothing is done while minimised. Otherwise the layout receives the whole client rectangle.
    if (!m_layout || m_window->isMinimized())
        return false;
    m_layout->setGeometry(m_window->rect());
    return true;
}

QSize cdxCDynamicWnd::GetInitialSize() const
{
    return m_layout ? m_layout->InitialSize() : QSize();
}

void cdxCDynamicWnd::SetMaxSize(const QSize& size)
{
    if (m_layout)
        m_layout->SetMaxSize(size);
}

void cdxCDynamicWnd::DisableLayout()
{
    if (m_layout)
        m_layout->setEnabled(false);  // Qt's layout then ignores resizes
}

void cdxCDynamicWnd::DestroyLayout()
{
    if (!m_window)
        return;
    // The position is stored while the window is still set. Clearing m_window afterwards makes a
    // repeated call return early and makes IsWindow() false.
    StoreWindowPosition();
    delete m_layout;
    delete m_sizeIcon;
    m_window = nullptr;
}
