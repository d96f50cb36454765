/*
 * Turns key events of the watched objects into signals and returns the base class's false, which
 * lets them through.
 */
#include "gui/widgets/keyfilter.h"

#include <QKeyEvent>

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        emit keyPressed(static_cast<QKeyEvent*>(event)->key());
    else if (event->type() == QEvent::KeyRelease)
        emit keyReleased(static_cast<QKeyEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
}
