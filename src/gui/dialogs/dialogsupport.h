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

// Places a dialog that has no parent window over the middle of the given
// window (of the screen when the window is hidden), kept on that screen, so
// that it does not open in a corner far from what the user looks at.
void centreOn(QWidget* dialog, const QWidget* window);

} // namespace DialogSupport

#endif // DIALOGSUPPORT_H
