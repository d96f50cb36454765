#ifndef DIALOGSUPPORT_H
#define DIALOGSUPPORT_H

#include <QFont>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

// Small pieces that several dialogs share: fonts sized in pixels, the blue
// header strip and the pages of the service's web site.
namespace DialogSupport {

// Replaces the widgets' fonts by a font of the given pixel size; the family
// is kept unless one is given. weight -1 keeps the weight.
void setPixelFont(const QList<QWidget*>& widgets, int pixels, int weight = -1,
                  bool italic = false, const QString& family = QString());

// The 56-pixel strip with the blue top-line image and a white label on it.
void styleHeaderStrip(QWidget* strip, QLabel* label, const QString& selector);

// A page of the service's web site: "https://<site>/" followed by path.
QString webSitePage(const QString& path);

// A link written as rich text whose target and shown text are the address.
QString richLink(const QString& url);

// A folder name that may be joined to a parent folder: one path component
// that cannot leave its folder (not ".", "..", no "/" or NUL) and not blank.
// Every name that a dialog proposes from the cloud or takes from the user
// for a new folder passes this check.
bool isSafeFolderName(const QString& name);

// Labels that show names from the cloud or from other users (folder and
// share names, owners, cloud paths): their texts are shown as typed, never
// read as markup.
void showAsPlainText(const QList<QLabel*>& labels);

// Places a dialog over the middle of the window it belongs to (its parent's
// window, else the program's main window; the screen's middle when neither
// is on the screen), wholly on that screen, frame included. A dialog that
// has not been shown yet has no frame of its own: the window's frame stands
// in for it, as the same window manager decorates both.
void placeOnWindow(QWidget* dialog);

// Widens a dialog so that its window title is shown whole in the title bar,
// beside the window manager's icon and buttons.
void fitTitle(QWidget* dialog);

// Shows a window that comes up by itself (an invitation, a newly shared
// folder), not at the user's request. While the user is answering another
// box (a modal one, or another dialog that has the keyboard) it appears
// without taking the keyboard, and that box stays in front: a key meant for
// the box, Enter above all, must not answer the newcomer. Otherwise it
// comes to the front with the keyboard, as a window the user opened. A
// box the window system leaves off the screen (never mapped, or withdrawn)
// while the program holds it shown is shown anew.
void showUnasked(QWidget* window);

// Has every dialog of the program placed by placeOnWindow each time it is
// shown, message boxes and choosers included. The main window turns this on
// once; later calls change nothing.
void placeEveryDialog();

} // namespace DialogSupport

#endif // DIALOGSUPPORT_H
