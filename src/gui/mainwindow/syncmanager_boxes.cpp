// The window's boxes come up where the user looks: over the window, centred
// on it, with the keyboard. A box shown before the window (the damaged
// database's, an invitation at start) was placed on the screen's middle
// and then covered by the window as it came up and took the focus.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/dialogsupport.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

namespace {

// Waits, a little, for the window manager to frame the window: the boxes
// are placed by the window's frame, and a window not yet framed has the
// place of its inner area. Without a window manager no frame comes.
void bringBoxesOver(QPointer<QWidget> window, int triesLeft)
{
    if (!window || !window->isVisible())
        return;
    if (window->frameGeometry() == window->geometry() && triesLeft > 0) {
        QTimer::singleShot(50, window, [window, triesLeft]() { bringBoxesOver(window, triesLeft - 1); });
        return;
    }
    QWidget* answering = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(top);
        if (!box || !box->isVisible() || box == answering)
            continue;
        // A box shown while the window was hidden was told to the
        // window manager as belonging to a window it did not manage:
        // it took the box as a window of its own, and the window came
        // up over it. Shown again, the box is the window's, and the
        // window manager keeps it over the window. A box some code
        // waits on (a modal one) would end that wait when hidden: it
        // is only raised.
        if (box->windowModality() == Qt::NonModal) {
            box->hide();
            box->show();
        } else {
            DialogSupport::placeOnWindow(box);
        }
        box->raise();
        box->activateWindow();
    }
    // The box being answered stays in front, with the keyboard.
    if (answering && answering != window) {
        DialogSupport::placeOnWindow(answering);
        answering->raise();
        answering->activateWindow();
    }
}

} // namespace

void SyncManager::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // After the window is on the screen and the window system has given it
    // the focus: the boxes then go over it.
    QPointer<QWidget> window = this;
    QTimer::singleShot(0, this, [window]() { bringBoxesOver(window, 10); });
}
