/*
 * Converts sweep samples between the model's buffers, the SweepRecord columns and the
 * semicolon-separated file text. Writing builds the whole text (optional title, header and column
 * lines, then data lines with phase turned from radians to degrees) and hands it to CFileTarget;
 * Save is the legacy-format shortcut over FromBuffer and Write. Reading opens without blocking,
 * refuses non-regular or oversized files and collects the text for Parse. Parse walks the text
 * line by line, gathering header keys and data columns, and stops at the first malformed line,
 * reporting its number.
 */
#include "CSweepFile.h"

#include "NumberText.h"
#include "TrimBlanks.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDigits = 9;  // "%.9g"
constexpr const char* kTitleLine = "# Tarvik plus frequency sweep";

// A key starts with a letter and holds only letters, digits and '_'; "Fit_2" passes while "2Fit"
// and "Fit-2" fail, so a '#' comment with prose before '=' is not taken as a key.
bool IsKey(std::string_view key)
{
    if (key.empty() || !std::isalpha(static_cast<unsigned char>(key.front())))
        return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// A header value stays on its line.
std::string OneLine(std::string value)
{
    // CR and LF become spaces, so Parse reads the value back as one header entry instead of
    // meeting a broken or empty line.
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

CSweepFile::ReadResult Error(unsigned line, const std::string& what)
{
    CSweepFile::ReadResult result;
    result.line = line;
    result.error = line ? "line " + std::to_string(line) + ": " + what : what;
    return result;
}

std::string Shown(std::string_view text)
{
    // At most 40 characters of the bad token are quoted, control bytes become '?', and "..." marks
    // a cut, so the error message stays short and printable.
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace

SweepRecord CSweepFile::FromBuffer(const double* samples, unsigned count, double startFrq, double lastFrq)
{
    SweepRecord record;
    // A null buffer yields an empty record, which Write reports as NothingRecorded.
    if (samples == nullptr)
        return record;
    record.frequencies.reserve(count);
    record.amplitudes.reserve(count);
    record.phases.reserve(count);
    // The step is only used from the second sample on, so one sample needs none.
    const double step = count > 1 ? (lastFrq - startFrq) / static_cast<double>(count - 1) : 0.0;
    // Accumulated rather than computed as start + i * step, so rounding builds up along the sweep
    // and the last value need not equal lastFrq exactly.
    double frequency = startFrq;
    for (unsigned i = 0; i < count; ++i) {
        const double* sample = samples + 3 * static_cast<std::size_t>(i);
        record.frequencies.push_back(frequency);
        record.amplitudes.push_back(sample[0]);
        record.phases.push_back(sample[1]);
        frequency += step;
    }
    return record;
}

SweepRecord CSweepFile::FromBuffer(const double* samples, const double* frequencies, unsigned count)
{
    SweepRecord record;
    if (samples == nullptr || frequencies == nullptr)
        return record;
    // The tuned frequencies are copied as given; each triple supplies only amplitude and phase,
    // and its deviation is dropped.
    record.frequencies.assign(frequencies, frequencies + count);
    record.amplitudes.reserve(count);
    record.phases.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const double* sample = samples + 3 * static_cast<std::size_t>(i);
        record.amplitudes.push_back(sample[0]);
        record.phases.push_back(sample[1]);
    }
    return record;
}

std::string CSweepFile::FormatLine(double frequency, double amplitude, double phaseRad)
{
    // Phase is written in degrees: pi/2 radians appears as 90.
    return NumberText::General(frequency, kDigits) + ";" + NumberText::General(amplitude, kDigits) + ";" +
           NumberText::General(phaseRad * 180.0 / kPi, kDigits) + "\r\n";
}

std::string CSweepFile::Text(const SweepRecord& record, Format format, const SweepHeader& header)
{
    std::string text;
    // Reserves a rough 48 bytes per data line and 40 per header entry to limit reallocation; the
    // text may still grow past it.
    text.reserve(record.Size() * 48 + header.size() * 40);
    // The legacy format writes no title, header or column line, only data.
    if (format == Format::Header) {
        text += kTitleLine;
        text += "\r\n";
        for (const auto& [key, value] : header)
            text += "# " + key + " = " + OneLine(value) + "\r\n";
        text += kColumnLine;
        text += "\r\n";
    }
    for (std::size_t i = 0; i < record.Size(); ++i)
        text += FormatLine(record.frequencies[i], record.amplitudes[i], record.phases[i]);
    return text;
}

CSweepFile::SaveResult CSweepFile::Write(const std::string& fileName, const SweepRecord& record,
                                         Format format, const SweepHeader& header)
{
    // An empty record never reaches CFileTarget, so no empty file is created.
    if (record.Size() == 0)
        return SaveResult{SaveStatus::NothingRecorded, fileName, "nothing recorded: no sweep to save"};
    const CFileTarget::Result written = CFileTarget::Write(fileName, Text(record, format, header));
    // Failed leaves the switch and falls to the final return, which also serves any status outside
    // the three cases.
    switch (written.status) {
    case CFileTarget::Status::Written:
        return SaveResult{SaveStatus::Written, written.path, {}};
    case CFileTarget::Status::Refused:
        return SaveResult{SaveStatus::Refused, written.path, written.reason};
    case CFileTarget::Status::Failed:
        break;
    }
    return SaveResult{SaveStatus::Failed, written.path, written.reason};
}

bool CSweepFile::Save(const std::string& fileName, const double* samples, unsigned count, double startFrq,
                      double lastFrq)
{
    // Only Written counts as success; NothingRecorded, Refused and Failed all give false.
    return Write(fileName, FromBuffer(samples, count, startFrq, lastFrq), Format::Legacy).status ==
           SaveStatus::Written;
}

CSweepFile::ReadResult CSweepFile::Parse(std::string_view text)
{
    ReadResult result;
    bool inData = false;
    bool columns = false;
    unsigned number = 0;
    while (!text.empty()) {
        ++number;
        // Each pass takes the text up to '\n'. The last line needs no terminator, and the trailing
        // '\r' is dropped below, so LF and CR LF files read the same.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // An empty line anywhere is an error. A final line end does not make one, because the loop
        // stops once the text is used up: "1;2;3\n" reads as one line.
        if (line.empty())
            return Error(number, "empty line");
        // '#' lines mark the header format and are refused once a data line has been read.
        if (line.front() == '#') {
            if (inData)
                return Error(number, "header line after the samples");
            result.format = Format::Header;
            const std::string_view body = line.substr(1);
            const std::size_t equals = body.find('=');
            if (equals == std::string_view::npos)
                continue;  // a plain comment
            const std::string_view key = TrimBlanks(body.substr(0, equals));
            if (!IsKey(key))
                continue;  // prose that happens to hold '='
            // A repeated key is refused rather than one value overriding the other.
            if (Find(result.header, key))
                return Error(number, "key " + std::string(key) + " given twice");
            result.header.emplace_back(std::string(key), std::string(TrimBlanks(body.substr(equals + 1))));
            continue;
        }
        // The column line is accepted once and only before any data; it also marks the header
        // format.
        if (line == kColumnLine) {
            if (inData || columns)
                return Error(number, "column names after the samples");
            columns = true;
            result.format = Format::Header;
            continue;
        }

        double values[3];
        std::size_t field = 0;
        std::string_view rest = line;
        while (true) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view token = rest.substr(0, semicolon);
            // Checked before parsing the token, so a fourth field is refused even when it holds a
            // number.
            if (field == 3)
                return Error(number, "more than three fields");
            const auto value = NumberText::ParseDouble(token);
            if (!value)
                return Error(number,
                             "field " + std::to_string(field + 1) + " is not a number: " + Shown(token));
            values[field++] = *value;
            if (semicolon == std::string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
        }
        // "1000;0.5" ends with two fields and reports "found 2 fields".
        if (field != 3)
            return Error(number, "expected frequency;amplitude;phase, found " + std::to_string(field) +
                                     " field" + (field == 1 ? "" : "s"));
        inData = true;
        result.record.frequencies.push_back(values[0]);
        result.record.amplitudes.push_back(values[1]);
        // Degrees back to radians, the inverse of FormatLine.
        result.record.phases.push_back(values[2] * kPi / 180.0);
    }
    if (result.record.Size() == 0)
        return Error(0, "the file holds no samples");
    result.ok = true;
    return result;
}

CSweepFile::ReadResult CSweepFile::Read(const std::string& fileName)
{
    // Non-blocking: a FIFO opens at once and is refused below.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Error(0, "cannot open " + fileName + ": " + std::strerror(errno));
    // fstat runs on the descriptor already opened, so the checked file is the one read; anything
    // but a regular file is closed and refused.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error(0, fileName + " is not an ordinary file");
    }
    // The stated size is checked first and the growing text again in the loop, so a file that
    // grows during reading is still cut off.
    if (static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
        ::close(fd);
        return Error(0, fileName + " is too large for a sweep");
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            return Error(0, "cannot read " + fileName + ": " + std::strerror(error));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxFileSize) {
            ::close(fd);
            return Error(0, fileName + " is too large for a sweep");
        }
    }
    ::close(fd);
    return Parse(text);
}

const std::string* CSweepFile::Find(const SweepHeader& header, std::string_view key)
{
    // Linear search in header order, first match; Parse keeps keys unique.
    for (const auto& [name, value] : header)
        if (name == key)
            return &value;
    return nullptr;
}
