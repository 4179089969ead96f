#pragma once

#include "RecorderSample.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

// A live strip chart of a recording: the frequency shift (or, in Lock-In
// mode, the phase) above, the amplitude below, and the lock as a band under
// each (green locked, red not, grey not read). It keeps the samples as
// min/max buckets of 10 ms, so an hour costs little and a window of any
// span from 10 s to 1 h paints in one pass; each axis scales itself to
// what is shown. Following, the right edge is the newest sample; paused,
// the view stays where it was while samples keep arriving. Markers with a
// note sit at a time.
class CStripChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBucketSeconds = 0.01;
    static constexpr double kMaxSeconds = 3600.0;

    explicit CStripChart(QWidget* parent = nullptr);

    // Starts afresh for a recording at `rate` samples/s.
    void Reset(double rate);
    // Samples numbered from `first` on (numbers from the recording's start).
    void Append(const std::vector<RecorderSample>& samples, std::uint64_t first);
    void SetSpan(double seconds);  // 10 s .. 1 h
    double Span() const { return m_span; }
    void SetFollow(bool follow);
    bool Follows() const { return m_follow; }
    // A marker with a note at the newest sample's time.
    void AddMarker(const QString& note);
    // Seconds since the start of the newest sample.
    double Latest() const;

    struct Bucket {
        float shiftMin, shiftMax, ampMin, ampMax;
        std::uint16_t locked, unlocked, unread;
    };
    const std::vector<Bucket>& Buckets() const { return m_buckets; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Marker {
        double t;
        QString note;
    };
    void PaintPane(class QPainter& p, const QRect& area, bool shift, double t0, double t1);

    double m_rate = 1.0;
    double m_span = 60.0;
    bool m_follow = true;
    double m_viewEnd = 0.0;  // right edge while paused
    std::uint64_t m_count = 0;
    std::vector<Bucket> m_buckets;
    std::vector<Marker> m_markers;
};
