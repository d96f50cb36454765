// The window's boxes come up where the user looks: over the window, centred
// on it, with the keyboard. A box shown before the window (the damaged
// database's, an invitation at start) was placed on the screen's middle
// and then covered by the window as it came up and took the focus.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/dialogsupport.h"

#include <QApplication>
#include <QDialog>
#include <QShowEvent>
#include <QTimer>

void SyncManager::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // After the window is on the screen and the window system has given it
    // the focus: the boxes then go over it.
    QTimer::singleShot(0, this, [this]() {
        if (!isVisible())
            return;
        QWidget* answering = QApplication::activeModalWidget();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(top);
            if (!box || !box->isVisible() || box == answering)
                continue;
            DialogSupport::placeOnWindow(box);
            box->raise();
            box->activateWindow();
        }
        // The box being answered stays in front, with the keyboard.
        if (answering && answering != this) {
            DialogSupport::placeOnWindow(answering);
            answering->raise();
            answering->activateWindow();
        }
    });
}
