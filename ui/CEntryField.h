#pragma once

#include <QLineEdit>
#include <QPalette>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "CLink.h"
#include "CLinkHdl.h"
#include "CSpinControl.h"
#include "ITimerService.h"

class CTimerChannels;

// Numeric input box: one double with a unit text, decimals, bounds and a
// step. Shows the value with apostrophes between digit groups, steps it with
// the Up/Down keys or the embedded spin control, and tells its owner about a
// change through the change handler (a CLink called with the field as the
// event data): at once from SetValueNotify, and CommitDelay ms after the last
// step. Typed text is read by GetValue when the owner applies the field
// (QuantityText, typed spelling: SI prefixes of the field's unit, '.' as
// decimal point).
// Text that is no finite number in the field's unit is refused: the field
// keeps and shows its last valid value, turns red, says why in its tooltip
// and through inputRefused, and IsRefused() tells the owner to apply nothing.
//
// Text is UTF-8 ("°" is U+00B0). All formatting and parsing is independent of
// the process locale.
class CEntryField : public QLineEdit, public CLinkHdl, private ITimerOwner {
    Q_OBJECT
public:
    static constexpr int SpinControlId = 1000;
    static constexpr unsigned CommitTimer = 601;

    explicit CEntryField(QWidget* parent = nullptr);
    ~CEntryField() override;

    // Places the field as a child of `parent` at `rect` (control ID `id`) and
    // formats the value. No spin control on this path.
    virtual bool Create(const QRect& rect, QWidget* parent, int id);

    // Binds the field to an edit window and adds the spin control. `window`
    // is either this field itself (a promoted form widget) or a plain
    // QLineEdit placeholder, whose place, name, ID and tab order the field
    // takes over (the placeholder is then deleted). Fails for anything else
    // or when the spin control cannot be made.
    virtual bool Setup(QWidget* window, double value, const std::string& unit, unsigned short precision,
                       double step, int logarithmic, double minimum, double maximum);
    // The same for the descendant of `parent` with control ID `id` (ControlId.h).
    virtual bool Setup(int id, QWidget* parent, double value, const std::string& unit,
                       unsigned short precision, double step, int logarithmic, double minimum,
                       double maximum);

    // Stores, clamps and shows the value; clears the edit's flag. No notification.
    void SetValue(double value);
    void SetIntValue(int value);
    // Sets the value and calls the change handler if the stored value changed.
    void SetValueNotify(double value);
    // Picks up typed text first (read by QuantityText, then clamped).
    // Refused text leaves the last valid value; see IsRefused.
    double GetValue();
    // The last typed text read was refused; cleared by the next accepted
    // read, by typing again and by SetValue... from the owner.
    bool IsRefused() const { return !m_refusal.empty(); }
    // Why (empty when not refused).
    const std::string& Refusal() const { return m_refusal; }
    // Marks the field as refused for a reason its owner found (the model
    // refused the value); cleared as a refusal of typed text is.
    void ShowRefusal(const std::string& reason) { MarkRefused(reason); }
    // GetValue() + 0.5 truncated toward zero (IntOf).
    int GetIntValue();
    // value + 0.5 truncated toward zero, saturated to int.
    static int IntOf(double value);

    // Non-zero when the user typed (edit's flag) or the field was clamped,
    // stepped or notified (field's flag).
    int IsModified() const;
    // Clears the field's flag only.
    void ClearModified();
    // A step still waiting for its commit delay is committed now (the
    // change handler runs); a dialog closing with OK must not lose it.
    void CommitPendingStep();

    void SetChangeHandler(const CLink& handler);
    CLink GetChangeHandler() const;

    void SetCommitDelay(std::uint32_t ms);
    std::uint32_t GetCommitDelay() const;

    double SetStep(double step);                            // returns the previous step
    unsigned short SetPrecision(unsigned short precision);  // returns the previous, reformats
    unsigned short GetPrecision() const;
    std::string SetUnit(const std::string& unit);  // returns the previous, reformats
    std::string GetUnit() const;

    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    void SetRange(double minimum, double maximum);  // reformats (clamps)
    void SetLogarithmic(int logarithmic) { m_logarithmic = logarithmic; }

    void StepUp();
    void StepDown();

    // The embedded spin control, null before Setup.
    CSpinControl* SpinControl() const { return m_spin; }
    // Replaces the timer service of the commit timer. A field on its own
    // has a CQtTimerService; a dialog hands its fields channels of its own
    // service instead (UseTimers).
    void SetTimerService(std::unique_ptr<ITimerService> timers);
    // The commit timer and, after Setup, the spin control's timers run on
    // channels of `channels`.
    void UseTimers(CTimerChannels& channels);

signals:
    // Emitted right after the change handler would be called.
    void changeNotified(CEntryField* field);
    // Typed text was refused; `reason` says why.
    void inputRefused(CEntryField* field, const QString& reason);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnTimer(unsigned id) override;
    void Format();
    void Step(bool up);
    void CallChangeHandler();
    QRect SpinRect() const;
    void MarkRefused(const std::string& reason);
    void ClearRefusal();

    std::string m_unit;
    unsigned short m_precision = 0;
    double m_value = 0.0;
    double m_minimum = std::numeric_limits<double>::lowest();
    double m_maximum = std::numeric_limits<double>::max();
    std::uint32_t m_commitDelay = 700;
    CLink m_changeHandler{};
    int m_modified = 0;
    bool m_stepPending = false;  // stepped, commit delay running
    int m_logarithmic = 0;
    double m_step = 1.0;
    CSpinControl* m_spin = nullptr;  // child widget, owned by Qt parentage
    std::unique_ptr<ITimerService> m_timers;
    std::string m_refusal;
    QString m_ownToolTip;   // the tooltip a refusal replaces
    QPalette m_ownPalette;  // the colours a refusal replaces
};
