#include "cdxCDynamicWnd.h"

#include "ControlId.h"
#include "cdxCSizeIconCtrl.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>

// Follows the managed window's resizes and the destruction of the window and
// of registered controls on the window's behalf.
class cdxCDynamicWnd::Watcher : public QObject {
public:
    explicit Watcher(cdxCDynamicWnd& owner) : m_owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner.m_window &&
            (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
            m_owner.OnWindowResized();
        return false;
    }

private:
    cdxCDynamicWnd& m_owner;
};

cdxCDynamicWnd::Position cdxCDynamicWnd::Position::FromQRect(const QRect& rect)
{
    Position p;
    p.left = rect.x();
    p.top = rect.y();
    p.right = rect.x() + rect.width();
    p.bottom = rect.y() + rect.height();
    return p;
}

cdxCDynamicWnd::Position cdxCDynamicWnd::Position::Moved(const QSize& change) const
{
    Position p = *this;
    const int dx = change.width();
    const int dy = change.height();
    // Integer arithmetic, division truncated toward zero.
    p.left = left + x1 * dx / 100;
    p.right = right + x2 * dx / 100;
    p.top = top + y1 * dy / 100;
    p.bottom = bottom + y2 * dy / 100;
    if (p.left + minSize.width() >= p.right) {
        p.right = -10;
        p.left = p.right - minSize.width();
    }
    if (p.top + minSize.height() >= p.bottom) {
        p.bottom = -10;
        p.top = p.bottom - minSize.height();
    }
    return p;
}

void cdxCDynamicWnd::ModeToPercent(LayoutMode mode, std::int8_t& first, std::int8_t& second)
{
    switch (mode) {
    case mdResize:
        first = 0;
        second = 100;
        break;
    case mdRepos:
        first = 100;
        second = 100;
        break;
    case mdRelative:
        first = 50;
        second = 50;
        break;
    default:
        first = 0;
        second = 0;
        break;
    }
}

cdxCDynamicWnd::cdxCDynamicWnd(unsigned freedom, unsigned flags)
    : m_freedom(freedom), m_flags(flags), m_watcher(std::make_unique<Watcher>(*this))
{}

cdxCDynamicWnd::~cdxCDynamicWnd()
{
    m_disableCount = 1;
    if (m_window)
        m_window->removeEventFilter(m_watcher.get());
    m_watcher.reset();  // drops the destroyed() connections before the map goes
}

unsigned cdxCDynamicWnd::ModifyFlags(unsigned add, unsigned remove)
{
    const unsigned previous = m_flags;
    m_flags = (m_flags & ~remove) | add;
    return previous;
}

bool cdxCDynamicWnd::InitLayout(QWidget* window)
{
    return window && InitLayout(window, window->size());
}

bool cdxCDynamicWnd::InitLayout(QWidget* window, const QSize& initialClientSize)
{
    if (!window || m_window)
        return false;
    m_window = window;
    m_initialSize = initialClientSize;
    m_minSize = initialClientSize;
    m_disableCount = 0;
    m_controls.clear();
    QObject::connect(window, &QObject::destroyed, m_watcher.get(), [this] {
        // The window went first: nothing left to manage.
        m_window = nullptr;
        m_sizeIcon = nullptr;
        m_controls.clear();
    });
    window->installEventFilter(m_watcher.get());

    RegisterTable();

    if (m_flags & flSizeIcon) {
        m_sizeIcon = new cdxCSizeIconCtrl(window);
        SetControlId(m_sizeIcon, SizeIconId);
        const QSize grip = m_sizeIcon->sizeHint();
        m_sizeIcon->setGeometry(m_initialSize.width() - grip.width(), m_initialSize.height() - grip.height(),
                                grip.width(), grip.height());
        Register(m_sizeIcon, 100, 100, 100, 100, QSize(0, 0), false);
        m_sizeIcon->show();
    }

    ApplySizeLimits();

    RestoreWindowPosition(rflState | rflVisibility);

    if (!m_controls.empty())
        Layout();
    return true;
}

void cdxCDynamicWnd::RegisterTable()
{
    const LayoutEntry* entry = LayoutTable();
    if (!entry)
        return;
    for (; entry->kind != 0; ++entry) {
        std::int8_t x1 = entry->b1, y1 = entry->b2, x2 = entry->b3, y2 = entry->b4;
        if (entry->kind == 2) {
            ModeToPercent(static_cast<LayoutMode>(entry->b1), x1, x2);
            ModeToPercent(static_cast<LayoutMode>(entry->b2), y1, y2);
        } else if (entry->kind != 1) {
            continue;
        }
        if (entry->id != 0) {
            if (QWidget* control = FindControl(m_window, entry->id))
                Register(control, x1, y1, x2, y2, QSize(0, 0), false);
            continue;
        }
        const auto children = m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            if (!HasControl(child))
                Register(child, x1, y1, x2, y2, QSize(0, 0), false);
        }
    }
}

void cdxCDynamicWnd::ApplySizeLimits()
{
    if (!m_window)
        return;
    const int unlimited = QWIDGETSIZE_MAX;
    m_window->setMinimumSize(m_minSize);
    int maxWidth = m_minSize.width();
    int maxHeight = m_minSize.height();
    if (m_freedom & fdHoriz)
        maxWidth = m_maxSize.width() > 0 ? m_maxSize.width() : unlimited;
    if (m_freedom & fdVert)
        maxHeight = m_maxSize.height() > 0 ? m_maxSize.height() : unlimited;
    m_window->setMaximumSize(std::max(maxWidth, m_minSize.width()), std::max(maxHeight, m_minSize.height()));
}

void cdxCDynamicWnd::SetMinSize(const QSize& size)
{
    m_minSize = size;
    ApplySizeLimits();
}

void cdxCDynamicWnd::SetMaxSize(const QSize& size)
{
    m_maxSize = size;
    ApplySizeLimits();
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
    if (!m_window || !control || control == m_window)
        return false;
    return Register(control, x1, y1, x2, y2, minSize, reposNow);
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

bool cdxCDynamicWnd::Register(QWidget* control, std::int8_t x1, std::int8_t y1, std::int8_t x2,
                              std::int8_t y2, const QSize& minSize, bool reposNow)
{
    Position position = Position::FromQRect(control->geometry());
    position.x1 = x1;
    position.y1 = y1;
    position.x2 = x2;
    position.y2 = y2;
    position.minSize = minSize;

    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [control](const Entry& e) { return e.key == control; });
    if (it != m_controls.end()) {
        it->position = position;  // registering again replaces the entry
    } else {
        m_controls.push_back({control, control, position});
        QObject::connect(control, &QObject::destroyed, m_watcher.get(),
                         [this](QObject* gone) { RemoveControl(gone); });
    }

    if (reposNow) {
        const cdxCDynamicLayoutInfo info = LayoutInfo();
        if (!info.IsInitial() && !m_window->isMinimized()) {
            const QRect target = position.Moved(info.change).ToQRect();
            if (control->geometry() != target)
                control->setGeometry(target);
        }
    }
    return true;
}

bool cdxCDynamicWnd::RemoveControl(const QObject* control)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [control](const Entry& e) { return e.key == control; });
    if (it == m_controls.end())
        return false;
    if (m_watcher && it->key == control && control)
        QObject::disconnect(control, &QObject::destroyed, m_watcher.get(), nullptr);
    m_controls.erase(it);
    return true;
}

bool cdxCDynamicWnd::HasControl(const QObject* control) const
{
    return std::any_of(m_controls.begin(), m_controls.end(),
                       [control](const Entry& e) { return e.key == control; });
}

cdxCDynamicLayoutInfo cdxCDynamicWnd::LayoutInfo() const
{
    cdxCDynamicLayoutInfo info;
    info.initial = m_initialSize;
    info.current = m_window ? m_window->size() : m_initialSize;
    info.change = info.current - info.initial;
    info.controls = ControlCount();
    return info;
}

bool cdxCDynamicWnd::Layout()
{
    if (!m_window || m_window->isMinimized())
        return false;
    const cdxCDynamicLayoutInfo info = LayoutInfo();
    // Move every control with painting held off, so they all move together.
    const bool updates = m_window->updatesEnabled();
    m_window->setUpdatesEnabled(false);
    for (const Entry& entry : m_controls) {
        const QRect target = entry.position.Moved(info.change).ToQRect();
        if (entry.control->geometry() != target)
            entry.control->setGeometry(target);
    }
    m_window->setUpdatesEnabled(updates);
    return true;
}

void cdxCDynamicWnd::OnWindowResized()
{
    if (IsDisabled() || !m_window || m_window->isMinimized())
        return;
    Layout();
}

void cdxCDynamicWnd::DestroyLayout()
{
    if (!m_window)
        return;
    StoreWindowPosition();
    m_disableCount = 1;
    m_window->removeEventFilter(m_watcher.get());
    QObject::disconnect(m_window, nullptr, m_watcher.get(), nullptr);
    for (const Entry& entry : m_controls)
        QObject::disconnect(entry.control, &QObject::destroyed, m_watcher.get(), nullptr);
    m_controls.clear();
    m_window = nullptr;
    delete m_sizeIcon;
    m_sizeIcon = nullptr;
}
