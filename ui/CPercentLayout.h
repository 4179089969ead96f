#pragma once

#include "cdxCDynamicWnd.h"

#include <QLayout>

#include <memory>
#include <vector>

// The layout of a dynamic window: each control keeps the rectangle it had
// at the window's initial size, its edges moved by their percentages of the
// size change. Qt calls setGeometry on every resize and forgets the items of
// deleted children; the window's minimum and maximum size come from here.
class CPercentLayout : public QLayout {
public:
    using Position = cdxCDynamicWnd::Position;

    CPercentLayout(QWidget* window, const QSize& initialSize, unsigned freedom);

    // Registers `control` at `position`, or gives a registered one its new
    // position.
    void Add(QWidget* control, const Position& position);

    QSize InitialSize() const { return m_initialSize; }
    // 0 = no limit; applied to the window at once.
    void SetMaxSize(const QSize& size);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // Moves every control for a window of rect's size.
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return m_initialSize; }
    QSize minimumSize() const override { return m_initialSize; }
    QSize maximumSize() const override;

private:
    struct Item {
        std::unique_ptr<QLayoutItem> item;
        Position position;
    };

    std::vector<Item> m_items;
    QSize m_initialSize;
    QSize m_maxSize{0, 0};
    unsigned m_freedom;
};
