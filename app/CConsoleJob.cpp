#include "CConsoleJob.h"

#include "CLink.h"
#include "CTarvik.h"

CConsoleJob::CConsoleJob(CTarvik& model, Post post, Request request, std::FILE* out,
                         std::function<void(int)> finished)
    : m_model(model), m_post(std::move(post)), m_request(std::move(request)), m_out(out),
      m_finished(std::move(finished))
{
    m_model.Subscribe(CLink::To<&CConsoleJob::OnModelEvent>(this));
}

CConsoleJob::~CConsoleJob()
{
    m_model.Unsubscribe(CLink::To<&CConsoleJob::OnModelEvent>(this));
}

void CConsoleJob::Start()
{
    if (!m_request.search) {
        StartSweep();
        return;
    }
    if (m_model.GetOpMode() == CTarvik::ModeLockIn) {
        std::fprintf(m_out, "No centre-frequency search in the Lock-In mode.\n");
        Finish(1);
        return;
    }
    m_step = Step::Searching;
    if (!m_model.StartSearch()) {
        std::fprintf(m_out, "The search cannot start: no detector box answers.\n");
        Finish(1);
        return;
    }
    std::fprintf(m_out, "Searching the centre frequency from %.2f Hz to %.2f Hz...\n",
                 m_model.GetSearchStartFrq(), m_model.GetSearchEndFrq());
}

int CConsoleJob::OnModelEvent(const EventRecord& event)
{
    // Events may come from the sweep thread: the work goes on on the owner thread.
    if (event.id == CTarvik::EventSearchFinished && event.data != nullptr) {
        const std::int32_t result = *static_cast<const std::int32_t*>(event.data);
        m_post([this, result] { OnSearchFinished(result); });
    } else if (event.id == CTarvik::EventSweepStopped) {
        m_post([this] { OnSweepStopped(); });
    }
    return 0;
}

void CConsoleJob::OnSearchFinished(std::int32_t result)
{
    if (m_step != Step::Searching)
        return;
    switch (result) {
    case CTarvik::SearchFound:
        std::fprintf(m_out, "Centre frequency found: %.2f Hz\n", m_model.GetCenterFrq());
        break;
    case CTarvik::SearchNotFound:
        std::fprintf(m_out, "No resonance found in the search range.\n");
        Finish(1);
        return;
    default:
        std::fprintf(m_out, "The search was aborted or the box was lost.\n");
        Finish(1);
        return;
    }
    StartSweep();
}

void CConsoleJob::StartSweep()
{
    if (m_request.sweepFile.empty()) {
        Finish(0);
        return;
    }
    m_step = Step::Sweeping;
    if (!m_model.StartFreqSweep()) {
        std::fprintf(m_out, "The sweep cannot start: no detector box answers.\n");
        Finish(1);
        return;
    }
    std::fprintf(m_out, "Sweeping from %.2f Hz to %.2f Hz in steps of %.2f Hz...\n",
                 m_model.GetSearchStartFrq(), m_model.GetSearchEndFrq(), m_model.GetSearchStepFrq());
}

void CConsoleJob::OnSweepStopped()
{
    if (m_step != Step::Sweeping)
        return;
    const unsigned samples = m_model.GetSweepCount();
    if (!m_model.SaveFreqSweep(m_request.sweepFile)) {
        std::fprintf(m_out, "An error occured on writing to:\n%s\n", m_request.sweepFile.c_str());
        Finish(1);
        return;
    }
    std::fprintf(m_out, "%u samples saved to %s\n", samples, m_request.sweepFile.c_str());
    Finish(0);
}

void CConsoleJob::Finish(int status)
{
    m_step = Step::Done;
    if (m_finished)
        m_finished(status);
}
