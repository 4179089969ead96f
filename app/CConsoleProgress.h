#pragma once

#include <cstdio>
#include <string>

// Progress of a console job: on a terminal one bar rewritten in place with
// the estimated time left; into a file or pipe one line at each tenth.
class CConsoleProgress {
public:
    static constexpr int BarWidth = 30;

    CConsoleProgress(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    // A new phase ("Sweep", "Search"): the next update starts a new bar.
    void Begin(std::string label);
    // `done` of `total` steps, about `remainingSeconds` left.
    void Update(unsigned done, unsigned total, double remainingSeconds);
    // Ends an in-place bar with a line break (nothing otherwise).
    void End();

    // "[#####-----]  50 %  12 s left" for the terminal; "Sweep: 50 % (5/10),
    // 12 s left" as a line.
    static std::string Bar(unsigned done, unsigned total, double remainingSeconds);
    static std::string Line(const std::string& label, unsigned done, unsigned total, double remainingSeconds);

private:
    std::FILE* m_out;
    bool m_terminal;
    std::string m_label;
    int m_lastTenth = -1;
    std::string m_lastBar;
};
