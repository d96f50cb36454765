/*
 * Turns a ring of fading capsules by a timer: each tick moves the angle on and asks for a repaint,
 * and paintEvent() draws the ring from that angle. The timer id doubles as the running state, with
 * -1 for stopped, so starting, stopping and changing the delay must keep it in step with the real
 * timer.
 */
#include "gui/widgets/progressspinner.h"

#include <QPainter>
#include <QTimerEvent>

ProgressSpinner::ProgressSpinner(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void ProgressSpinner::startAnimation()
{
    m_angle = 0;
    // A second start must not create another timer, as the first one's id would be lost and it
    // could not be stopped.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay);
    update();
}

void ProgressSpinner::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
}

void ProgressSpinner::setAnimationDelay(int delay)
{
    if (m_timerId != -1) {
        // A running timer keeps its interval, so it is replaced to make the new delay count at
        // once.
        killTimer(m_timerId);
        m_delay = delay;
        m_timerId = startTimer(m_delay);
    } else {
        m_delay = delay;
    }
}

void ProgressSpinner::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void ProgressSpinner::setColor(QColor color)
{
    m_color = color;
    update();
}

void ProgressSpinner::setSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    update();
}

QSize ProgressSpinner::sizeHint() const
{
    return QSize(m_width, m_height);
}

int ProgressSpinner::heightForWidth(int w) const
{
    return w;
}

void ProgressSpinner::timerEvent(QTimerEvent*)
{
    // Twelve ticks make a full turn: 1.2 seconds at the default delay of 100 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

ProgressSpinner::Capsule ProgressSpinner::capsuleFor(int side)
{
    Capsule c;
    // Each cast cuts toward zero. For a side of 50, half is 24.5, the radii are 24 and 9, the
    // height is 15, the width 3 (from 3.45) and the corner radius 1.
    const double half = (side - 1) * 0.5;
    c.outerRadius = static_cast<int>(half);
    c.innerRadius = static_cast<int>(half * 0.38);
    c.height = c.outerRadius - c.innerRadius;
    // Small spinners need relatively wider capsules to stay visible.
    c.width = static_cast<int>(c.height * (side > 32 ? 0.23 : 0.35));
    c.cornerRadius = c.width / 2;
    return c;
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    if (m_timerId == -1 && !m_displayedWhenStopped)
        return;
    const int side = qMin(width(), height());
    const Capsule c = capsuleFor(side);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Replaces any alpha set through setColor(). The first capsule is opaque, the last has one
        // twelfth.
        color.setAlphaF(1.0 - i / 12.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate((width() - 1) / 2, (height() - 1) / 2);
        // Each further capsule lies 30 degrees behind the one before, so the fading tail follows
        // the clockwise turn.
        p.rotate(m_angle - 30 * i);
        p.drawRoundedRect(static_cast<int>(-c.width * 0.5), -c.outerRadius, c.width, c.height,
                          c.cornerRadius, c.cornerRadius);
        p.restore();
    }
}
