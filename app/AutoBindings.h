#pragma once

#include "CAutoDispatchTable.h"
#include "CTarvik.h"
#include "ResonanceFitResult.h"

#include <QVariant>

#include <cstdint>
#include <string>

// The conversions between the automation interface's types and the model,
// one function per way of binding; the rows of CAutoDispatchTable name
// them. Each runs only with a model at hand (the table guards that), except
// the window's pair.
namespace AutoBindings {

using Target = CAutoDispatchTable::Target;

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
QVariant StepTimeSeconds(const Target& target);
QVariant BoxDetected(const Target& target);
QVariant WindowShown(const Target& target);

// ---- Writes (the value already holds the member's type) ----

template <auto Set>
void SetDouble(const Target& target, const QVariant& value)
{
    (target.model->*Set)(value.toDouble());
}

// Only the low 8 bits of the short reach the model: 256 is 0, -1 is 255.
template <auto Set>
void SetByte(const Target& target, const QVariant& value)
{
    (target.model->*Set)(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value.value<qint16>())));
}

template <auto Set>
void SetFlag(const Target& target, const QVariant& value)
{
    (target.model->*Set)(value.toBool() ? 1 : 0);
}

void SetSearchStart(const Target& target, const QVariant& value);
void SetSearchEnd(const Target& target, const QVariant& value);
void SetSearchStep(const Target& target, const QVariant& value);
// Seconds to whole milliseconds, truncated toward zero.
void SetStepTimeSeconds(const Target& target, const QVariant& value);
// Sign-extended to 32 bits.
void SetCheckRate(const Target& target, const QVariant& value);
void ShowWindow(const Target& target, const QVariant& value);

// ---- Methods ----

QVariant StartSearch(const Target& target, const QVariantList& args);
QVariant AbortSearch(const Target& target, const QVariantList& args);
// An empty name means "Tarvik-LastConfig".
QVariant LoadConfig(const Target& target, const QVariantList& args);
QVariant SaveConfig(const Target& target, const QVariantList& args);
QVariant StartSweep(const Target& target, const QVariantList& args);
QVariant AbortSweep(const Target& target, const QVariantList& args);
QVariant SaveSweep(const Target& target, const QVariantList& args);
QVariant SweepResultAt(const Target& target, const QVariantList& args);
// The whole sweep: the outs of GetFreqSweep.
QVariant Sweep(const Target& target, const QVariantList& args);
QVariant FitResult(const Target& target, const QVariantList& args);
QVariant SetSearchRange(const Target& target, const QVariantList& args);

// The fit result as a{sv}.
QVariantMap FitMap(const ResonanceFitResult& fit);

// ---- Checks: the refusal reason, empty when the value is acceptable ----

std::string Finite(const CTarvik& model, const QVariantList& args);
std::string RefFrq(const CTarvik& model, const QVariantList& args);
std::string PhaseCalibration(const CTarvik& model, const QVariantList& args);
std::string AmplitudeCalibration(const CTarvik& model, const QVariantList& args);
std::string CheckRate(const CTarvik& model, const QVariantList& args);
std::string SearchStart(const CTarvik& model, const QVariantList& args);
std::string SearchEnd(const CTarvik& model, const QVariantList& args);
std::string SearchStep(const CTarvik& model, const QVariantList& args);
std::string SearchRange(const CTarvik& model, const QVariantList& args);
std::string ConfigName(const CTarvik& model, const QVariantList& args);

}  // namespace AutoBindings
