#pragma once

#include "ResonanceFitResult.h"
#include "SweepRecord.h"

#include <QString>

#include <optional>
#include <vector>

// The sweeps a session has seen: the current one (what the sweep dialog
// shows and saves), the last few before it, and sweeps opened from files.
// It outlives the sweep dialog, so reopening the dialog shows and saves the
// same sweep.
class CSweepSession {
public:
    struct Trace {
        QString name;
        SweepRecord record;
        bool fromFile = false;
        ResonanceFitResult fit;  // valid once fitted
        bool showFit = false;    // an overlay's fitted curve is drawn
    };

    static constexpr int kDefaultKeep = 2;
    static constexpr int kMaxKeep = 5;

    // How many earlier sweeps of the session stay as overlays (0..kMaxKeep).
    void SetKeep(int count);
    int Keep() const { return m_keep; }

    // A new current sweep; the one before becomes the newest overlay.
    void SetCurrent(Trace trace);
    const std::optional<Trace>& Current() const { return m_current; }
    Trace* CurrentTrace() { return m_current ? &*m_current : nullptr; }

    // A sweep read from a file, shown until removed.
    void AddOpened(Trace trace);
    // Overlays: earlier sweeps (newest first), then opened files.
    const std::vector<Trace>& Overlays() const { return m_overlays; }
    Trace* Overlay(int index);
    bool RemoveOverlay(int index);

    // "Sweep 3": the name of the next sweep recorded in this session.
    QString NextSweepName();

private:
    void Trim();

    std::optional<Trace> m_current;
    std::vector<Trace> m_overlays;
    int m_keep = kDefaultKeep;
    int m_recorded = 0;
};
