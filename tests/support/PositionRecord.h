#pragma once

#include "CRegistry.h"

#include <ostream>
#include <string>

// A dialog's stored place, value by value; kMissing stands for a value the
// section does not hold (read) or that is left out (written).
struct PositionRecord {
    static constexpr int kMissing = -5;

    int valid = kMissing, left = kMissing, right = kMissing, top = kMissing;
    int bottom = kMissing, visibility = kMissing, state = kMissing;

    bool operator==(const PositionRecord&) const = default;
};

// The value names in the order the dialog writes them.
struct PositionRecordField {
    const char* name;
    int PositionRecord::*value;
};

inline constexpr PositionRecordField kPositionRecordFields[] = {
    {"(valid)", &PositionRecord::valid}, {"Left", &PositionRecord::left},
    {"Right", &PositionRecord::right},   {"Top", &PositionRecord::top},
    {"Bottom", &PositionRecord::bottom}, {"Visibility", &PositionRecord::visibility},
    {"State", &PositionRecord::state},
};

inline void PrintTo(const PositionRecord& r, std::ostream* os)
{
    for (const PositionRecordField& f : kPositionRecordFields)
        *os << f.name << "=" << r.*f.value << " ";
}

inline PositionRecord ReadPositionRecord(CRegistry& registry, const std::string& section)
{
    PositionRecord record;
    for (const PositionRecordField& f : kPositionRecordFields)
        record.*f.value = registry.GetInt(section, f.name, PositionRecord::kMissing);
    return record;
}

// Writes every value that is not kMissing; false when one write fails.
inline bool WritePositionRecord(CRegistry& registry, const std::string& section, const PositionRecord& record)
{
    bool written = true;
    for (const PositionRecordField& f : kPositionRecordFields)
        if (record.*f.value != PositionRecord::kMissing)
            written = registry.SetInt(section, f.name, record.*f.value) && written;
    return written;
}
