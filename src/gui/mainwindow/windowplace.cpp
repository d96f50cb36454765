#include "gui/mainwindow/windowplace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

WindowPlace::WindowPlace(QWidget* window)
    : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    putInPlace();
}

QString WindowPlace::settingsKey()
{
    return QStringLiteral("mainwindow/place");
}

QPoint WindowPlace::place() const
{
    const QSize size = m_window->frameGeometry().size();
    const QVariant stored = QSettings().value(settingsKey());
    if (stored.isValid()) {
        const QRect wanted(stored.toPoint(), size);
        // Wholly on one screen as it is now: a screen unplugged since, or a
        // smaller one, leaves the window nowhere to be seen.
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->availableGeometry().contains(wanted))
                return wanted.topLeft();
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return m_window->pos();
    QRect middle(QPoint(0, 0), size);
    middle.moveCenter(screen->availableGeometry().center());
    return middle.topLeft();
}

void WindowPlace::putInPlace()
{
    m_placing = true;
    m_window->move(place());
    m_placing = false;
}

void WindowPlace::remember()
{
    if (m_placing || !m_window->isVisible() || m_window->isMinimized())
        return;
    QSettings settings;
    if (settings.value(settingsKey()).toPoint() == m_window->pos() && settings.contains(settingsKey()))
        return;
    settings.setValue(settingsKey(), m_window->pos());
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A window brought back from the task bar by the system is where it
        // was; the program's own shows put it on its place.
        if (!event->spontaneous())
            putInPlace();
        break;
    case QEvent::Move:
        remember();
        break;
    default:
        break;
    }
    return false;
}
