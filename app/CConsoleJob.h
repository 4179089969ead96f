#pragma once

#include "CLinkHdl.h"
#include "EventRecord.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class CTarvik;

// The console mode's work list: optionally a centre-frequency search, then
// optionally a frequency sweep saved to a file, one after the other on the
// owner thread. Reports each step on `out` and calls `finished` with the
// program's exit status once the list is done.
class CConsoleJob : public CLinkHdl {
public:
    struct Request {
        bool search = false;
        std::string sweepFile;  // empty: no sweep

        bool IsEmpty() const { return !search && sweepFile.empty(); }
    };

    // Runs a function later on the owner thread (the event loop's post).
    using Post = std::function<void(std::function<void()>)>;

    CConsoleJob(CTarvik& model, Post post, Request request, std::FILE* out,
                std::function<void(int status)> finished);
    ~CConsoleJob();
    CConsoleJob(const CConsoleJob&) = delete;
    CConsoleJob& operator=(const CConsoleJob&) = delete;

    // Starts the first step; call on the owner thread once the port is open.
    void Start();

private:
    enum class Step {
        Idle,
        Searching,
        Sweeping,
        Done
    };

    int OnModelEvent(const EventRecord& event);
    void OnSearchFinished(std::int32_t result);
    void OnSweepStopped();
    void StartSweep();
    void Finish(int status);

    CTarvik& m_model;
    Post m_post;
    Request m_request;
    std::FILE* m_out;
    std::function<void(int)> m_finished;
    Step m_step = Step::Idle;
};
