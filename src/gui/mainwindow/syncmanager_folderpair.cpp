// The cloud half of a new folder pair: when the user adds a local folder, the
// window's folder chooser asks which cloud folder it is synced with.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/selectfolderdialog.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QPointer>

QString SyncManager::chooseFolderPair(const QString& localPath)
{
    QPointer<SelectFolderDialog> chooser(new SelectFolderDialog(
        SelectFolderDialog::FolderPair, &api, &user, localPath, QString(), currentLanguage, this));
    chooser->setWindowModality(Qt::WindowModal);
    chooser->activateWindow();
    chooser->raise();
    const bool accepted = chooser->exec() == QDialog::Accepted;
    // A sign-out or the window's end during the choice takes the chooser.
    if (!chooser)
        return QString();
    const bool share = chooser->isFavorite();
    const QString cloudPath = accepted ? chooser->cloudPath() : QString();
    delete chooser;
    if (!accepted)
        return QString();
    if (share) {
        // A share of another user is followed from the Following tab, where
        // it gets the share's identity; paired here it would be an own
        // folder writing into someone else's share.
        qDebug().noquote() << "SyncManager::chooseFolderPair: a followed share chosen for \"" + localPath + "\"";
        UiUtility::showMessageBox(tr("Error while adding folder"),
                                tr("A followed share is synced from the Following tab.\n"
                                   "Please choose one of your own Quorvel folders."),
                                QString(), false);
        return QString();
    }
    return cloudPath;
}
