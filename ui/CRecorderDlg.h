#pragma once

#include <QDialog>

#include <cstdint>

class CNoiseSpectrumDlg;
class CStripChart;
class CTarvik;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The recorder's window: rate, duration and file, start and stop, the live
// strip chart of shift, amplitude and lock (10 s to 1 h, pause/follow,
// markers with a note), the counts of the recording, CSV export of the
// trace in view and the noise spectrum. The model decides what it takes;
// a refusal is shown with its reason. The chart is fed from the recorder's
// buffer ten times a second, one repaint per feed.
class CRecorderDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFeedMs = 100;

    explicit CRecorderDlg(CTarvik& model, QWidget* parent = nullptr);

    CStripChart& Chart() { return *m_chart; }
    // Takes what the recorder has added since the last feed (the timer calls it).
    void Feed();
    void Start();
    void Stop();
    QString Message() const;

private:
    void ExportCsv();
    void AddMarker();
    void OpenSpectrum();

    CTarvik& m_model;
    CStripChart* m_chart;
    QLineEdit* m_rate;
    QLineEdit* m_duration;
    QLineEdit* m_file;
    QPushButton* m_start;
    QPushButton* m_stop;
    QComboBox* m_span;
    QCheckBox* m_follow;
    QLabel* m_status;
    QLabel* m_message;
    QTimer* m_feed;
    CNoiseSpectrumDlg* m_spectrum = nullptr;
    std::uint64_t m_next = 0;  // the next sample the chart takes
    bool m_recording = false;
};
