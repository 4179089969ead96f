#pragma once

#include "CConsoleProgress.h"
#include "CJsonText.h"

#include <cstdio>
#include <functional>
#include <string>

class CTarvik;

// The console's recording job (--record FILE --duration 60s --rate 2k), on
// the owner thread: starts the model's recorder, shows its progress, and
// reports the counts of the samples and the file once it has ended. The
// model decides what it takes; a refusal is reported with its reason.
class CConsoleRecording {
public:
    static constexpr int FailedStatus = 1;
    static constexpr int RefusedStatus = 2;
    static constexpr int AbortedStatus = 130;

    struct Request {
        std::string file;
        double durationS = 60.0;
        double rate = 1000.0;
    };

    CConsoleRecording(CTarvik& model, Request request, std::FILE* out,
                      std::function<void(int status)> finished);

    void Start();
    // Progress, and the end once the recorder has finished; every few hundred ms.
    void Tick();
    // Ctrl-C: the recording stops, the file keeps what was recorded.
    void Abort();
    bool IsRunning() const { return m_running; }
    // The outcome as a JSON object (valid once finished).
    CJsonText Result() const { return m_result; }

private:
    void Finish(int status);
    void Say(const std::string& line);

    CTarvik& m_model;
    Request m_request;
    std::FILE* m_out;
    std::function<void(int)> m_finished;
    CConsoleProgress m_progress;
    CJsonText m_result;
    bool m_running = false;
    bool m_aborted = false;
};
