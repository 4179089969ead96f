// The console's small texts: the progress bar and lines, the JSON result,
// and the display probe that decides between window and console.

#include "CConsoleProgress.h"
#include "CJsonText.h"
#include "DisplayProbe.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(ConsoleProgress, BarAndLineShowShareAndTimeLeft)
{
    struct Case {
        unsigned done, total;
        double remaining;
        const char* bar;
        const char* line;
    };
    // Rows pin the edge cases. The bar has 30 cells; 3 of 1023 shows 0 %; 12.4 s shows as 12 s and
    // 125 s as 2 min 5 s. A total of 0 counts as finished, and a negative time left shows as 0 s.
    const Case cases[] = {
        {0, 10, 12.4, "[------------------------------]   0 %  12 s left", "Sweep: 0 % (0/10), 12 s left"},
        {5, 10, 6.0, "[###############---------------]  50 %  6 s left", "Sweep: 50 % (5/10), 6 s left"},
        {1023, 1023, 0.0, "[##############################] 100 %  0 s left",
         "Sweep: 100 % (1023/1023), 0 s left"},
        {3, 1023, 125.0, "[------------------------------]   0 %  2 min 5 s left",
         "Sweep: 0 % (3/1023), 2 min 5 s left"},
        {7, 0, -1.0, "[##############################] 100 %  0 s left", "Sweep: 100 % (7/0), 0 s left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CConsoleProgress::Bar(c.done, c.total, c.remaining), c.bar);
        EXPECT_EQ(CConsoleProgress::Line("Sweep", c.done, c.total, c.remaining), c.line);
    }
}

TEST(JsonText, StringsAreEscapedAndNumbersExact)
{
    EXPECT_EQ(CJsonText::Quote("plain"), "\"plain\"");
    EXPECT_EQ(CJsonText::Quote("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
    EXPECT_EQ(CJsonText::Quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    // Keys come out in the order added, and the double is written with all 17 of its significant
    // digits. NaN becomes null, and a nested builder is embedded as an object.
    const std::string text = CJsonText()
                                 .Add("f", 155000.03658235073)
                                 .Add("n", std::int64_t{-3})
                                 .Add("b", true)
                                 .Add("nan", std::nan(""))
                                 .Add("o", CJsonText().Add("s", "x"))
                                 .Text();
    EXPECT_EQ(text,
              "{\"f\": 155000.03658235073, \"n\": -3, \"b\": true, \"nan\": null, \"o\": {\"s\": \"x\"}}");
}

// A listening unix socket standing in for a display server.
class FakeDisplay {
public:
    explicit FakeDisplay(const std::string& path)
    {
        // The socket is bound to the path and listening, so a connect to it succeeds; the probe
        // counts that as a display answering. path.copy writes at most sizeof sun_path - 1 bytes
        // into the zeroed address, so the name stays terminated.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
    }
    ~FakeDisplay() { ::close(m_fd); }

private:
    int m_fd = -1;
};

TEST(DisplayProbe, TheWindowOnlyWhereADisplayAnswers)
{
    TempFolder runtime;
    // Only wayland-7 exists in the runtime folder. wayland-8 in the same folder has no socket, and
    // nothing serves display :917.
    FakeDisplay wayland(runtime / "wayland-7");
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        bool canOpen;
    };
    // Offscreen and minimal need no server and pass at once. An explicit xcb makes a present
    // Wayland socket irrelevant, while an explicit wayland with its socket passes. WAYLAND_DISPLAY
    // may be a name under XDG_RUNTIME_DIR or a full path.
    const Case cases[] = {
        {"nothing set", {}, false},
        {"offscreen chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"minimal chosen", {{"QT_QPA_PLATFORM", "minimal"}}, true},
        {"wayland answers", {{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime.Path()}}, true},
        {"wayland by path", {{"WAYLAND_DISPLAY", runtime / "wayland-7"}}, true},
        {"wayland silent", {{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", runtime.Path()}}, false},
        {"X display that nobody serves", {{"DISPLAY", ":917"}}, false},
        {"malformed DISPLAY", {{"DISPLAY", "nonsense"}}, false},
        {"xcb chosen, only wayland there",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runtime.Path()}},
         false},
        {"wayland chosen and there",
         {{"QT_QPA_PLATFORM", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-7"},
          {"XDG_RUNTIME_DIR", runtime.Path()}},
         true},
    };
    for (const Case& c : cases) {
        // The probe reads its environment only through this lookup, so each case supplies its own
        // variables without touching the process environment. An unset name maps to nullptr.
        const DisplayProbe::Verdict verdict = DisplayProbe::Check([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(verdict.canOpen, c.canOpen) << c.what;
        // A reason is given exactly when the window cannot open.
        EXPECT_EQ(verdict.reason.empty(), c.canOpen) << c.what << ": " << verdict.reason;
    }
}

}  // namespace
