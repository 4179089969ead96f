#pragma once

#include "ChartColor.h"

#include <QFont>
#include <QWidget>
#include <cstdint>

class QPainter;

// Base of every chart child window: rectangle, background and text colour,
// font, and the forwarding of clicks to the parent in its coordinates.
class CChartWndBase : public QWidget {
    Q_OBJECT
public:
    explicit CChartWndBase(QWidget* parent = nullptr);

    // Moves the window to `rect` (parent coordinates) and shows it.
    virtual void SetRect(const QRect& rect);
    // Point size, face name and style bits (0x01 bold, 0x02 italic,
    // 0x04 underline). Returns 0.
    virtual int SetFont(std::uint8_t pointSize, const QString& face, std::uint8_t style);
    virtual COLORREF SetTextColor(COLORREF colour);
    virtual COLORREF GetTextColor() const { return m_textColour; }
    virtual COLORREF SetBkColor(COLORREF colour);
    virtual COLORREF GetBkColor() const { return m_bkColour; }

    const QFont& ChartFont() const { return m_font; }

    // Paints the window's content in its own coordinates; paint events and
    // off-screen renders of the whole chart both use it.
    virtual void PaintContent(QPainter& painter);

    // Changes whenever the colours or the font changed.
    std::uint64_t LookRevision() const { return m_lookRevision; }

signals:
    // A left or right press, in the parent's client coordinates.
    void mousePressed(Qt::MouseButton button, QPoint parentPos, Qt::KeyboardModifiers modifiers);
    // A left double-click, in the parent's client coordinates.
    void mouseDoubleClicked(QPoint parentPos, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QPoint ToParent(QPoint pos) const;
    // Sets one of the colours; a change counts as a new look and repaints.
    // Returns the colour before.
    COLORREF ChangeColour(COLORREF& field, COLORREF colour);

    QRect m_rect;
    COLORREF m_bkColour = 0xFFFFFF;
    COLORREF m_textColour = 0x000000;
    QFont m_font;
    std::uint64_t m_lookRevision = 1;
};
