#pragma once

#include "CChartWndBase.h"

// The small value window shown while the mouse rests on a data point.
class CPopupWindow : public CChartWndBase {
    Q_OBJECT
public:
    explicit CPopupWindow(QWidget* parent = nullptr);

    // Takes the text and sizes itself to it (4 pixels of room left and
    // right, 2 above and below) without moving.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }

    void PaintContent(QPainter& painter) override;

private:
    QString m_text;
};
