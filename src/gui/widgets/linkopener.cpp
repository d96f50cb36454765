/*
 * Hands a link to the desktop and, if that fails, logs it and shows a message box that names it.
 * open() does the work; openFolder() and openLinksOf() only turn a path or a clicked link into a
 * URL for it.
 */
#include "gui/widgets/linkopener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>

namespace LinkOpener {

namespace {

// What the box says for each kind of link.
struct Refusal
{
    const char* objectName;
    const char* title;
    const char* text;
};

// The macro only marks the texts for translation; QMessageBox::tr() looks them up when a box is
// built.
const Refusal kFolder = {"folderNotOpenedBox", QT_TRANSLATE_NOOP("QMessageBox", "Open folder"),
                         QT_TRANSLATE_NOOP("QMessageBox", "No file manager could open the folder. It is here:\n%1")};
const Refusal kPage = {"pageNotOpenedBox", QT_TRANSLATE_NOOP("QMessageBox", "Open web page"),
                       QT_TRANSLATE_NOOP("QMessageBox", "No web browser could open the page. Its address is:\n%1")};

const Refusal& refusalFor(const QUrl& link)
{
    return link.isLocalFile() ? kFolder : kPage;
}

QString named(const QUrl& link)
{
    return link.isLocalFile() ? QDir::toNativeSeparators(link.toLocalFile()) : link.toString();
}

} // namespace

QString notOpenedText(const QUrl& link)
{
    return QMessageBox::tr(refusalFor(link).text).arg(named(link));
}

bool open(const QUrl& link, QWidget* parent, const QUrl& shown)
{
    if (QDesktopServices::openUrl(link))
        return true;
    // The title and object name below follow link, but the box's text follows told, so shown
    // should be of the same kind as link: both local or both not.
    const QUrl told = shown.isEmpty() ? link : shown;
    qWarning().noquote() << "Nothing on the desktop opened" << named(told);
    const Refusal& refusal = refusalFor(link);
    auto* box = new QMessageBox(QMessageBox::Information, QMessageBox::tr(refusal.title), notOpenedText(told),
                                QMessageBox::Ok, parent);
    box->setObjectName(QLatin1String(refusal.objectName));
    // Characters such as < or & in a path or address must appear as they are, not be read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // show() returns at once, so the box has to outlive this function; it frees itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only information: the rest of the window stays usable.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // It answers a click of the user's: it comes up in front, ready for
    // Return or Escape.
    box->raise();
    box->activateWindow();
    return false;
}

bool openFolder(const QString& path, QWidget* parent)
{
    return open(QUrl::fromLocalFile(path), parent);
}

void openLinksOf(QLabel* label)
{
    // With this on, QLabel would open links itself and not emit linkActivated.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [label](const QString& link) { open(QUrl(link, QUrl::TolerantMode), label->window()); });
}

} // namespace LinkOpener
