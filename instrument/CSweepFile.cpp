#include "CSweepFile.h"

#include "CAtomicFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A target given as a symbolic link is written where the link points, as
// opening it for writing would, instead of replacing the link itself.
std::string ResolveTarget(const std::string& fileName)
{
    struct stat st {};
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(fileName.c_str(), resolved))
            return resolved;
    }
    return fileName;
}

// Opens a new, exclusive file beside `target`; the usual creation mode
// (0666 less the umask) applies, so the final file looks like any other.
int OpenTemporary(const std::string& target, std::string& tempName)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempName = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

std::string CSweepFile::FormatLine(double frequency, double amplitude, double phaseRad)
{
    char line[96];
    const int n =
        std::snprintf(line, sizeof line, "%.9g;%.9g;%.9g\r\n", frequency, amplitude, phaseRad * 180.0 / kPi);
    if (n < 0)
        return {};
    return std::string(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                       : sizeof line - 1);
}

bool CSweepFile::Save(const std::string& fileName, const double* samples, unsigned count, double startFrq,
                      double lastFrq)
{
    if (count == 0 || samples == nullptr || fileName.empty())
        return false;

    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 48);
    // The step is only used from the second line on, so one sample needs none.
    const double step = count > 1 ? (lastFrq - startFrq) / static_cast<double>(count - 1) : 0.0;
    double frequency = startFrq;
    for (unsigned i = 0; i < count; ++i) {
        const double* sample = samples + 3 * static_cast<std::size_t>(i);
        text += FormatLine(frequency, sample[0], sample[1]);
        frequency += step;
    }

    const std::string target = ResolveTarget(fileName);
    std::string tempName;
    const int fd = OpenTemporary(target, tempName);
    if (fd < 0)
        return false;
    bool ok = CAtomicFile::WriteAll(fd, text);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(tempName.c_str());
    return ok;
}
