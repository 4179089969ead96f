#pragma once

#include "CFileTarget.h"
#include "SweepRecord.h"

#include <string>
#include <string_view>

// Sweep files: one line per sample with the frequency, the amplitude and the
// phase in degrees, ";"-separated, each number as printf's "%.9g" writes it
// (without the locale), CR LF line ends.
//
// Legacy format (the default): those lines and nothing else.
// Header format: first comment lines "# key = value" (a "#" line without a
// key is a plain comment), then the column-name line kColumnLine, then the
// same data lines. Keys are letters, digits and '_'; values run to the end
// of the line. README.md lists the keys the program writes.
//
// The reader takes both formats, LF or CR LF, and refuses anything else
// with the line number: a data line needs exactly three strict numbers, and
// header lines come before the first data line.
class CSweepFile {
public:
    enum class Format {
        Legacy,
        Header,
    };

    enum class SaveStatus {
        Written,
        NothingRecorded,  // no samples: no file is made
        Refused,          // the target is never replaced (see CFileTarget)
        Failed,           // the system refused a step
    };

    struct SaveResult {
        SaveStatus status = SaveStatus::Failed;
        std::string path;    // the file written, a symbolic link resolved
        std::string reason;  // empty when written
    };

    struct ReadResult {
        bool ok = false;
        std::string error;  // "line 12: ..." when not ok
        unsigned line = 0;  // the offending line, 0 for the whole file
        Format format = Format::Legacy;
        SweepRecord record;
        SweepHeader header;
    };

    static constexpr const char* kColumnLine = "Frequency [Hz];Amplitude [V];Phase [deg]";
    // Larger files are refused by the reader (1023 samples take ~40 kB).
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    // The model's samples (`count` triples of amplitude, phase in radians,
    // deviation) as columns. The frequency starts at `startFrq` and grows by
    // (last - start) / (count - 1) per sample, by repeated addition as the
    // file has always been written; one sample has the start frequency.
    static SweepRecord FromBuffer(const double* samples, unsigned count, double startFrq, double lastFrq);
    // The same with each sample's own frequency (`count` values, Hz).
    static SweepRecord FromBuffer(const double* samples, const double* frequencies, unsigned count);

    // The whole file text.
    static std::string Text(const SweepRecord& record, Format format, const SweepHeader& header = {});
    // The text of one data line, including its CR LF.
    static std::string FormatLine(double frequency, double amplitude, double phaseRad);

    // Writes the file safely (CFileTarget); NothingRecorded for no samples.
    static SaveResult Write(const std::string& fileName, const SweepRecord& record, Format format,
                            const SweepHeader& header = {});
    // The legacy file of the model's samples; true when written.
    static bool Save(const std::string& fileName, const double* samples, unsigned count, double startFrq,
                     double lastFrq);

    static ReadResult Parse(std::string_view text);
    // Reads a file; a FIFO, device or folder is refused without blocking.
    static ReadResult Read(const std::string& fileName);

    // Value of `key` in a header, nullptr when absent.
    static const std::string* Find(const SweepHeader& header, std::string_view key);
};
