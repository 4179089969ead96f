/*
 * Draws a two-arrow spin control and turns presses into scroll steps. A left press on either half
 * sends one LineUp or LineDown at once. An ITimerService then ticks, first after FirstRepeatMs and
 * then every RepeatMs, and sends more steps at growing speed while the pointer stays on the
 * pressed half. Each step goes synchronously to the target widget as a CSpinScrollEvent and also
 * out as the scrolled signal, and targets get CSpinTargetEvent when they are swapped. m_state
 * holds the pressed-half, pointer-outside, disabled and hidden bits shared by the mouse, timer,
 * change and paint handlers.
 */
#include "CSpinControl.h"

#include "CQtTimerService.h"
#include "ChartColor.h"
#include "ControlId.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

QEvent::Type RegisteredType(int& slot)
{
    // Each event type is registered on first use and its number kept in slot, so every later call
    // returns the same type.
    if (slot == 0)
        slot = QEvent::registerEventType();
    return static_cast<QEvent::Type>(slot);
}

int g_scrollEventType = 0;
int g_targetEventType = 0;

}  // namespace

CSpinScrollEvent::CSpinScrollEvent(bool vertical, int code, CSpinControl* source)
    : QEvent(EventType()), m_vertical(vertical), m_code(code), m_source(source)
{}

QEvent::Type CSpinScrollEvent::EventType()
{
    return RegisteredType(g_scrollEventType);
}

CSpinTargetEvent::CSpinTargetEvent(int controlId, int code, CSpinControl* source)
    : QEvent(EventType()), m_controlId(controlId), m_code(code), m_source(source)
{}

QEvent::Type CSpinTargetEvent::EventType()
{
    return RegisteredType(g_targetEventType);
}

// The parent is the default target until Create or SetTarget changes it.
CSpinControl::CSpinControl(QWidget* parent) : QWidget(parent), m_target(parent)
{
    m_colours.fill(DefaultColour);
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    // Each control starts with its own QTimer-based service, which SetTimerService can replace.
    auto timers = std::make_unique<CQtTimerService>();
    SetTimerService(std::move(timers));
}

CSpinControl::~CSpinControl()
{
    if (m_timers) {
        // Killing both timers marks them unarmed, so a tick already queued is dropped. Clearing
        // the owner keeps the service from calling this object afterwards.
        m_timers->Kill(FirstRepeatTimer);
        m_timers->Kill(RepeatTimer);
        m_timers->SetOwner(nullptr);
    }
}

bool CSpinControl::Create(std::uint32_t style, const QRect& rect, QWidget* parent, int id)
{
    if (parent != parentWidget())
        setParent(parent);
    m_target = parent;
    m_style = style;
    // When both orientations are given Vertical wins, so exactly one orientation bit is set after
    // these two checks.
    if ((m_style & Vertical) && (m_style & Horizontal))
        m_style &= ~Horizontal;
    if (!(m_style & (Vertical | Horizontal)))
        m_style |= Vertical;  // neither given: the vertical default
    m_state &= ~0x1F;
    m_colours.fill(DefaultColour);
    SetControlId(this, id);
    setGeometry(rect);
    // A control created while disabled starts with the disabled bit, so it paints engraved arrows.
    if (!isEnabled())
        m_state |= StateDisabled;
    show();
    // Always returns true.
    return true;
}

void CSpinControl::SetTimerService(std::unique_ptr<ITimerService> timers)
{
    // The old service is detached before the assignment destroys it, so it can no longer call
    // OnTimer.
    if (m_timers)
        m_timers->SetOwner(nullptr);
    m_timers = std::move(timers);
    if (m_timers)
        m_timers->SetOwner(this);
}

int CSpinControl::ControlId() const
{
    return ::ControlId(this);
}

QWidget* CSpinControl::SetTarget(QWidget* target)
{
    // A null target is refused and the current target stays.
    if (!target)
        return nullptr;
    QWidget* old = m_target;
    if (old) {
        // The old target receives Lost before the new one receives Gained, and both are sent
        // synchronously. Passing the same widget again makes it receive both.
        CSpinTargetEvent lost(ControlId(), CSpinTargetEvent::Lost, this);
        QCoreApplication::sendEvent(old, &lost);
    }
    m_target = target;
    CSpinTargetEvent gained(ControlId(), CSpinTargetEvent::Gained, this);
    QCoreApplication::sendEvent(target, &gained);
    return old;
}

int CSpinControl::SetFlag(bool on)
{
    // Returns the previous state of OwnerFlag as 1 or 0.
    const int wasSet = (m_style & OwnerFlag) ? 1 : 0;
    if (on)
        m_style |= OwnerFlag;
    else
        m_style &= ~OwnerFlag;
    return wasSet;
}

std::uint32_t CSpinControl::SetColour(int index, std::uint32_t colour)
{
    // An index outside the colour table changes nothing and returns 0.
    if (index < 0 || index >= static_cast<int>(m_colours.size()))
        return 0;
    const std::uint32_t previous = m_colours[static_cast<std::size_t>(index)];
    m_colours[static_cast<std::size_t>(index)] = colour;
    // repaint draws at once rather than waiting for the event loop.
    repaint();
    return previous;
}

std::uint32_t CSpinControl::GetColour(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_colours.size()))
        return 0;
    return m_colours[static_cast<std::size_t>(index)];
}

std::uint32_t CSpinControl::ResolvedColour(int index) const
{
    const std::uint32_t own = GetColour(index);
    // DefaultColour marks an entry with no colour of its own. Such an entry is looked up in the
    // palette at paint time, so palette changes show.
    if (own != DefaultColour)
        return own;
    const QPalette& pal = palette();
    switch (index) {
    case Face:
        return ChartColor::FromQColor(pal.color(QPalette::Button));
    case Arrow:
        return ChartColor::FromQColor(pal.color(QPalette::ButtonText));
    case Shadow:
        return ChartColor::FromQColor(pal.color(QPalette::Dark));
    case Highlight:
        // Highlight has no palette source and uses a fixed colour.
        return 0xFFFFFF;
    // Frame, and any other index, use the palette's Shadow role.
    default:
        return ChartColor::FromQColor(pal.color(QPalette::Shadow));
    }
}

void CSpinControl::CancelMode()
{
    m_state &= ~(StateFirstPressed | StateSecondPressed);
    m_timers->Kill(FirstRepeatTimer);
    m_timers->Kill(RepeatTimer);
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    update();
}

void CSpinControl::SendScroll()
{
    // The second half, the bottom or right one, scrolls down, and the first half scrolls up.
    const int code = (m_state & StateSecondPressed) ? CSpinScrollEvent::LineDown : CSpinScrollEvent::LineUp;
    if (m_target) {
        CSpinScrollEvent event(IsVerticalControl(), code, this);
        // sendEvent delivers at once, so the target has handled the step before the signal is
        // emitted.
        QCoreApplication::sendEvent(m_target, &event);
    }
    emit scrolled(code);
}

void CSpinControl::Press(const QPoint& point)
{
    // The middle row or column belongs to the first half: with a height of 20, y 10 is first and y
    // 11 is second.
    const bool second = IsVerticalControl() ? point.y() > height() / 2 : point.x() > width() / 2;
    m_state &= ~(StateFirstPressed | StateSecondPressed | StatePointerOutside);
    // The repeat speed-up starts again with each press.
    m_repeatTicks = 0;
    m_state |= second ? StateSecondPressed : StateFirstPressed;
    repaint();
    SendScroll();
    // Qt grabs the mouse for the pressed widget until the release, which is
    // the capture the repeat needs.
    m_timers->Arm(FirstRepeatTimer, FirstRepeatMs);
}

QRect CSpinControl::PressedHalf() const
{
    // Windows-style rectangles: the first half ends at M + 1 (exclusive),
    // the second starts at M.
    const int w = width();
    const int h = height();
    const bool second = (m_state & StateSecondPressed) != 0;
    if (IsVerticalControl()) {
        const int m = h / 2;
        // Example with h 21: m is 10, so the first half spans rows 0 to 10 and the second rows 10
        // to 20, and row 10 counts as inside either.
        return second ? QRect(0, m, w, h - m) : QRect(0, 0, w, m + 1);
    }
    const int m = w / 2;
    return second ? QRect(m, 0, w - m, h) : QRect(0, 0, m + 1, h);
}

void CSpinControl::Track(const QPoint& point)
{
    if (!(m_state & (StateFirstPressed | StateSecondPressed)))
        return;
    const bool outside = !PressedHalf().contains(point);
    const bool wasOutside = (m_state & StatePointerOutside) != 0;
    // Only crossing into or out of the pressed half changes the state and repaints the sunken
    // look.
    if (outside == wasOutside)
        return;
    if (outside)
        m_state |= StatePointerOutside;
    else
        m_state &= ~StatePointerOutside;
    repaint();
}

void CSpinControl::Release()
{
    m_timers->Kill(FirstRepeatTimer);
    m_timers->Kill(RepeatTimer);
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // A release with no press recorded, such as one after CancelMode, repaints nothing.
    if (m_state & (StateFirstPressed | StateSecondPressed)) {
        m_state &= ~(StatePointerOutside | StateFirstPressed | StateSecondPressed);
        repaint();
    }
}

void CSpinControl::OnTimer(unsigned id)
{
    if (id == FirstRepeatTimer) {
        // The first tick switches from the initial delay to the repeat interval, and this tick
        // already sends steps.
        m_timers->Kill(FirstRepeatTimer);
        m_timers->Arm(RepeatTimer, RepeatMs);
    } else if (id != RepeatTimer) {
        return;
    }
    if (!(m_state & (StateFirstPressed | StateSecondPressed))) {
        m_timers->Kill(RepeatTimer);  // a stray tick after the release
        return;
    }
    // While the pointer is outside, ticks keep coming but send nothing and do not advance
    // m_repeatTicks, so moving back in resumes at the same speed.
    if (m_state & StatePointerOutside)
        return;
    const int scrolls = ScrollsPerTick(++m_repeatTicks);
    // The pressed state is checked again before each step, because a target that handles a step
    // synchronously can end the press, for example by disabling this control.
    for (int i = 0; i < scrolls && (m_state & (StateFirstPressed | StateSecondPressed)); ++i)
        SendScroll();
}

int CSpinControl::ScrollsPerTick(unsigned repeatTicks)
{
    // With T = 1000 / RepeatMs ticks per second, ticks 1 to T send one step each, ticks T+1 to 2T
    // send four and later ticks send sixteen.
    constexpr unsigned kTicksPerSecond = 1000 / RepeatMs;
    if (repeatTicks <= kTicksPerSecond)
        return 1;
    return repeatTicks <= 2 * kTicksPerSecond ? 4 : 16;
}

void CSpinControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint());
    event->accept();
}

void CSpinControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click counts as another press, so each of several quick clicks gives a step.
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint());
    event->accept();
}

void CSpinControl::mouseMoveEvent(QMouseEvent* event)
{
    // Track ignores moves made while no half is pressed.
    Track(event->position().toPoint());
    event->accept();
}

void CSpinControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Release();
    event->accept();
}

void CSpinControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            m_state &= ~StateDisabled;
        } else {
            m_state |= StateDisabled;
            CancelMode();  // a disabled window gets no release
        }
        repaint();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        if (m_state & (StateFirstPressed | StateSecondPressed))
            CancelMode();
    }
    QWidget::changeEvent(event);
}

void CSpinControl::showEvent(QShowEvent* event)
{
    m_state &= ~StateHidden;
    QWidget::showEvent(event);
}

void CSpinControl::hideEvent(QHideEvent* event)
{
    m_state |= StateHidden;
    // Hiding the control during a press cancels it, which stops the repeat.
    if (m_state & (StateFirstPressed | StateSecondPressed))
        CancelMode();
    QWidget::hideEvent(event);
}

namespace {

// Triangles relative to their centre.
const QPoint kUp[3] = {{0, -2}, {-3, 1}, {3, 1}};
// Down mirrors Up vertically, and Left and Right are Up and Down with x and y swapped.
const QPoint kDown[3] = {{0, 1}, {-3, -2}, {3, -2}};
const QPoint kLeft[3] = {{-2, 0}, {1, 3}, {1, -3}};
const QPoint kRight[3] = {{1, 0}, {-2, 3}, {-2, -3}};

QPolygon Triangle(const QPoint (&shape)[3], QPoint centre)
{
    return QPolygon({shape[0] + centre, shape[1] + centre, shape[2] + centre});
}

// Lines between Windows-style end points (the last point not drawn).
void Line(QPainter& p, int x1, int y1, int x2, int y2)
{
    // The end moves one pixel toward the start on each axis, so Line(p, 0, 0, 5, 0) draws pixels 0
    // to 4.
    p.drawLine(x1, y1, x2 + (x2 > x1 ? -1 : x2 < x1 ? 1 : 0), y2 + (y2 > y1 ? -1 : y2 < y1 ? 1 : 0));
}

}  // namespace

void CSpinControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor face = ChartColor::ToQColor(ResolvedColour(Face));
    const QColor arrow = ChartColor::ToQColor(ResolvedColour(Arrow));
    const QColor shadow = ChartColor::ToQColor(ResolvedColour(Shadow));
    const QColor highlight = ChartColor::ToQColor(ResolvedColour(Highlight));
    const QColor frame = ChartColor::ToQColor(ResolvedColour(Frame));

    const int w = width();
    const int h = height();
    const bool vertical = IsVerticalControl();

    // Face and frame.
    p.fillRect(rect(), face);
    p.setPen(frame);
    // With a 1-pixel pen, drawRect to w-1 and h-1 covers exactly the outer ring of pixels.
    p.drawRect(0, 0, w - 1, h - 1);
    if (vertical)
        p.drawLine(0, h / 2, w - 1, h / 2);
    else
        p.drawLine(w / 2, 0, w / 2, h - 1);

    // Halves as 3-D buttons inside a 1-pixel inset.
    const QRect first = vertical ? QRect(1, 1, w - 2, h / 2 - 1) : QRect(1, 1, w / 2 - 1, h - 2);
    const QRect second =
        vertical ? QRect(1, h / 2 + 1, w - 2, h - h / 2 - 2) : QRect(w / 2 + 1, 1, w - w / 2 - 2, h - 2);
    // When the pointer is outside, the pressed half is drawn raised even though the press goes on.
    const bool inside = !(m_state & StatePointerOutside);
    const bool firstSunken = (m_state & StateFirstPressed) && inside;
    const bool secondSunken = (m_state & StateSecondPressed) && inside;
    auto button = [&](const QRect& r, bool sunken) {
        if (r.width() <= 0 || r.height() <= 0)
            return;
        // rr and b are one past the right and bottom edges, matching Line's exclusive end points.
        const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
        // A sunken half gets only a shadow on its top and left. A raised one gets highlight on its
        // top and left and shadow on its bottom and right.
        if (sunken) {
            p.setPen(shadow);
            Line(p, l, b - 1, l, t);
            Line(p, l, t, rr, t);
            return;
        }
        p.setPen(highlight);
        Line(p, l, b - 1, l, t);
        Line(p, l, t, rr, t);
        p.setPen(shadow);
        Line(p, l, b - 1, rr, b - 1);
        Line(p, rr - 1, t, rr - 1, b);
    };
    button(first, firstSunken);
    button(second, secondSunken);

    // Arrows.
    QPoint c1, c2;
    if (vertical) {
        c1 = QPoint(w / 2, h / 4);
        c2 = QPoint(w / 2, h / 2 + h / 4);
    } else {
        c1 = QPoint(w / 4, h / 2);
        c2 = QPoint(w / 2 + w / 4, h / 2);
    }
    // The arrow of a sunken half moves one pixel down and to the right, so the half looks pressed.
    if (firstSunken)
        c1 += QPoint(1, 1);
    if (secondSunken)
        c2 += QPoint(1, 1);
    const QPolygon t1 = vertical ? Triangle(kUp, c1) : Triangle(kLeft, c1);
    const QPolygon t2 = vertical ? Triangle(kDown, c2) : Triangle(kRight, c2);
    if (!(m_state & StateDisabled)) {
        p.setPen(arrow);
        p.setBrush(arrow);
        p.drawPolygon(t1);
        p.drawPolygon(t2);
    } else {
        // Engraved outlines: a highlight copy one pixel down-right, then the arrow colour.
        p.setBrush(Qt::NoBrush);
        p.setPen(highlight);
        p.drawPolygon(t1.translated(1, 1));
        p.drawPolygon(t2.translated(1, 1));
        p.setPen(arrow);
        p.drawPolygon(t1);
        p.drawPolygon(t2);
    }
}
