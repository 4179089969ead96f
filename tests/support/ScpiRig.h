/*
 * Wires the whole SCPI stack: a simulated box on the manual clock, the model over it with its
 * delay, timers and sweep event, the auto proxy with a wall clock, then the dispatcher with the
 * shared lock, an identity and the save folder. Sessions a and b both go through that one
 * dispatcher and lock.
 */
#pragma once

#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CManualWallClock.h"
#include "CScpiDispatcher.h"
#include "CScpiLock.h"
#include "CScpiParser.h"
#include "CScpiSession.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
#include "NumberText.h"
#include "RunClockUntil.h"
#include "TempFolder.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// The SCPI dispatcher over the model on the simulated box, on a manual
// clock, with two clients and a save folder of its own.
class ScpiRig {
public:
    // Members are built in their declaration order, not this list's, so saves and clock exist
    // before box and dispatcher use them.
    ScpiRig()
        : box(Config(), &clock), delay(std::chrono::nanoseconds{0}), timers(clock), sweepEvent(clock),
          model(box, delay, timers, sweepEvent), proxy(model, wallClock),
          dispatcher(proxy, lock, Identity(), CScpiSaveFolder(std::filesystem::path(saves.Path())))
    {
        model.OpenPort("1");
    }

    static CSimConfig Config()
    {
        CSimConfig config;
        config.f0 = 155000;
        config.q = 250;
        return config;
    }
    static CScpiDispatcher::Identity Identity()
    {
        CScpiDispatcher::Identity identity;
        identity.serial = "labpc";
        identity.version = "1.0.0.1";
        return identity;
    }

    // Runs one program message as the server would; "<wait>" when a unit
    // waits for the running operation.
    std::string Run(CScpiSession& session, const std::string& message)
    {
        const ScpiProgram program = CScpiParser::Parse(message);
        // A parse error is queued on the session, yet whatever commands did parse still run.
        if (program.error != 0)
            session.PushError(program.error, program.detail);
        std::vector<std::string> answers;
        // The first command that waits ends the message; the answers gathered so far are dropped.
        for (const ScpiCommand& command : program.commands)
            if (dispatcher.Execute(session, command, answers) == CScpiDispatcher::Flow::Wait)
                return "<wait>";
        std::string text;
        for (const std::string& answer : answers)
            text += (text.empty() ? "" : ";") + answer;
        return text;
    }
    std::string Run(const std::string& message) { return Run(a, message); }
    std::string Error(CScpiSession& session) { return Run(session, "SYST:ERR?"); }
    std::string Error() { return Error(a); }
    // The number of an error line.
    static int Number(const std::string& error)
    {
        // The text before the first comma, e.g. -113 from "-113,...", and 1 when that text is not
        // an integer.
        return static_cast<int>(NumberText::ParseInt32(error.substr(0, error.find(','))).value_or(1));
    }
    // -1e300 marks an answer that is not a number.
    double Value(const std::string& query) { return NumberText::ParseDouble(Run(query)).value_or(-1e300); }

    bool RunUntilIdle(std::uint64_t limitMs)
    {
        // Steps the clock by kRunStepMs, processing queued Qt events after each step, and is false
        // if the model is still busy after limitMs.
        return RunClockUntil(
            clock, limitMs, [this] { return !model.IsBusy(); }, [] { QCoreApplication::processEvents(); });
    }

    TempFolder saves{"scpi-saves"};
    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    CTarvik model;
    CManualWallClock wallClock;
    CTarvikAppAutoProxy proxy;
    CScpiLock lock;
    CScpiDispatcher dispatcher;
    CScpiSession a{1, "127.0.0.1:4001"};
    CScpiSession b{2, "127.0.0.1:4002"};
};
