/*
 * Reduces a recording's samples to 10 ms min/max buckets as they arrive and paints a window of
 * them as two panes on one time axis. Append places each sample by its number divided by the rate,
 * so Reset must set the rate before samples come. paintEvent takes the window's right edge from
 * the newest sample when following, or from m_viewEnd when paused. PaintPane folds the buckets
 * inside the window into one column per pixel, scales its axis to those columns and draws a
 * min-max stroke and a lock band per column. Markers keep the newest sample's time and are drawn
 * across both panes.
 */
#include "CStripChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Left gutter in pixels for the axis labels; panes start right of it and the labels are drawn into
// its first kMargin - 4 pixels.
constexpr int kMargin = 64;
// Height in pixels of the lock band under each plot; PaintPane shortens the plot by kBand + 2 to
// leave room for it.
constexpr int kBand = 6;

// Minima start at +infinity and maxima at -infinity, so the first finite value replaces both; a
// bucket that never gets one keeps min > max, which PaintPane's lo <= hi tests treat as empty.
CStripChart::Bucket Empty()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, -inf, inf, -inf, 0, 0, 0};
}

}  // namespace

CStripChart::CStripChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 280);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStripChart::Reset(double rate)
{
    // Zero, negative or NaN rates fall back to 1 sample/s, so Append and Latest never divide by
    // zero.
    m_rate = rate > 0.0 ? rate : 1.0;
    m_count = 0;
    m_buckets.clear();
    m_markers.clear();
    m_viewEnd = 0.0;
    update();
}

void CStripChart::Append(const std::vector<RecorderSample>& samples, std::uint64_t first)
{
    // About 360000 buckets: one hour at 10 ms each.
    const auto maxBuckets = static_cast<std::size_t>(kMaxSeconds / kBucketSeconds);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(first + i) / m_rate;
        // Example at 1000 samples/s: sample 12345 lies at 12.345 s and lands in bucket 1234.
        const auto index = static_cast<std::size_t>(t / kBucketSeconds);
        // Break rather than skip: sample numbers rise with i, so every later sample is past the
        // hour too.
        if (index >= maxBuckets)
            break;  // an hour is what the chart keeps
        // Buckets skipped over are filled with Empty ones so that an index is always a time; they
        // paint as gaps.
        while (m_buckets.size() <= index)
            m_buckets.push_back(Empty());
        Bucket& b = m_buckets[index];
        const RecorderSample& s = samples[i];
        // A sample without a finite shift gives its phase to the top pane instead; non-finite
        // values leave the bucket's range alone but are still counted in the lock tally.
        const double y = std::isfinite(s.shift) ? s.shift : s.phase;
        if (std::isfinite(y)) {
            b.shiftMin = std::min(b.shiftMin, static_cast<float>(y));
            b.shiftMax = std::max(b.shiftMax, static_cast<float>(y));
        }
        if (std::isfinite(s.amplitude)) {
            b.ampMin = std::min(b.ampMin, static_cast<float>(s.amplitude));
            b.ampMax = std::max(b.ampMax, static_cast<float>(s.amplitude));
        }
        (s.locked == 1 ? b.locked : s.locked == 0 ? b.unlocked : b.unread)++;
    }
    // The maximum keeps Latest from going back when older sample numbers are appended again.
    m_count = std::max<std::uint64_t>(m_count, first + samples.size());
}

void CStripChart::SetSpan(double seconds)
{
    // Spans below 10 s or above the kept hour are held to those limits.
    m_span = std::clamp(seconds, 10.0, kMaxSeconds);
    update();
}

void CStripChart::SetFollow(bool follow)
{
    m_follow = follow;
    // Freezes the current newest time as the paused right edge; while following, paintEvent does
    // not read it.
    m_viewEnd = Latest();
    update();
}

double CStripChart::Latest() const
{
    return static_cast<double>(m_count) / m_rate;
}

void CStripChart::AddMarker(const QString& note)
{
    m_markers.push_back({Latest(), note});
    update();
}

void CStripChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The right edge is at least one span, so t0 never goes below zero: with a 60 s span and the
    // newest sample at 12.3 s the window is 0..60 s, at 100 s it is 40..100 s.
    const double t1 = m_follow ? std::max(Latest(), m_span) : std::max(m_viewEnd, m_span);
    const double t0 = t1 - m_span;
    // 24 pixels at the bottom hold the time labels; the rest is split evenly, e.g. height 280
    // gives half = 128 and two panes of 120 pixels.
    const int half = (height() - 24) / 2;
    const QRect top(kMargin, 4, width() - kMargin - 8, half - 8);
    const QRect bottom(kMargin, half + 4, width() - kMargin - 8, half - 8);
    PaintPane(p, top, true, t0, t1);
    PaintPane(p, bottom, false, t0, t1);
    p.setPen(Qt::black);
    p.drawText(QRect(kMargin, height() - 20, width() - kMargin, 18), Qt::AlignLeft,
               QStringLiteral("%1 s").arg(t0, 0, 'f', 1));
    p.drawText(
        QRect(kMargin, height() - 20, width() - kMargin - 8, 18), Qt::AlignRight,
        QStringLiteral("%1 s%2").arg(t1, 0, 'f', 1).arg(m_follow ? QString() : QStringLiteral(" (paused)")));
    // Markers over both panes.
    for (const Marker& m : m_markers) {
        // Markers outside the window are not drawn.
        if (m.t < t0 || m.t > t1)
            continue;
        // Scaled against the top pane's width, which the bottom pane shares.
        const int x = top.left() + static_cast<int>((m.t - t0) / (t1 - t0) * top.width());
        p.setPen(QPen(QColor(40, 90, 200), 1, Qt::DashLine));
        p.drawLine(x, top.top(), x, bottom.bottom());
        p.drawText(x + 3, top.top() + 12, m.note);
    }
}

void CStripChart::PaintPane(QPainter& p, const QRect& area, bool shift, double t0, double t1)
{
    // One column per pixel of pane width, at least one so the divisions below have a nonzero
    // count.
    const int columns = std::max(1, area.width());
    struct Column {
        double lo = INFINITY, hi = -INFINITY;
        unsigned locked = 0, unlocked = 0, unread = 0;
    };
    std::vector<Column> cols(static_cast<std::size_t>(columns));
    // With no buckets yet, lastBucket is -1 and the loop below does nothing.
    const auto firstBucket = static_cast<std::ptrdiff_t>(std::floor(std::max(t0, 0.0) / kBucketSeconds));
    const auto lastBucket = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(t1 / kBucketSeconds),
                                                     static_cast<std::ptrdiff_t>(m_buckets.size()) - 1);
    for (std::ptrdiff_t i = firstBucket; i <= lastBucket; ++i) {
        const Bucket& b = m_buckets[static_cast<std::size_t>(i)];
        // Each bucket goes to the column of its centre time; with 60 s over 600 pixels each column
        // collects about ten buckets, and the clamp keeps edge buckets in range.
        const double t = (static_cast<double>(i) + 0.5) * kBucketSeconds;
        const int c = std::clamp(static_cast<int>((t - t0) / (t1 - t0) * columns), 0, columns - 1);
        Column& col = cols[static_cast<std::size_t>(c)];
        // An empty bucket's infinite min and max leave the column unchanged.
        col.lo = std::min<double>(col.lo, shift ? b.shiftMin : b.ampMin);
        col.hi = std::max<double>(col.hi, shift ? b.shiftMax : b.ampMax);
        col.locked += b.locked;
        col.unlocked += b.unlocked;
        col.unread += b.unread;
    }
    // The axis range is taken only from columns that received a finite value.
    double lo = INFINITY, hi = -INFINITY;
    for (const Column& c : cols)
        if (c.lo <= c.hi) {
            lo = std::min(lo, c.lo);
            hi = std::max(hi, c.hi);
        }
    // Nothing finite in the window: the axis shows -1..1.
    if (!(lo <= hi)) {
        lo = -1.0;
        hi = 1.0;
    }
    // Five percent headroom; the second term keeps a flat trace (lo == hi) from a zero range that
    // y() would divide by, e.g. lo = hi = 5 gives pad of about 5e-6.
    const double pad = std::max((hi - lo) * 0.05, 1e-9 + std::fabs(hi) * 1e-6);
    lo -= pad;
    hi += pad;
    // The plot ends kBand + 2 pixels above the pane's bottom so the lock band fits beneath it.
    const QRect plot(area.left(), area.top(), area.width(), area.height() - kBand - 2);
    p.setPen(QColor(200, 200, 200));
    p.drawRect(plot);
    p.setPen(Qt::black);
    p.drawText(QRect(0, plot.top(), kMargin - 4, 16), Qt::AlignRight, QString::number(hi, 'g', 5));
    p.drawText(QRect(0, plot.bottom() - 16, kMargin - 4, 16), Qt::AlignRight, QString::number(lo, 'g', 5));
    p.drawText(QRect(0, plot.center().y() - 8, kMargin - 4, 16), Qt::AlignRight,
               shift ? QStringLiteral("Shift [Hz]") : QStringLiteral("Ampl. [V]"));
    p.setPen(shift ? QColor(0, 0, 170) : QColor(170, 0, 0));
    for (int c = 0; c < columns; ++c) {
        const Column& col = cols[static_cast<std::size_t>(c)];
        const int x = plot.left() + c;
        if (col.lo <= col.hi) {
            // Maps lo to the plot's bottom edge and hi to its top.
            const auto y = [&](double v) {
                return plot.bottom() - static_cast<int>((v - lo) / (hi - lo) * plot.height());
            };
            p.drawLine(x, y(col.lo), x, y(col.hi));
        }
        const unsigned n = col.locked + col.unlocked + col.unread;
        if (n > 0) {
            // Grey when more than half the samples were not read, otherwise green when locked
            // samples are at least as many as unlocked, else red: 6 unread of 10 is grey, 4 unread
            // with 3 locked and 3 unlocked is green.
            const QColor band = col.unread * 2 > n           ? QColor(190, 190, 190)
                                : col.locked >= col.unlocked ? QColor(60, 170, 60)
                                                             : QColor(210, 50, 50);
            // A one-pixel-wide stripe of the band per column along the pane's bottom.
            p.fillRect(x, area.bottom() - kBand, 1, kBand, band);
        }
    }
}
