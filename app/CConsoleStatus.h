#pragma once

#include "CLinkHdl.h"
#include "EventRecord.h"

#include <cstdio>
#include <string>

class CTarvik;

// The console mode's live status line: detection, lock and frequency shift
// of the model, written again whenever one of them changes. On a terminal
// the line is rewritten in place; into a file or pipe each change is a line.
class CConsoleStatus : public CLinkHdl {
public:
    CConsoleStatus(CTarvik& model, std::FILE* out, bool inPlace);
    ~CConsoleStatus();
    CConsoleStatus(const CConsoleStatus&) = delete;
    CConsoleStatus& operator=(const CConsoleStatus&) = delete;

    // The line for the model's current state.
    static std::string StatusLine(const CTarvik& model);
    // Writes the line if it differs from the last one written.
    void Refresh();
    // Ends an in-place line with a line break.
    void Finish();

private:
    int OnModelEvent(const EventRecord& event);

    CTarvik& m_model;
    std::FILE* m_out;
    bool m_inPlace;
    std::string m_last;
};
