/*
 * Hands a folder's local path to the desktop as a file URL and, when that is refused, logs it and
 * puts up a message box with the path; a false result means the user has already been told.
 */
#include "gui/mainwindow/folderopener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

namespace FolderOpener {

QString notOpenedText(const QString& path)
{
    return QMessageBox::tr("No file manager could open the folder. It is here:\n%1")
        .arg(QDir::toNativeSeparators(path));
}

bool open(const QString& path, QWidget* parent)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    qWarning().noquote() << "No file manager opened" << path;
    auto* box = new QMessageBox(QMessageBox::Information, QMessageBox::tr("Open folder"),
                                notOpenedText(path), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("folderNotOpenedBox"));
    // Plain text keeps a folder name with < or & in it from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The function returns while the box is still up, so the box has to free itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only information: the rest of the window stays usable.
    box->setWindowModality(Qt::NonModal);
    box->show();
    return false;
}

} // namespace FolderOpener
