#pragma once

#include "CAutoDispatchTable.h"
#include "CTarvik.h"
#include "ResonanceFitResult.h"

#include <QVariant>

#include <cstdint>
#include <string>
#include <type_traits>

// The conversions between the automation interface's types and the model,
// one function per way of binding; the rows of CAutoDispatchTable name
// them. Each runs only with a model at hand (the table guards that), except
// the window's pair. They convert types only: every write and call hands
// back the model's own answer (CTarvik::LastRefusal), never a rule of its own.
namespace AutoBindings {

using Target = CAutoDispatchTable::Target;
using Answer = CAutoDispatchTable::Answer;
using Refusal = CTarvik::Refusal;

// The model's answer to the setter it has just run. Every setter that
// returns a result records it; a plain store (void) refuses nothing.
template <auto Set, class... Args>
Refusal Run(const Target& target, Args... args)
{
    if constexpr (std::is_void_v<decltype((target.model->*Set)(args...))>) {
        (target.model->*Set)(args...);
        return {};
    } else {
        (target.model->*Set)(args...);
        return target.model->LastRefusal();
    }
}

// ---- Reads ----

template <auto Get>
QVariant Double(const Target& target)
{
    return QVariant(static_cast<double>((target.model->*Get)()));
}

// Byte-sized selections and other integers read as a short: widened, or
// cut to the low 16 bits.
template <auto Get>
QVariant Short(const Target& target)
{
    return QVariant::fromValue(static_cast<qint16>((target.model->*Get)()));
}

template <auto Get>
QVariant Byte(const Target& target)
{
    return Short<Get>(target);
}

// An integer flag: any non-zero value is TRUE.
template <auto Get>
QVariant Flag(const Target& target)
{
    return QVariant((target.model->*Get)() != 0);
}

template <auto Get>
QVariant Bool(const Target& target)
{
    return QVariant(static_cast<bool>((target.model->*Get)()));
}

// The fit of the last sweep.
ResonanceFitResult SweepFit(const CTarvik& model);

template <auto Field>
QVariant Fit(const Target& target)
{
    return QVariant(SweepFit(*target.model).*Field);
}

QVariant FitValid(const Target& target);
// What the main window's status area shows, with its values and units.
QVariant StatusArea(const Target& target);
QVariant StatusMessage(const Target& target);
QVariant InputRange(const Target& target);
QVariant FrqShiftScale(const Target& target);
QVariant OutputScale(const Target& target);
QVariant ScaleUnit(const Target& target);
QVariant StepTimeSeconds(const Target& target);
QVariant BoxDetected(const Target& target);
QVariant WindowShown(const Target& target);

// ---- Writes (the value already holds the member's type) ----

template <auto Set>
Refusal SetDouble(const Target& target, const QVariant& value)
{
    return Run<Set>(target, value.toDouble());
}

// Only the low 8 bits of the short reach the model: 256 is 0, -1 is 255.
template <auto Set>
Refusal SetByte(const Target& target, const QVariant& value)
{
    return Run<Set>(target, static_cast<unsigned>(static_cast<std::uint8_t>(
                                static_cast<std::uint16_t>(value.value<qint16>()))));
}

template <auto Set>
Refusal SetFlag(const Target& target, const QVariant& value)
{
    return Run<Set>(target, std::int32_t{value.toBool() ? 1 : 0});
}

Refusal SetSearchStart(const Target& target, const QVariant& value);
Refusal SetSearchEnd(const Target& target, const QVariant& value);
Refusal SetSearchStep(const Target& target, const QVariant& value);
// Seconds to whole milliseconds, truncated toward zero.
Refusal SetStepTimeSeconds(const Target& target, const QVariant& value);
// Sign-extended to 32 bits.
Refusal SetCheckRate(const Target& target, const QVariant& value);
Refusal ShowWindow(const Target& target, const QVariant& value);

// ---- Methods ----

Answer StartSearch(const Target& target, const QVariantList& args);
Answer AbortSearch(const Target& target, const QVariantList& args);
// An empty name means "Tarvik-LastConfig".
Answer LoadConfig(const Target& target, const QVariantList& args);
Answer SaveConfig(const Target& target, const QVariantList& args);
Answer StartSweep(const Target& target, const QVariantList& args);
Answer AbortSweep(const Target& target, const QVariantList& args);
Answer SaveSweep(const Target& target, const QVariantList& args);
Answer SweepResultAt(const Target& target, const QVariantList& args);
// The whole sweep: the outs of GetFreqSweep.
Answer Sweep(const Target& target, const QVariantList& args);
Answer FitResult(const Target& target, const QVariantList& args);
Answer SetSearchRange(const Target& target, const QVariantList& args);

// The fit result as a{sv}.
QVariantMap FitMap(const ResonanceFitResult& fit);

}  // namespace AutoBindings
