/*
 * Keeps a session's current sweep and its overlays. SetCurrent moves the previous current sweep to
 * the front of the overlays, then Trim drops recorded overlays beyond the newest m_keep while
 * opened files stay.
 */
#include "CSweepSession.h"

#include <algorithm>

void CSweepSession::SetKeep(int count)
{
    // Lowering the count drops surplus overlays at once.
    m_keep = std::clamp(count, 0, kMaxKeep);
    Trim();
}

void CSweepSession::SetCurrent(Trace trace)
{
    // With a keep of 0 the previous sweep is discarded instead of becoming an overlay.
    if (m_current && m_keep > 0) {
        // A demoted sweep starts without its fitted curve drawn.
        m_current->showFit = false;
        m_overlays.insert(m_overlays.begin(), std::move(*m_current));
    }
    m_current = std::move(trace);
    Trim();
}

void CSweepSession::AddOpened(Trace trace)
{
    trace.fromFile = true;
    m_overlays.push_back(std::move(trace));
}

CSweepSession::Trace* CSweepSession::Overlay(int index)
{
    // Out-of-range indices give null, which RemoveOverlay relies on.
    return index >= 0 && index < int(m_overlays.size()) ? &m_overlays[size_t(index)] : nullptr;
}

bool CSweepSession::RemoveOverlay(int index)
{
    if (!Overlay(index))
        return false;
    m_overlays.erase(m_overlays.begin() + index);
    return true;
}

QString CSweepSession::NextSweepName()
{
    // The counter starts at 0, so the first name is "Sweep 1".
    return QStringLiteral("Sweep %1").arg(++m_recorded);
}

void CSweepSession::Trim()
{
    // Recorded sweeps beyond the newest m_keep go; opened files stay.
    int recorded = 0;
    // Recorded overlays sit newest first, so counting them in order keeps the first m_keep; opened
    // files are never counted.
    std::erase_if(m_overlays, [&](const Trace& t) { return !t.fromFile && ++recorded > m_keep; });
}
