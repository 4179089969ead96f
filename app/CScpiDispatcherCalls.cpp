// CScpiDispatcher: the jobs and reads that call a method of the table.

#include "CScpiDispatcher.h"

#include "CAutoDispatchTable.h"
#include "CScpiSession.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
#include "NumberText.h"
#include "ScpiErrors.h"
#include "ScpiFormat.h"

#include <QList>
#include <QVariantMap>

#include <array>

namespace {

using Table = CAutoDispatchTable;
using Tree = CScpiTree;
using Row = Tree::Row;
namespace E = ScpiErrors;

std::string Header(const Row& row)
{
    return Tree::ShortForm(row.pattern);
}

// The sweep as rows of frequency, amplitude and phase (degrees).
std::vector<double> SweepRows(const QVariantList& outs)
{
    // Missing outputs read as empty lists, and the shortest list sets the point count. So 3
    // frequencies with 2 amplitudes give 2 points, 6 doubles, each laid out as frequency,
    // amplitude, phase.
    const QList<double> frequencies = outs.value(0).value<QList<double>>();
    const QList<double> amplitudes = outs.value(1).value<QList<double>>();
    const QList<double> phases = outs.value(2).value<QList<double>>();
    const qsizetype count = std::min({frequencies.size(), amplitudes.size(), phases.size()});
    std::vector<double> rows;
    rows.reserve(static_cast<std::size_t>(count) * 3);
    for (qsizetype i = 0; i < count; ++i) {
        rows.push_back(frequencies[i]);
        rows.push_back(amplitudes[i]);
        rows.push_back(phases[i]);
    }
    return rows;
}

// The fit as: valid, "outcome", f0, Q, A0, phase offset (rad), their four
// errors, reduced chi-square, samples.
std::string FitList(const QVariantMap& fit)
{
    // Absent keys read as default values, so a missing field prints as 0 instead of failing.
    std::string text = fit.value(QStringLiteral("valid")).toBool() ? "1" : "0";
    text += "," + ScpiFormat::Quoted(fit.value(QStringLiteral("outcome")).toString().toStdString());
    constexpr std::array keys{"resonanceFrq",       "quality",           "peakAmplitude",
                              "phaseOffset",        "resonanceFrqError", "qualityError",
                              "peakAmplitudeError", "phaseOffsetError",  "reducedChiSquare"};
    for (const char* key : keys)
        text += "," + ScpiFormat::Number(fit.value(QLatin1String(key)).toDouble());
    text += "," + NumberText::Integer(fit.value(QStringLiteral("samples")).toLongLong());
    return text;
}

}  // namespace

void CScpiDispatcher::Call(CScpiSession& session, const Row& row, int dispid, const ScpiCommand& command,
                           std::vector<std::string>& answers)
{
    const Table::Member* member = Table::FindById(dispid);
    // The parameter count must match the member's exactly: fewer is a missing parameter, more is
    // one too many.
    if (command.params.size() != member->params.size()) {
        session.PushError(
            command.params.size() < member->params.size() ? E::MissingParameter : E::ParameterNotAllowed,
            Header(row) + " takes " + NumberText::Integer(static_cast<std::int64_t>(member->params.size())) +
                " parameter(s)");
        return;
    }
    QVariantList args;
    for (std::size_t i = 0; i < member->params.size(); ++i) {
        const ScpiParam& param = command.params[i];
        // Numeric and Bool parameters use the same conversion as a setting, with this row's unit,
        // limits and scale. The first failure stops the call.
        if (member->params[i].type != Table::Type::String) {
            std::optional<QVariant> value = ConvertNumber(session, row, param, member->params[i].type);
            if (!value)
                return;
            args.push_back(*value);
            continue;
        }
        if (param.kind != ScpiParam::Kind::String) {
            session.PushError(E::DataTypeError, Header(row) + " takes a quoted name");
            return;
        }
        std::string text = param.text;
        // Names meant for the save folder are resolved there first. The resolved path, not the
        // typed name, goes to the member.
        if (row.intoSaveFolder) {
            const CScpiSaveFolder::Target target = m_saveFolder.Resolve(text);
            if (!target.path) {
                session.PushError(E::IllegalParameterValue, Header(row) + ": " + target.refusal);
                return;
            }
            text = target.path->string();
        }
        args.push_back(QString::fromStdString(text));
    }
    // Arguments go through the method path, so the proxy's checks and busy refusal apply before
    // the model sees them.
    const CTarvikAppAutoProxy::Result result = m_proxy.Invoke(dispid, Table::FlagMethod, args);
    if (!Report(session, result, row))
        return;
    // Reads answer with their result. A job answers nothing, but a Bool job that returns false is
    // reported as a failure.
    if (row.form == Tree::Form::Read)
        Answer(session, row, result.value, answers);
    else if (member->type == Table::Type::Bool && !result.value.toBool())
        JobFailed(session, row);
}

void CScpiDispatcher::JobFailed(CScpiSession& session, const Row& row)
{
    const CTarvik* model = m_proxy.Model();
    // Checks run from the most specific cause: a running search or sweep first, then the config
    // store's own message, then a save-folder write.
    if (model != nullptr && model->IsBusy()) {
        session.PushError(E::SettingsConflict, Header(row) + ": a search or sweep is running");
        return;
    }
    if (row.member == "LoadConfig" || row.member == "SaveConfig") {
        const std::string store = model != nullptr ? model->GetLastStoreMessage() : std::string();
        session.PushError(E::ExecutionError, Header(row) + ": " + (store.empty() ? "not done" : store));
        return;
    }
    if (row.intoSaveFolder) {
        session.PushError(E::MassStorageError,
                          Header(row) + ": not saved (nothing recorded, or the file cannot be written)");
        return;
    }
    session.PushError(E::ExecutionError, Header(row) + ": the instrument did not start it");
}

bool CScpiDispatcher::Answer(CScpiSession& session, const Row& row, const QVariant& value,
                             std::vector<std::string>& answers)
{
    switch (row.answer) {
    case Tree::Answer::Block: {
        const std::vector<double> rows = SweepRows(value.toList());
        // Sweep data follows the session's FORM setting: a binary block of doubles for REAL,64,
        // otherwise an ASCII list.
        answers.push_back(session.Format() == CScpiSession::DataFormat::Real64 ? ScpiFormat::Real64Block(rows)
                                                                               : ScpiFormat::AsciiList(rows));
        return true;
    }
    case Tree::Answer::Fit:
        answers.push_back(FitList(value.toMap()));
        return true;
    case Tree::Answer::Value:
        break;
    }
    // Any other answer kind prints as a plain value in the row's unit.
    answers.push_back(ValueText(value, row));
    return true;
}
