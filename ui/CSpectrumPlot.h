#pragma once

#include "NoiseSpectrum.h"

#include <QWidget>

// A noise spectrum on log-log axes (QPainter): the density, the output
// low-pass corner as a vertical line and the thermal limit as a horizontal
// one (each left out when 0).
class CSpectrumPlot : public QWidget {
    Q_OBJECT
public:
    explicit CSpectrumPlot(QWidget* parent = nullptr);
    void SetSpectrum(const NoiseSpectrum& spectrum, double cornerHz, double thermalLimit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoiseSpectrum m_spectrum;
    double m_corner = 0.0;
    double m_thermal = 0.0;
};
