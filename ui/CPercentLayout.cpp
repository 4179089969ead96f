/*
 * Lays out a window's controls by the percentages of its size change. Add or addItem registers
 * each control with a Position, and setGeometry moves every control to its Position shifted by the
 * difference between the current and initial size. minimumSize and maximumSize keep the window
 * between its initial size and the optional maximum. The layout owns its QLayoutItems through
 * unique_ptr until takeAt hands one back.
 */
#include "CPercentLayout.h"

#include <QWidget>

#include <algorithm>

CPercentLayout::CPercentLayout(QWidget* window, const QSize& initialSize, unsigned freedom)
    : QLayout(window), m_initialSize(initialSize), m_freedom(freedom)
{
    setContentsMargins(0, 0, 0, 0);
    // The window is kept between minimumSize() and maximumSize().
    setSizeConstraint(SetMinAndMaxSize);
}

void CPercentLayout::Add(QWidget* control, const Position& position)
{
    // indexOf finds a control that is already registered, so adding it again only replaces its
    // position and never makes a second item.
    const int index = indexOf(control);
    if (index >= 0) {
        m_items[index].position = position;
        return;
    }
    m_items.push_back({std::make_unique<QWidgetItem>(control), position});
}

void CPercentLayout::addItem(QLayoutItem* item)
{
    // Items that Qt adds on its own take their current geometry as their position.
    m_items.push_back({std::unique_ptr<QLayoutItem>(item), Position{item->geometry()}});
}

QLayoutItem* CPercentLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[index].item.get() : nullptr;
}

QLayoutItem* CPercentLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // release hands ownership to the caller, as QLayout::takeAt requires; erasing first would
    // delete the item.
    QLayoutItem* item = m_items[index].item.release();
    m_items.erase(m_items.begin() + index);
    return item;
}

void CPercentLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // A minimised window keeps its controls where they are.
    if (parentWidget()->isMinimized())
        return;
    // change is the size difference: a 500x300 window with an initial size of 400x300 gives 100x0.
    const cdxCDynamicLayoutInfo info{rect.size(), m_initialSize, rect.size() - m_initialSize, count()};
    for (const Item& entry : m_items) {
        QWidget* control = entry.item->widget();
        const QRect target = entry.position.Moved(info.change);
        // Comparing first skips setGeometry calls for controls that stay where they are.
        if (control && control->geometry() != target)
            control->setGeometry(target);
    }
}

QSize CPercentLayout::maximumSize() const
{
    // Without freedom on an axis the window keeps its initial extent there.
    auto limit = [](bool free, int max, int min) {
        // Example with an initial width of 400: free with max 0 gives QLAYOUTSIZE_MAX, free with
        // max 350 gives 400, and not free gives 400.
        return free ? (max > 0 ? std::max(max, min) : QLAYOUTSIZE_MAX) : min;
    };
    return {limit(m_freedom & cdxCDynamicWnd::fdHoriz, m_maxSize.width(), m_initialSize.width()),
            limit(m_freedom & cdxCDynamicWnd::fdVert, m_maxSize.height(), m_initialSize.height())};
}

void CPercentLayout::SetMaxSize(const QSize& size)
{
    m_maxSize = size;
    // invalidate followed by activate recomputes the limits now, so the window takes the new
    // maximum at once.
    invalidate();
    activate();
}
