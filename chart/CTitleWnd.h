#pragma once

#include "CChartWndBase.h"

// A strip with up to three single-line texts: left, centred and right.
class CTitleWnd : public CChartWndBase {
    Q_OBJECT
public:
    explicit CTitleWnd(QWidget* parent = nullptr);

    // A change shows at the next paint.
    void SetLeftText(const QString& text);
    void SetCenterText(const QString& text);
    void SetRightText(const QString& text);
    const QString& LeftText() const { return m_left; }
    const QString& CenterText() const { return m_center; }
    const QString& RightText() const { return m_right; }

    // Where each text is drawn in a window of `size` (empty text: null rect).
    QRect TextRect(const QString& text, int slot, QSize size) const;

    void PaintContent(QPainter& painter) override;

private:
    QString m_left;
    QString m_center;
    QString m_right;
};
