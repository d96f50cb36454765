#ifndef LINKOPENER_H
#define LINKOPENER_H

#include <QString>
#include <QUrl>

class QLabel;
class QWidget;

// Opens what a link points at on the desktop: a local folder in the file
// manager, a web page in the browser. Where nothing takes it, the user is
// told what was to be opened (a box that does not block, comes up in front
// with the focus, its text selectable so that the path or the address can be
// copied) instead of a log line alone.
namespace LinkOpener {

// True when the desktop took the link. shown is what the box names instead
// of the link itself (an address that carries a sign-on token is named
// without it); empty names the link.
bool open(const QUrl& link, QWidget* parent, const QUrl& shown = QUrl());
bool openFolder(const QString& path, QWidget* parent);
// The links of a rich-text label open through open(), on the label's window.
void openLinksOf(QLabel* label);

// The box's text for a link that nothing opened.
QString notOpenedText(const QUrl& link);

} // namespace LinkOpener

#endif // LINKOPENER_H
