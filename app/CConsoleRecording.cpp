/*
 * Runs a console recording. Start asks the model to record and reports the model's reason if it
 * refuses. Tick polls the recorder status to draw progress and finishes the job once the state
 * leaves Recording. Abort stops the recording and leaves the finishing to Tick. Finish prints the
 * counts and adds them to m_result only while m_running, so they are reported once.
 */
#include "CConsoleRecording.h"

#include "CTarvik.h"

#include <cmath>
#include <unistd.h>

CConsoleRecording::CConsoleRecording(CTarvik& model, Request request, std::FILE* out,
                                     std::function<void(int)> finished)
    : m_model(model), m_request(std::move(request)), m_out(out), m_finished(std::move(finished)),
      m_progress(out, isatty(fileno(out)) != 0)
{}

void CConsoleRecording::Say(const std::string& line)
{
    m_progress.End();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void CConsoleRecording::Start()
{
    const CTarvik::Refusal refusal =
        m_model.StartRecording(m_request.rate, m_request.durationS, m_request.file);
    if (refusal.kind != CTarvik::Refusal::Kind::None) {
        Say("--record: " + refusal.reason);
        m_result.Add("file", m_request.file).Add("refused", refusal.reason);
        // A Busy refusal counts as a failure; any other refusal counts as a refused option.
        Finish(refusal.kind == CTarvik::Refusal::Kind::Busy ? FailedStatus : RefusedStatus);
        return;
    }
    m_running = true;
    char text[200];
    std::snprintf(text, sizeof text, "Recording %.0f samples/s for %.1f s to %s...", m_request.rate,
                  m_request.durationS, m_request.file.c_str());
    Say(text);
    m_progress.Begin("Record");
}

void CConsoleRecording::Tick()
{
    if (!m_running)
        return;
    const RecorderStatus s = m_model.GetRecorderStatus();
    if (s.state == RecorderState::Recording) {
        // For example, 10 s at 1000 samples/s gives a total of 10000; samples beyond it are shown
        // as 10000.
        const auto total = static_cast<unsigned>(std::llround(s.durationS * s.rate));
        const auto done = static_cast<unsigned>(std::min<std::uint64_t>(s.counts.samples, total));
        m_progress.Update(done, total, std::max(0.0, s.durationS - s.elapsedS));
        return;
    }
    // Finished gives 0, or AbortedStatus after Abort; any other state gives FailedStatus.
    Finish(s.state == RecorderState::Finished ? (m_aborted ? AbortedStatus : 0) : FailedStatus);
}

void CConsoleRecording::Abort()
{
    if (!m_running)
        return;
    m_aborted = true;
    m_model.StopRecording();
    // Finishes now if the recorder has already left Recording; otherwise a later Tick finishes.
    Tick();
}

void CConsoleRecording::Finish(int status)
{
    if (m_running) {
        // Cleared first, so this block runs once.
        m_running = false;
        const RecorderStatus s = m_model.GetRecorderStatus();
        const RecorderCounts& c = s.counts;
        char text[300];
        std::snprintf(text, sizeof text,
                      "%s: %llu samples (%llu taken, %llu late, %llu lost, %llu paused, %llu without a box), "
                      "%llu in %s",
                      s.state == RecorderState::Failed ? "Recording failed" : "Recording ended",
                      static_cast<unsigned long long>(c.samples), static_cast<unsigned long long>(c.taken),
                      static_cast<unsigned long long>(c.late), static_cast<unsigned long long>(c.lost),
                      static_cast<unsigned long long>(c.paused), static_cast<unsigned long long>(c.noBox),
                      static_cast<unsigned long long>(c.written), s.file.c_str());
        Say(text);
        if (!s.message.empty())
            Say("(" + s.message + ")");
        // Converts the unsigned counts to the signed integers that CJsonText::Add takes here.
        const auto n = [](std::uint64_t v) { return static_cast<std::int64_t>(v); };
        m_result.Add("file", s.file)
            .Add("state", RecorderStateName(s.state))
            .Add("message", s.message)
            .Add("rate", s.rate)
            .Add("samples", n(c.samples))
            .Add("taken", n(c.taken))
            .Add("late", n(c.late))
            .Add("lost", n(c.lost))
            .Add("paused", n(c.paused))
            .Add("noBox", n(c.noBox))
            .Add("written", n(c.written));
    }
    if (m_finished)
        m_finished(status);
}
