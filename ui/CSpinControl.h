#pragma once

#include <QEvent>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "ITimerService.h"

class ITimerService;

// Sent (synchronously) to the spin control's target while a half is pressed:
// once on the press, then on every auto-repeat tick.
class CSpinScrollEvent : public QEvent {
public:
    enum Code {
        LineUp = 0,
        LineDown = 1
    };  // up/left and down/right

    CSpinScrollEvent(bool vertical, int code, class CSpinControl* source);
    static QEvent::Type EventType();

    bool IsVertical() const { return m_vertical; }
    int ScrollCode() const { return m_code; }
    CSpinControl* Source() const { return m_source; }

private:
    bool m_vertical;
    int m_code;
    CSpinControl* m_source;
};

// Sent to the old target (code 2) and the new target (code 1) when the target
// changes.
class CSpinTargetEvent : public QEvent {
public:
    enum Code {
        Gained = 1,
        Lost = 2
    };

    CSpinTargetEvent(int controlId, int code, class CSpinControl* source);
    static QEvent::Type EventType();

    int ControlId() const { return m_controlId; }
    int NotifyCode() const { return m_code; }
    CSpinControl* Source() const { return m_source; }

private:
    int m_controlId;
    int m_code;
    CSpinControl* m_source;
};

// Two-button spin control (up/down or left/right arrows) painted by itself.
// A press sends a scroll event to the target at once, again after 400 ms and
// then every 50 ms while the button is held and the pointer stays on the
// pressed half. Timers run through an ITimerService (ids 500 and 501).
class CSpinControl : public QWidget, private ITimerOwner {
    Q_OBJECT
public:
    // Style bits.
    static constexpr std::uint32_t Vertical = 0x1;
    static constexpr std::uint32_t Horizontal = 0x2;
    static constexpr std::uint32_t OwnerFlag = 0x4;

    // State bits.
    static constexpr std::uint16_t StateDisabled = 0x1;
    static constexpr std::uint16_t StateHidden = 0x2;
    static constexpr std::uint16_t StatePointerOutside = 0x4;
    static constexpr std::uint16_t StateFirstPressed = 0x8;
    static constexpr std::uint16_t StateSecondPressed = 0x10;

    // Colour indices; colours are 0x00BBGGRR, DefaultColour means the default.
    enum ColourIndex {
        Face = 0,
        Arrow = 1,
        Shadow = 2,
        Highlight = 3,
        Frame = 4
    };
    static constexpr std::uint32_t DefaultColour = 0xFFFFFFFF;

    static constexpr unsigned FirstRepeatTimer = 500;
    static constexpr unsigned RepeatTimer = 501;
    static constexpr unsigned FirstRepeatMs = 400;
    static constexpr unsigned RepeatMs = 50;
    // Held longer, each repeat steps more: one step per tick for the first
    // second of repeating, 4 for the next, 16 after that.
    static int ScrollsPerTick(unsigned repeatTicks);

    explicit CSpinControl(QWidget* parent = nullptr);
    ~CSpinControl() override;

    // Makes the control a visible child of `parent` at `rect` with `style`
    // (Vertical wins when both orientations are given) and control ID `id`.
    // The target becomes the parent. Returns success.
    bool Create(std::uint32_t style, const QRect& rect, QWidget* parent, int id);

    // Replaces the timer service. A control on its own has a CQtTimerService;
    // an entry field's dialog hands it a channel of its own service.
    void SetTimerService(std::unique_ptr<ITimerService> timers);

    // Returns the previous target; a null target is refused (returns null,
    // nothing changes). Old and new target receive a CSpinTargetEvent.
    QWidget* SetTarget(QWidget* target);
    QWidget* GetTarget() const { return m_target; }

    // Owner flag (style bit 0x4): SetFlag returns 1 if it was set before.
    int SetFlag(bool on);
    std::uint32_t GetFlag() const { return m_style & OwnerFlag; }

    // Index 0..4; others are ignored and give 0.
    std::uint32_t SetColour(int index, std::uint32_t colour);
    std::uint32_t GetColour(int index) const;

    std::uint32_t Style() const { return m_style; }
    std::uint16_t State() const { return m_state; }
    int ControlId() const;
    bool IsVerticalControl() const { return (m_style & Vertical) != 0; }

    // Ends a press without a release (a window came in between): clears the
    // pressed bits, stops the repeat timers and drops the mouse capture.
    void CancelMode();

signals:
    // Emitted with every scroll event sent to the target.
    void scrolled(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnTimer(unsigned id) override;
    void Press(const QPoint& point);
    void Track(const QPoint& point);
    void Release();
    void SendScroll();
    QRect PressedHalf() const;
    std::uint32_t ResolvedColour(int index) const;

    QWidget* m_target = nullptr;
    std::uint32_t m_style = Vertical;
    std::uint16_t m_state = 0;
    unsigned m_repeatTicks = 0;  // repeat ticks of the current press
    std::array<std::uint32_t, 5> m_colours;
    std::unique_ptr<ITimerService> m_timers;
};
