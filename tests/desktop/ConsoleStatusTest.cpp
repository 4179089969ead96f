/*
 * Checks the one-line console status text built from a model on the simulated box, and the writer
 * that prints it. StatusLine is a static function of the model alone, so the first two tests walk
 * a model through its states and compare the text: no port, open but unlocked, locked, box
 * unplugged, and back-end errors. The third test drives a CConsoleStatus object over a temporary
 * file and reads back what it wrote, once in place and once as lines.
 */
#include "DesktopFixture.h"

#include "CConsoleStatus.h"
#include "FakePortIO.h"

#include <cstdio>
#include <string>

namespace {

class ConsoleStatus : public DesktopFixture {
protected:
    // Reads back everything written to the file so far. The flush pushes buffered output into the
    // file before rewind moves back to its start, so call this only after writing is done.
    std::string Written(std::FILE* file)
    {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }
};

TEST_F(ConsoleStatus, LineFollowsDetectionLockAndShift)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    EXPECT_EQ(CConsoleStatus::StatusLine(model), "LPT1: Communication down");

    ASSERT_TRUE(model.OpenPort("1"));
    model.SetCenterFrq(120000.0);  // far from the resonance
    clock.Advance(2000);
    EXPECT_EQ(CConsoleStatus::StatusLine(model), "LPT1: UnLocked");

    // At 155 kHz the lock comes within three seconds. The line then starts with the input
    // frequency in apostrophe-grouped digits and carries a dF part, whose digits are not pinned.
    model.SetCenterFrq(155000.0);
    clock.Advance(3000);
    const std::string locked = CConsoleStatus::StatusLine(model);
    EXPECT_EQ(locked.rfind("LPT1: Locked  Input 155'0", 0), 0u) << locked;
    EXPECT_NE(locked.find("  dF "), std::string::npos) << locked;

    // Unplugging stops the answers. One second later the model reports the box missing and, with
    // no back-end error, the line names the port and what to check.
    Box().Unplug();
    clock.Advance(1000);
    EXPECT_EQ(CConsoleStatus::StatusLine(model),
              "LPT1: Tarvik plus Hardware not detected! (no answer from the box on LPT1: check that it is "
              "switched on and its cable is plugged in; see docs/hardware.md)");
}

TEST_F(ConsoleStatus, ABackEndFailureSaysWhy)
{
    FakePortIO port;  // answers nothing: no box behind it
    port.lastError = "ppdev: cannot open /dev/parport0 (Permission denied)";
    CTarvik model(port, delay, timers, sweepEvent);
    EXPECT_EQ(model.GetLinkError(), port.lastError);
    EXPECT_EQ(CConsoleStatus::StatusLine(model), "LPT1: Communication down (" + port.lastError + ")");
    // With a base for port 1 the open is asserted to succeed, but the box still answers nothing.
    // The line turns to "not detected" and quotes the back-end's latest error, read when the line
    // is built.
    port.bases[1] = 0x378;
    ASSERT_TRUE(model.OpenPort("1"));
    port.lastError = "ppdev: reading the port failed: No such device";
    EXPECT_EQ(CConsoleStatus::StatusLine(model),
              "LPT1: Tarvik plus Hardware not detected! (" + port.lastError + ")");
    // The back-end has nothing to say: the port and the next step are named.
    port.lastError.clear();
    // Once the back-end names its device, the fallback text adds it in brackets after the port.
    port.device = "/dev/parport0";
    EXPECT_EQ(
        CConsoleStatus::StatusLine(model),
        "LPT1: Tarvik plus Hardware not detected! (no answer from the box on LPT1 (/dev/parport0): check "
        "that it is switched on and its cable is plugged in; see docs/hardware.md)");
}

TEST_F(ConsoleStatus, WritesOnlyChangesInPlaceOrAsLines)
{
    // Each mode gets its own temporary file and model. The inner block ends CConsoleStatus before
    // the file is read, so whatever it writes on the way out is in the text; the in-place run ends
    // with a newline.
    for (const bool inPlace : {true, false}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            CTarvik model(Box(), delay, timers, sweepEvent);
            CConsoleStatus status(model, out, inPlace);
            status.Refresh();
            status.Refresh();  // unchanged: nothing written
            model.OpenPort("1");
            model.SetCenterFrq(120000.0);
            clock.Advance(1000);
            model.ClosePort();  // shows as any loss of the link does
        }
        const std::string text = Written(out);
        std::fclose(out);
        if (inPlace) {
            // In place, each change starts with a carriage return and ends with the
            // erase-to-end-of-line escape, so a shorter line leaves no tail of a longer one. The
            // second Refresh added nothing, and the closed port shows as down again.
            EXPECT_EQ(
                text,
                "\rLPT1: Communication down\x1b[K\rLPT1: UnLocked\x1b[K\rLPT1: Communication down\x1b[K\n");
        } else {
            EXPECT_EQ(text, "LPT1: Communication down\nLPT1: UnLocked\nLPT1: Communication down\n");
        }
    }
}

}  // namespace
