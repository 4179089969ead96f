/*
 * Subscribes to the model's events for the object's whole lifetime and rebuilds the status line
 * when a change code that bears on it arrives. StatusLine derives the text from the model alone,
 * so it can be called without an instance. Refresh writes only when the text differs from the last
 * one written. Finish ends an in-place line.
 */
#include "CConsoleStatus.h"

#include "CTarvik.h"
#include "StatusText.h"

#include <cstdio>
#include <numbers>

CConsoleStatus::CConsoleStatus(CTarvik& model, std::FILE* out, bool inPlace)
    : m_model(model), m_out(out), m_inPlace(inPlace)
{
    m_model.Subscribe(CLink::To<&CConsoleStatus::OnModelEvent>(this));
}

CConsoleStatus::~CConsoleStatus()
{
    // Unsubscribing first means no later event can reach Refresh while the object is being
    // destroyed; Finish then ends an in-place line.
    m_model.Unsubscribe(CLink::To<&CConsoleStatus::OnModelEvent>(this));
    Finish();
}

std::string CConsoleStatus::StatusLine(const CTarvik& model)
{
    const InstrumentStatus status = model.GetStatus();
    std::string line = "LPT" + model.GetComPort() + ": ";
    // Where the link is down, the back-end's own reason says why.
    const std::string reason = model.GetLinkError();
    const std::string because = reason.empty() ? std::string() : " (" + reason + ")";
    // The checks go from the link outward (port, detection, lock), and the first that fails ends
    // the line, so a closed port reads "Communication down" whatever the lock state.
    if (!status.PortOpen)
        return line + "Communication down" + because;
    if (!status.Detected)
        return line + "Tarvik plus Hardware not detected!" + because;
    if (!status.Locked)
        return line + "UnLocked";
    line += "Locked";
    if (model.GetOpMode() == CTarvik::ModeLockIn) {
        char text[64];
        // Phase is in radians: pi/2 gives "Phase 90.00°"; %.3g gives an amplitude of 0.012345 as
        // "0.0123V".
        std::snprintf(text, sizeof text, "  Amplitude %.3gV  Phase %.2f\u00B0", status.Amplitude,
                      status.Phase * 180.0 / std::numbers::pi);
        return line + text;
    }
    line += "  Input " + FormatFrequency(model.GetCurrentFrq()).toStdString();
    line += "  dF " + FormatFrequency(status.FrqShift).toStdString();
    // A negative AmplitudeStatus means too low, a positive one too high, and zero adds nothing.
    if (status.AmplitudeStatus < 0)
        line += "  Input amplitude too low.";
    else if (status.AmplitudeStatus > 0)
        line += "  Input amplitude too high.";
    return line;
}

void CConsoleStatus::Refresh()
{
    const std::string line = StatusLine(m_model);
    if (line == m_last)
        return;
    if (m_inPlace)
        std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
    else
        std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    m_last = line;
}

void CConsoleStatus::Finish()
{
    if (m_inPlace && !m_last.empty()) {
        std::fprintf(m_out, "\n");
        std::fflush(m_out);
        // Clearing makes a second Finish write no extra break, and the next Refresh writes even an
        // unchanged text on the fresh line.
        m_last.clear();
    }
}

int CConsoleStatus::OnModelEvent(const EventRecord& event)
{
    // The payload is read as an int32 change code; other event ids and missing data are ignored,
    // and 0 is returned in every case.
    if (event.id != CTarvik::EventChange || event.data == nullptr)
        return 0;
    switch (*static_cast<const std::int32_t*>(event.data)) {
    case CTarvik::ChangeFrqShift:
    case CTarvik::ChangeAmplitudeStatus:
    case CTarvik::ChangeDetected:
    case CTarvik::ChangeLocked:
        Refresh();
        break;
    default:
        break;
    }
    return 0;
}
