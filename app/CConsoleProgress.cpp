/*
 * Renders progress in one of two ways. On a terminal, Update rewrites one bar in place with a
 * carriage return and an erase-to-end-of-line escape. Elsewhere, it prints a full line only when
 * the percentage enters a new tenth. Begin resets the tenth, so each phase prints again. End adds
 * the line break an in-place bar lacks.
 */
#include "CConsoleProgress.h"

#include <algorithm>
#include <cmath>

namespace {

int Percent(unsigned done, unsigned total)
{
    // A total of 0 reports 100.
    if (total == 0)
        return 100;
    // The percentage is computed in 64 bits and capped, so 7 of 5 gives 140, which is shown as
    // 100.
    return static_cast<int>(std::min<unsigned long long>(100ULL, 100ULL * done / total));
}

std::string Remaining(double seconds)
{
    const long whole = std::lround(std::max(0.0, seconds));
    if (whole >= 60)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s left";
    return std::to_string(whole) + " s left";
}

}  // namespace

void CConsoleProgress::Begin(std::string label)
{
    End();
    m_label = std::move(label);
    m_lastTenth = -1;
}

std::string CConsoleProgress::Bar(unsigned done, unsigned total, double remainingSeconds)
{
    const int percent = Percent(done, total);
    // For example, 50 % gives 50 × 30 / 100 = 15 '#' and 15 '-'.
    const int filled = percent * BarWidth / 100;
    std::string text = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "] ";
    const std::string number = std::to_string(percent);
    text += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + " %  ";
    return text + Remaining(remainingSeconds);
}

std::string CConsoleProgress::Line(const std::string& label, unsigned done, unsigned total,
                                   double remainingSeconds)
{
    return label + ": " + std::to_string(Percent(done, total)) + " % (" + std::to_string(done) + "/" +
           std::to_string(total) + "), " + Remaining(remainingSeconds);
}

void CConsoleProgress::Update(unsigned done, unsigned total, double remainingSeconds)
{
    if (m_terminal) {
        const std::string bar = m_label + " " + Bar(done, total, remainingSeconds);
        // An identical bar is not written again.
        if (bar == m_lastBar)
            return;
        std::fprintf(m_out, "\r%s\x1b[K", bar.c_str());
        std::fflush(m_out);
        m_lastBar = bar;
        return;
    }
    const int tenth = Percent(done, total) / 10;
    // For example, 37 % gives tenth 3; nothing more prints until 40 %.
    if (tenth <= m_lastTenth)
        return;
    m_lastTenth = tenth;
    std::fprintf(m_out, "%s\n", Line(m_label, done, total, remainingSeconds).c_str());
    std::fflush(m_out);
}

void CConsoleProgress::End()
{
    if (m_terminal && !m_lastBar.empty()) {
        std::fprintf(m_out, "\n");
        std::fflush(m_out);
    }
    m_lastBar.clear();
}
