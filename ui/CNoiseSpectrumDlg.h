#pragma once

#include "NoiseSpectrum.h"

#include <QDialog>

class CSpectrumPlot;
class CTarvik;
class QLabel;
class QLineEdit;

// The frequency-noise spectrum of the live recording: Welch's density of
// the newest samples of the shift on log-log axes, the output low-pass
// corner and the thermal limit from f0, Q, the amplitude, the spring
// constant and the temperature (entered; defaults from the last fit where
// there is one). Exports the spectrum as CSV and the picture as PNG.
class CNoiseSpectrumDlg : public QDialog {
    Q_OBJECT
public:
    CNoiseSpectrumDlg(CTarvik& model, QWidget* parent = nullptr);

    // Computes the spectrum of the newest samples now.
    void Refresh();
    const NoiseSpectrum& Spectrum() const { return m_spectrum; }

private:
    double Field(QLineEdit* field, const char* name, bool& ok);
    void ExportCsv();
    void ExportImage();

    CTarvik& m_model;
    NoiseSpectrum m_spectrum;
    CSpectrumPlot* m_plot;
    QLineEdit* m_f0;
    QLineEdit* m_q;
    QLineEdit* m_amplitudeNm;
    QLineEdit* m_spring;
    QLineEdit* m_temperature;
    QLabel* m_message;
};
