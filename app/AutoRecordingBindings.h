#pragma once

#include "CAutoDispatchTable.h"

#include <QVariant>

#include <string>

// The recorder's members of the automation interface: start and stop a
// recording, read its status and the newest samples as arrays.
namespace AutoRecordingBindings {

using Target = CAutoDispatchTable::Target;

// StartRecording(rate, seconds, file): the file is created with the rights
// of the user who runs the program; an empty name records without a file.
QVariant Start(const Target& target, const QVariantList& args);
QVariant Stop(const Target& target, const QVariantList& args);
// The recorder's status as a{sv}.
QVariant Status(const Target& target, const QVariantList& args);
// The newest `count` samples as arrays: shift, amplitude, phase, locked,
// state, the number of the first, and the rate.
QVariant Recent(const Target& target, const QVariantList& args);
QVariant MaxRate(const Target& target);

// The model's refusal of a start, checked beforehand.
std::string Request(const CTarvik& model, const QVariantList& args);

}  // namespace AutoRecordingBindings
