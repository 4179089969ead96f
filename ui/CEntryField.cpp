/*
 * A numeric line edit that keeps its value as a double and rebuilds the text from it. Setup binds
 * the field, taking over a form placeholder when given one, and adds a spin control; Format clamps
 * the value into range and shows it with its unit and digit groups. Arrow keys and the spin
 * control change the value at once, but the owner is told only when the commit timer fires or
 * CommitPendingStep forces it. Typed text is parsed only by GetValue, and unreadable text tints
 * the field until it is answered.
 */
#include "CEntryField.h"

#include "CQtTimerService.h"
#include "CTimerChannels.h"
#include "ControlId.h"
#include "GroupDigits.h"
#include "QuantityText.h"

#include <QKeyEvent>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {

constexpr std::size_t kMaxText = 49;  // the formatted text's buffer holds 49 characters

}  // namespace

CEntryField::CEntryField(QWidget* parent) : QLineEdit(parent)
{
    SetTimerService(std::make_unique<CQtTimerService>());
    // Typing again is the answer to a refusal: the mark goes.
    connect(this, &QLineEdit::textEdited, this, [this] { ClearRefusal(); });
}

CEntryField::~CEntryField()
{
    // The pending commit is cancelled and the owner is cleared, so no timer reaches a destroyed
    // field.
    if (m_timers) {
        m_timers->Kill(CommitTimer);
        m_timers->SetOwner(nullptr);
    }
}

void CEntryField::SetTimerService(std::unique_ptr<ITimerService> timers)
{
    // The old service is disarmed the same way; m_stepPending stays set, so CommitPendingStep
    // still delivers a step that was waiting.
    if (m_timers) {
        m_timers->Kill(CommitTimer);
        m_timers->SetOwner(nullptr);
    }
    m_timers = std::move(timers);
    if (m_timers)
        m_timers->SetOwner(this);
}

void CEntryField::UseTimers(CTimerChannels& channels)
{
    SetTimerService(channels.Open());
    if (m_spin)
        m_spin->SetTimerService(channels.Open());
}

bool CEntryField::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    if (parentWidget() != parent)
        setParent(parent);
    SetControlId(this, id);
    setGeometry(rect);
    Format();
    setModified(false);
    show();
    return true;
}

bool CEntryField::Setup(QWidget* window, double value, const std::string& unit, unsigned short precision,
                        double step, int logarithmic, double minimum, double maximum)
{
    if (!window)
        return false;
    if (window != this) {
        // Take the place of a plain edit placeholder from a form.
        auto* placeholder = qobject_cast<QLineEdit*>(window);
        if (!placeholder || !placeholder->parentWidget())
            return false;
        QWidget* parent = placeholder->parentWidget();
        if (parentWidget() != parent)
            setParent(parent);
        setGeometry(placeholder->geometry());
        setObjectName(placeholder->objectName());
        // The ID moves to the field and the placeholder's becomes 0 at once, so a lookup by that
        // ID finds only the field while the placeholder waits for deleteLater.
        SetControlId(this, ::ControlId(placeholder));
        setEnabled(placeholder->isEnabled());
        setReadOnly(placeholder->isReadOnly());
        setFont(placeholder->font());
        setToolTip(placeholder->toolTip());
        stackUnder(placeholder);
        QWidget::setTabOrder(placeholder, this);
        setVisible(!placeholder->isHidden());
        placeholder->hide();
        SetControlId(placeholder, 0);
        placeholder->deleteLater();
    }

    // A second Setup reuses the spin control; when creation fails, the half-made control is
    // deleted and Setup fails with value, unit and range unchanged.
    if (!m_spin) {
        m_spin = new CSpinControl(this);
        if (!m_spin->Create(CSpinControl::Vertical | CSpinControl::OwnerFlag, SpinRect(), this,
                            SpinControlId)) {
            delete m_spin;
            m_spin = nullptr;
            return false;
        }
    }
    m_spin->SetTarget(this);
    setTextMargins(0, 0, m_spin->width() + 2, 0);  // keep the text clear of the buttons

    m_value = value;
    m_unit = unit;
    m_precision = precision;
    m_step = step;
    m_logarithmic = logarithmic;
    m_minimum = minimum;
    m_maximum = maximum;
    Format();
    setModified(false);
    return true;
}

bool CEntryField::Setup(int id, QWidget* parent, double value, const std::string& unit,
                        unsigned short precision, double step, int logarithmic, double minimum,
                        double maximum)
{
    QWidget* window = FindControl(parent, id);
    if (!window && ::ControlId(this) == id && parentWidget() == parent)
        window = this;
    return Setup(window, value, unit, precision, step, logarithmic, minimum, maximum);
}

QRect CEntryField::SpinRect() const
{
    // 15 pixels wide at the right edge, inside the frame.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const int inset = std::max(frame, 0);
    // e.g. a 100 by 24 pixel field with a 2-pixel frame gets the spin control at x 83, y 2, 15
    // wide and 20 high.
    return QRect(width() - inset - 15, inset, 15, std::max(height() - 2 * inset, 0));
}

void CEntryField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (m_spin)
        m_spin->setGeometry(SpinRect());
}

void CEntryField::Format()
{
    if (std::isnan(m_value))
        m_value = 0.0;  // no NaN reaches the owner; it reads as unparsable text
    // A clamp counts as a change for the owner, so the field's flag is set; with minimum above
    // maximum the second test wins and the value ends at maximum.
    if (m_minimum > m_value) {
        m_value = m_minimum;
        m_modified = 1;
    }
    if (m_maximum < m_value) {
        m_value = m_maximum;
        m_modified = 1;
    }
    std::string text = FormatFixed(m_value, m_precision) + m_unit;
    // The cut comes before GroupDigits, so the shown text can be longer than 49 characters once
    // separators are inserted.
    if (text.size() > kMaxText)
        text.resize(kMaxText);
    setText(QString::fromStdString(GroupDigits(text)));
}

void CEntryField::SetValue(double value)
{
    // A value from the owner answers a refusal, so the mark goes first; only the edit's flag is
    // cleared, and a field flag from an earlier clamp or step stays.
    ClearRefusal();
    m_value = value;
    Format();
    setModified(false);
}

void CEntryField::SetIntValue(int value)
{
    SetValue(static_cast<double>(value));
}

void CEntryField::SetValueNotify(double value)
{
    const double previous = m_value;
    // The field's flag is up while SetValue and the handler run and is dropped afterwards, even if
    // it was set before; e.g. setting 5 on a field at 5 calls no handler, but setting 50 on a
    // field at 10 whose maximum is 20 stores 20 and does.
    m_modified = 1;
    SetValue(value);
    if (m_value != previous)
        CallChangeHandler();
    m_modified = 0;
}

double CEntryField::GetValue()
{
    if (isModified()) {
        const QuantityText::Reading reading =
            QuantityText::Read(text().toStdString(), m_unit, QuantityText::kTyped);
        if (!reading.value) {
            // The last valid value stays, shown as it was; nothing to apply.
            Format();
            setModified(false);
            // The edit's flag was cleared just before, so a second GetValue returns the old value
            // without reading the refused text again.
            MarkRefused(reading.refusal);
            return m_value;
        }
        ClearRefusal();
        m_value = *reading.value;
        Format();
        setModified(true);  // still counts as modified for the owner
    }
    return m_value;
}

void CEntryField::MarkRefused(const std::string& reason)
{
    // Only the first refusal saves the tooltip and palette; a later one, while the mark is shown,
    // changes just the reason and tooltip, so the saved originals are not replaced by the tinted
    // ones.
    if (m_refusal.empty()) {
        m_ownToolTip = toolTip();
        m_ownPalette = palette();
        QPalette marked = m_ownPalette;
        marked.setColor(QPalette::Base, QColor(0xff, 0xd6, 0xd6));
        setPalette(marked);
    }
    m_refusal = reason;
    const QString text = QString::fromStdString(reason);
    setToolTip(text);
    emit inputRefused(this, text);
}

void CEntryField::ClearRefusal()
{
    if (m_refusal.empty())
        return;
    m_refusal.clear();
    setPalette(m_ownPalette);
    setToolTip(m_ownToolTip);
}

int CEntryField::GetIntValue()
{
    return IntOf(GetValue());
}

int CEntryField::IntOf(double value)
{
    // value + 0.5 truncated toward zero; beyond int it saturates instead of
    // wrapping ("1e12" ms must not become a negative step time).
    const double shifted = std::trunc(value + 0.5);
    // e.g. 2.5 gives 3, -2.5 gives trunc(-2.0) = -2, -2.7 gives -2, and 3e9 gives the int maximum.
    if (shifted >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (shifted <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(shifted);
}

int CEntryField::IsModified() const
{
    return (isModified() || m_modified) ? 1 : 0;
}

void CEntryField::ClearModified()
{
    m_modified = 0;
}

void CEntryField::SetChangeHandler(const CLink& handler)
{
    m_changeHandler = handler;
}

CLink CEntryField::GetChangeHandler() const
{
    return m_changeHandler;
}

void CEntryField::SetCommitDelay(std::uint32_t ms)
{
    m_commitDelay = ms;
}

std::uint32_t CEntryField::GetCommitDelay() const
{
    return m_commitDelay;
}

double CEntryField::SetStep(double step)
{
    const double previous = m_step;
    m_step = step;
    return previous;
}

unsigned short CEntryField::SetPrecision(unsigned short precision)
{
    const unsigned short previous = m_precision;
    m_precision = precision;
    Format();
    return previous;
}

unsigned short CEntryField::GetPrecision() const
{
    return m_precision;
}

std::string CEntryField::SetUnit(const std::string& unit)
{
    std::string previous = m_unit;
    m_unit = unit;
    Format();
    return previous;
}

std::string CEntryField::GetUnit() const
{
    return m_unit;
}

void CEntryField::SetRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    Format();
}

void CEntryField::StepUp()
{
    Step(true);
}

void CEntryField::StepDown()
{
    Step(false);
}

void CEntryField::Step(bool up)
{
    // GetValue first takes any typed text, so a step starts from what the user typed.
    double value = GetValue();
    if (!m_logarithmic) {
        value += up ? m_step : -m_step;
    } else {
        // Logarithmic steps double or halve the magnitude; a value below one unit of the last
        // decimal jumps to plus or minus one unit, and a result below one unit becomes 0. e.g.
        // with precision 2: 0.004 up gives 0.01, 0.01 down gives 0.005, which becomes 0, and 0
        // down gives -0.01.
        const double scale = std::pow(10.0, m_precision);
        const double unit = 1.0 / scale;
        const bool belowUnit = std::trunc(value * scale) == 0.0;
        if (up) {
            if (value >= 0)
                value = belowUnit ? unit : value * 2.0;
            else
                value = belowUnit ? -unit : value / 2.0;
        } else {
            if (value >= 0)
                value = belowUnit ? -unit : value / 2.0;
            else
                value = belowUnit ? unit : value * 2.0;
        }
        if (std::trunc(value * scale) == 0.0)
            value = 0.0;
    }
    // Stored directly, not through SetValue: no handler runs yet, and Format clamps the result.
    m_value = value;
    Format();
    // Each step restarts the delay, so a run of quick clicks ends in one notification
    // m_commitDelay ms after the last click.
    m_timers->Kill(CommitTimer);
    m_timers->Arm(CommitTimer, m_commitDelay);
    m_stepPending = true;
}

void CEntryField::OnTimer(unsigned id)
{
    if (id != CommitTimer)
        return;
    // Killed on firing so that the commit runs once; the field's flag is raised before the
    // handler, so the owner's IsModified check sees the step.
    m_timers->Kill(CommitTimer);
    m_stepPending = false;
    m_modified = 1;
    CallChangeHandler();
}

void CEntryField::CommitPendingStep()
{
    if (m_stepPending)
        OnTimer(CommitTimer);
}

void CEntryField::CallChangeHandler()
{
    m_changeHandler.Call(this);
    emit changeNotified(this);
}

void CEntryField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        StepUp();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down) {
        StepDown();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool CEntryField::event(QEvent* event)
{
    // Every spin scroll event is consumed; only vertical ones take focus and step, and only for
    // line up or line down.
    if (event->type() == CSpinScrollEvent::EventType()) {
        auto* scroll = static_cast<CSpinScrollEvent*>(event);
        if (scroll->IsVertical()) {
            setFocus(Qt::MouseFocusReason);
            if (scroll->ScrollCode() == CSpinScrollEvent::LineUp)
                StepUp();
            else if (scroll->ScrollCode() == CSpinScrollEvent::LineDown)
                StepDown();
        }
        return true;
    }
    if (event->type() == CSpinTargetEvent::EventType())
        return true;
    return QLineEdit::event(event);
}
