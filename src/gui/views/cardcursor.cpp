/*
 * Keeps one application-wide hand cursor in step with the folder card that asked for it. Each card
 * paint calls request: a hand shape pushes the cursor and watches that card's widget and folder,
 * and another shape from the same card releases it. The event filter and the destroyed connections
 * lead to release as well, for when no further paint would.
 */
#include "gui/views/cardcursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

CardCursor* CardCursor::instance()
{
    static CardCursor cursor;
    return &cursor;
}

void CardCursor::request(const QObject* folder, QWidget* widget, int shape)
{
    if (shape == Qt::PointingHandCursor) {
        if (!m_pushed) {
            // Override cursors stack in Qt, so a second push would need a second restore; m_pushed
            // keeps it at one.
            QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
            m_pushed = true;
        }
        watch(widget, folder);
        return;
    }
    // Another card painting without the hand (a cell further on in the same
    // grid, another view) says nothing about the card under the mouse.
    if (m_pushed && folder == m_folder && widget == m_widget)
        release();
}

void CardCursor::watch(QWidget* widget, const QObject* folder)
{
    if (m_widget != widget) {
        if (m_widget)
            m_widget->removeEventFilter(this);
        disconnect(m_widgetGone);
        m_widget = widget;
        if (widget) {
            widget->installEventFilter(this);
            m_widgetGone = connect(widget, &QObject::destroyed, this, [this] { release(); });
        }
    }
    if (m_folder != folder) {
        disconnect(m_folderGone);
        m_folder = folder;
        if (folder)
            m_folderGone = connect(folder, &QObject::destroyed, this, [this] { release(); });
    }
}

void CardCursor::release()
{
    if (m_pushed) {
        QGuiApplication::restoreOverrideCursor();
        m_pushed = false;
    }
    // When this runs from the widget's destroyed signal, the QPointer is already null and the
    // filter removal is skipped.
    if (m_widget)
        m_widget->removeEventFilter(this);
    disconnect(m_widgetGone);
    disconnect(m_folderGone);
    m_widget = nullptr;
    m_folder = nullptr;
}

bool CardCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::Hide:
            release();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
