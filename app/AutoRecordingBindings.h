#pragma once

#include "CAutoDispatchTable.h"

#include <QVariant>

// The recorder's members of the automation interface: start and stop a
// recording, read its status and the newest samples as arrays.
namespace AutoRecordingBindings {

using Target = CAutoDispatchTable::Target;
using Answer = CAutoDispatchTable::Answer;

// StartRecording(rate, seconds, file): the file is created with the rights
// of the user who runs the program; an empty name records without a file.
// The model's refusal (rate, duration, target, one running) is the answer.
Answer Start(const Target& target, const QVariantList& args);
Answer Stop(const Target& target, const QVariantList& args);
// The recorder's status as a{sv}.
Answer Status(const Target& target, const QVariantList& args);
// The newest `count` samples as arrays: shift, amplitude, phase, locked,
// state, the number of the first, and the rate.
Answer Recent(const Target& target, const QVariantList& args);
QVariant MaxRate(const Target& target);

}  // namespace AutoRecordingBindings
