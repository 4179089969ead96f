/*
 * Builds the text of a short recorded trace and writes it through CFileTarget. Text emits the
 * header lines, then the column line, then one ';'-separated row per sample. Write checks the row
 * limit before any text is built, so an oversized trace costs no formatting.
 */
#include "CRecordingCsv.h"

#include "NumberText.h"

#include <cmath>

namespace {

// A NaN or infinite value becomes an empty field, which is how a value not read shows in the row.
std::string Value(double value)
{
    return std::isfinite(value) ? NumberText::Shortest(value) : std::string{};
}

}  // namespace

std::string CRecordingCsv::Text(const std::vector<RecorderSample>& samples, std::uint64_t firstIndex,
                                const RecordingHeader& header)
{
    std::string text = "# Tarvik plus recording\n";
    text += "# SampleRate = " + NumberText::Shortest(header.rate) + "\n";
    text += "# StartTimeUtc = " + header.startTimeUtc + "\n";
    text += "# FirstSample = " + NumberText::Integer(static_cast<std::int64_t>(firstIndex)) + "\n";
    // Text entries come first, then numeric ones, each group in the header's own order.
    for (const auto& [name, value] : header.texts)
        text += "# " + name + " = " + value + "\n";
    for (const RecordingHeader::Number& n : header.numbers)
        text += "# " + n.name + " = " + NumberText::Shortest(n.value) + "\n";
    text += "Time [s];Shift [Hz];Amplitude [V];Phase [rad];Locked;State\n";
    // Roughly 64 characters per row are reserved so that appending rows does not reallocate over
    // and over; longer rows still grow the string.
    text.reserve(text.size() + samples.size() * 64);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const RecorderSample& s = samples[i];
        // Time comes from the absolute sample number: firstIndex 1000 at rate 100 puts row i = 5
        // at 10.05 s. A rate not above zero gives 0 for every row.
        const double t = header.rate > 0.0 ? static_cast<double>(firstIndex + i) / header.rate : 0.0;
        // A negative locked value means it was not read and leaves the field empty.
        text += Value(t) + ';' + Value(s.shift) + ';' + Value(s.amplitude) + ';' + Value(s.phase) + ';' +
                (s.locked < 0 ? std::string{} : NumberText::Integer(s.locked)) + ';' +
                SampleStateName(s.state) + '\n';
    }
    return text;
}

CFileTarget::Result CRecordingCsv::Write(const std::string& path, const std::vector<RecorderSample>& samples,
                                         std::uint64_t firstIndex, const RecordingHeader& header)
{
    // Exactly kMaxRows samples are still written; a refusal carries the path and reason, and no
    // file is touched.
    if (samples.size() > kMaxRows) {
        CFileTarget::Result refused;
        refused.status = CFileTarget::Status::Refused;
        refused.path = path;
        refused.reason = "more than " + NumberText::Integer(static_cast<std::int64_t>(kMaxRows)) +
                         " samples: keep the recording's HDF5 file instead";
        return refused;
    }
    return CFileTarget::Write(path, Text(samples, firstIndex, header));
}
