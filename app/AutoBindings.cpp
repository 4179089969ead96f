#include "AutoBindings.h"

#include "CRealUserFileRights.h"
#include "CResonanceFit.h"
#include "CTarvikAppAutoProxy.h"
#include "CTarvikAppDlg.h"
#include "InputRules.h"
#include "StatusText.h"

#include <QList>

#include <cmath>
#include <limits>
#include <numbers>

namespace AutoBindings {

namespace {

std::string ToStd(const QVariant& value)
{
    return value.toString().toUtf8().toStdString();
}

std::string ConfigNameOf(const QVariant& value)
{
    const std::string name = ToStd(value);
    return name.empty() ? std::string(CTarvik::LastConfigName) : name;
}

std::int32_t SecondsToMs(double seconds)
{
    // Values no 32-bit integer holds end at its limits (the model clamps
    // them to its step-time range); non-finite ones never come here.
    const double ms = std::trunc(seconds * 1000.0);
    if (ms <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

}  // namespace

ResonanceFitResult SweepFit(const CTarvik& model)
{
    return model.GetSweepFit();
}

QVariant FitValid(const Target& target)
{
    return QVariant(SweepFit(*target.model).valid);
}

QVariant StatusArea(const Target& target)
{
    return QVariant(BuildStatusText(CTarvikAppDlg::Snapshot(*target.model)).area);
}

QVariant StatusMessage(const Target& target)
{
    return QVariant(BuildStatusText(CTarvikAppDlg::Snapshot(*target.model)).message);
}

QVariant InputRange(const Target& target)
{
    return QVariant(ScalesOf(CTarvikAppDlg::Snapshot(*target.model)).input);
}

QVariant FrqShiftScale(const Target& target)
{
    return QVariant(ScalesOf(CTarvikAppDlg::Snapshot(*target.model)).shift);
}

QVariant OutputScale(const Target& target)
{
    return QVariant(ScalesOf(CTarvikAppDlg::Snapshot(*target.model)).output);
}

QVariant ScaleUnit(const Target& target)
{
    return QVariant(ScalesOf(CTarvikAppDlg::Snapshot(*target.model)).unit);
}

QVariant StepTimeSeconds(const Target& target)
{
    return QVariant(static_cast<std::uint32_t>(target.model->GetSearchStepTime()) / 1000.0);
}

QVariant BoxDetected(const Target& target)
{
    return QVariant::fromValue(static_cast<qint16>(target.model->IsBoxDetected() ? 1 : 0));
}

QVariant WindowShown(const Target& target)
{
    return QVariant(target.proxy.IsWindowShown());
}

Refusal SetSearchStart(const Target& target, const QVariant& value)
{
    return Run<&CTarvik::SetSearchStartFrq>(target, value.toDouble());
}

Refusal SetSearchEnd(const Target& target, const QVariant& value)
{
    return Run<&CTarvik::SetSearchEndFrq>(target, value.toDouble());
}

Refusal SetSearchStep(const Target& target, const QVariant& value)
{
    return Run<&CTarvik::SetSearchStepFrq>(target, value.toDouble());
}

Refusal SetStepTimeSeconds(const Target& target, const QVariant& value)
{
    const double seconds = value.toDouble();
    // No millisecond count stands for it: the conversion fails, in the
    // words the model uses for such a number.
    if (!std::isfinite(seconds))
        return {Refusal::Kind::Invalid, InputRules::RefuseNonFinite(seconds)};
    return Run<&CTarvik::SetSearchStepTime>(target, SecondsToMs(seconds));
}

Refusal SetCheckRate(const Target& target, const QVariant& value)
{
    return Run<&CTarvik::SetCheckRate>(target, static_cast<std::int32_t>(value.value<qint16>()));
}

Refusal ShowWindow(const Target& target, const QVariant& value)
{
    target.proxy.ShowWindow(value.toBool());
    return {};
}

Answer StartSearch(const Target& target, const QVariantList&)
{
    // The historical result: FALSE when the search could not start.
    return {QVariant(target.model->StartSearch() != 0), {}};
}

Answer AbortSearch(const Target& target, const QVariantList&)
{
    target.model->AbortSearch();
    return {};
}

Answer LoadConfig(const Target& target, const QVariantList& args)
{
    const bool calibrationFound = target.model->LoadSettings(ConfigNameOf(args.front()));
    return {QVariant(calibrationFound), target.model->LastRefusal()};
}

Answer SaveConfig(const Target& target, const QVariantList& args)
{
    // The store's verdict, not a blanket TRUE: a client must learn that
    // nothing was saved.
    const bool saved = target.model->SaveSettings(ConfigNameOf(args.front()));
    return {QVariant(saved), target.model->LastRefusal()};
}

Answer StartSweep(const Target& target, const QVariantList&)
{
    return {QVariant(target.model->StartFreqSweep() != 0), {}};
}

Answer AbortSweep(const Target& target, const QVariantList&)
{
    target.model->AbortFreqSweep();
    return {};
}

Answer SaveSweep(const Target& target, const QVariantList& args)
{
    // The client names the path; it is written with the rights of the user
    // who runs the program, never with rights the program was given on top.
    CRealUserFileRights rights;
    if (!rights.IsValid())
        return {QVariant(false), {}};
    return {QVariant(target.model->SaveFreqSweep(ToStd(args.front()))), {}};
}

Answer SweepResultAt(const Target& target, const QVariantList& args)
{
    // A negative position reads as 32768 or more: out of range.
    const unsigned sample = static_cast<std::uint16_t>(args[0].value<qint16>());
    const qint16 element = args[1].value<qint16>();
    if (sample >= target.model->GetSweepCount() || element < 0 || element >= 3)
        return {QVariant(0.0), {}};
    return {QVariant(target.model->GetSweepValue(sample, static_cast<unsigned>(element))), {}};
}

Answer Sweep(const Target& target, const QVariantList&)
{
    const CTarvik& model = *target.model;
    // The start and step are fixed while a sweep runs; the samples are a
    // consistent copy of those published so far, each at the frequency the
    // box was tuned to for it.
    const double start = model.GetSweepStartFrq();
    const double step = model.GetSweepStepFrq();
    const SweepRecord record = model.GetSweepRecord();
    const std::size_t count = record.Size();
    QList<double> frequencies(static_cast<qsizetype>(count));
    QList<double> amplitudes(static_cast<qsizetype>(count));
    QList<double> phases(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<qsizetype>(i);
        frequencies[at] = record.frequencies[i];
        amplitudes[at] = record.amplitudes[i];
        phases[at] = record.phases[i] * 180.0 / std::numbers::pi;
    }
    return {QVariantList{QVariant::fromValue(frequencies), QVariant::fromValue(amplitudes),
                         QVariant::fromValue(phases), QVariant(start), QVariant(step),
                         QVariant::fromValue(static_cast<uint>(count)),
                         QVariant::fromValue(static_cast<qint64>(target.proxy.SweepTimestampMs())),
                         QVariant(FitMap(SweepFit(model)))},
            {}};
}

Answer FitResult(const Target& target, const QVariantList&)
{
    return {QVariant(FitMap(SweepFit(*target.model))), {}};
}

Answer SetSearchRange(const Target& target, const QVariantList& args)
{
    // One change: the sample limit widens the step at most once, for the
    // triple.
    target.model->SetSearchRange(args[0].toDouble(), args[1].toDouble(), args[2].toDouble());
    return {{}, target.model->LastRefusal()};
}

QVariantMap FitMap(const ResonanceFitResult& fit)
{
    return {
        {QStringLiteral("valid"), fit.valid},
        {QStringLiteral("outcome"), QString::fromLatin1(CResonanceFit::OutcomeName(fit.outcome))},
        {QStringLiteral("message"), QString::fromStdString(fit.message)},
        {QStringLiteral("resonanceFrq"), fit.resonanceFrq},
        {QStringLiteral("quality"), fit.quality},
        {QStringLiteral("peakAmplitude"), fit.peakAmplitude},
        {QStringLiteral("phaseOffset"), fit.phaseOffset},
        {QStringLiteral("resonanceFrqError"), fit.resonanceFrqError},
        {QStringLiteral("qualityError"), fit.qualityError},
        {QStringLiteral("peakAmplitudeError"), fit.peakAmplitudeError},
        {QStringLiteral("phaseOffsetError"), fit.phaseOffsetError},
        {QStringLiteral("reducedChiSquare"), fit.reducedChiSquare},
        {QStringLiteral("samples"), QVariant::fromValue(static_cast<uint>(fit.samples))},
        {QStringLiteral("iterations"), QVariant::fromValue(static_cast<uint>(fit.iterations))},
    };
}

}  // namespace AutoBindings
