/*
 * Saves and restores a window's normal rectangle, its minimised or maximised state and its
 * visibility as integers in the settings-store section "User Interface\<name>", using CRegistry.
 * Both operations return false without a window, a name or a store. Storing writes all values in
 * one batch framed by "(valid)" set to 0 and then 1. Restoring uses the record only when "(valid)"
 * is 1; otherwise it centres the window on its owner or screen and enlarges it by ten percent. A
 * restored rectangle that touches no screen keeps its size but is re-centred.
 */
#include "cdxCDynamicWndEx.h"

#include "CRegistry.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The window's normal-position rectangle (its geometry when not maximised).
QRect NormalRect(const QWidget* window)
{
    const QRect normal = window->normalGeometry();
    // Falls back to geometry() when normalGeometry() is not valid.
    return normal.isValid() ? normal : window->geometry();
}

bool OnSomeScreen(const QRect& rect)
{
    const auto screens = QGuiApplication::screens();
    // Any overlap with any screen's full geometry counts, even a single pixel.
    return std::any_of(screens.begin(), screens.end(),
                       [&rect](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

// Centres `rect` on the window's owner, or on its screen without an owner.
QRect CentredOnOwner(const QWidget* window, QRect rect)
{
    QPoint centre;
    // The owner is the parent's top-level window, and it is used only while visible.
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        centre = owner->frameGeometry().center();
    } else {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        // Without any screen the rectangle is returned unmoved.
        if (!screen)
            return rect;
        centre = screen->availableGeometry().center();
    }
    rect.moveCenter(centre);
    return rect;
}

// Grows the window's normal rectangle by `percent` of its size, centred.
void StretchWindow(QWidget* window, int percent)
{
    const QRect normal = NormalRect(window);
    const QSize border = window->frameGeometry().size() - window->geometry().size();
    // Example: width 400, border width 16 and percent 10 give incX = 416*10/100 = 41. Left moves
    // out by 20 and right by 21, so an odd remainder goes to the right or bottom edge.
    const int incX = (window->width() + border.width()) * percent / 100;
    const int incY = (window->height() + border.height()) * percent / 100;
    const int left = normal.x() - incX / 2;
    const int top = normal.y() - incY / 2;
    const int right = normal.x() + normal.width() + (incX + 1) / 2;
    const int bottom = normal.y() + normal.height() + (incY + 1) / 2;
    // Guards against a non-positive size, which a negative percent could produce.
    if (right > left && bottom > top)
        window->setGeometry(left, top, right - left, bottom - top);
}

}  // namespace

cdxCDynamicWndEx::cdxCDynamicWndEx(unsigned freedom, unsigned flags, std::shared_ptr<CSettingsStore> store)
    : cdxCDynamicWnd(freedom, flags), m_store(std::move(store))
{}

std::string cdxCDynamicWndEx::SectionFor(const std::string& name)
{
    return "User Interface\\" + name;
}

bool cdxCDynamicWndEx::StoreWindowPosition()
{
    QWidget* window = GetWindow();
    if (!window || m_autoPosName.empty() || !m_store)
        return false;
    const std::string section = SectionFor(m_autoPosName);
    const QRect normal = NormalRect(window);
    // -1 means normal, 0 minimised and 1 maximised. Minimised is checked first.
    int state = -1;
    if (window->isMinimized())
        state = 0;
    else if (window->isMaximized())
        state = 1;

    // One write of the whole record; "(valid)" brackets it all the same, so
    // a record that a hand or an older run left half-written is ignored.
    CRegistry registry(m_store);
    registry.BeginBatch();
    registry.SetInt(section, "(valid)", 0);
    registry.SetInt(section, "Left", normal.x());
    registry.SetInt(section, "Right", normal.x() + normal.width());
    registry.SetInt(section, "Top", normal.y());
    registry.SetInt(section, "Bottom", normal.y() + normal.height());
    registry.SetInt(section, "Visibility", window->isVisible() ? 1 : 0);
    registry.SetInt(section, "State", state);
    registry.SetInt(section, "(valid)", 1);
    // The result is the commit's userWritten field.
    return registry.CommitBatch().userWritten;
}

bool cdxCDynamicWndEx::RestoreWindowPosition(unsigned flags)
{
    QWidget* window = GetWindow();
    if (!window || m_autoPosName.empty() || !m_store)
        return false;
    const std::string section = SectionFor(m_autoPosName);
    CRegistry registry(m_store);
    // A missing key reads as 0 and a half-written record holds 0, so both lead to the default
    // placement and a false return.
    if (registry.GetInt(section, "(valid)", 0) != 1) {
        window->setGeometry(CentredOnOwner(window, NormalRect(window)));
        StretchWindow(window, 10);
        return false;
    }

    const QRect current = NormalRect(window);
    const int state = registry.GetInt(section, "State", -1);
    // Any missing edge defaults to the window's current normal rectangle.
    int left = registry.GetInt(section, "Left", current.x());
    int right = registry.GetInt(section, "Right", current.x() + current.width());
    int top = registry.GetInt(section, "Top", current.y());
    int bottom = registry.GetInt(section, "Bottom", current.y() + current.height());
    // Stored right and bottom are x+width and y+height. Swapped edges are put back in order.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    QRect rect(left, top, right - left, bottom - top);
    if (!OnSomeScreen(rect))
        rect = CentredOnOwner(window, rect);  // a screen that is gone: keep the size only

    window->setGeometry(rect);
    // A state of -1 or a missing state leaves the window state as it is. Setting maximised clears
    // minimised, and the reverse.
    if (flags & rflState) {
        if (state == 1)
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        else if (state == 0)
            window->setWindowState((window->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    }
    if (flags & rflVisibility) {
        const int visibility = registry.GetInt(section, "Visibility", -1);
        // A dialog is shown by its own exec()/open(); showing it here first
        // would make a modal dialog modeless.
        if (visibility == 1 && !qobject_cast<QDialog*>(window))
            window->show();
        else if (visibility == 0)
            window->hide();
    }
    // Returns true even when the state or visibility was left unchanged.
    return true;
}
