// The follow dialog's last step: the followed share prepared as a followed
// sync folder, its local folder chosen and checked against the user's other
// folders, and the folder handed to the folder model (or an existing folder
// of the same share brought back).

#include "gui/dialogs/followwebsharedialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "gui/dialogs/sharingprompts.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

struct FavoriteLook {
    const char* typeText;
    const char* help;
    const char* picture;
};

// By favourite type: 0 read (and anything unknown), 1 create, 2 update.
const FavoriteLook favoriteLooks[] = {
    {"WebShare",
     QT_TRANSLATE_NOOP("FollowWebshareDialog", "WebShare\nYou can view its content and receive updates of "
                                               "files and folders on your computer."),
     "folder_favD128.png"},
    {"WebShare+",
     QT_TRANSLATE_NOOP("FollowWebshareDialog", "WebShare+\nYou can view its content and receive updates of "
                                               "files and folders on your computer.\nYou can add files, but "
                                               "not change files in the WebShare."),
     "folder_favplusB128.png"},
    {"Collaborate",
     QT_TRANSLATE_NOOP("FollowWebshareDialog", "Collaboration\nCollaborate with friends and have add, delete, "
                                               "and edit access to files and folders.\nAnyone who follows "
                                               "this WebShare can work together."),
     "folder_FavCollabB128.png"},
};

} // namespace

QString FollowWebshareDialog::documentsFolder() const
{
    if (!documentsPath.isEmpty())
        return documentsPath;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void FollowWebshareDialog::releaseFollowedFolder()
{
    delete followedFolder;
    followedFolder = nullptr;
}

void FollowWebshareDialog::prepareFollowedFolder(const QString& name, const QString& favoriteId,
                                                 const QString& webShareId, const QString& folderId,
                                                 const QString& sharingUsername, int favoriteType)
{
    releaseFollowedFolder();
    // The share's name comes from another user: it makes the proposed local
    // folder only when it is one safe folder name; otherwise the user
    // chooses the folder.
    // The first of "name", "name (2)", ... that no sync folder of this
    // account or of another account here uses: the check on Yes refuses a
    // taken path.
    QString localPath;
    if (DialogSupport::isSafeFolderName(name)) {
        QList<SyncFolder*> others;
        {
            QMutexLocker locker(&mutex);
            for (SyncFolder* folder : user->folders()) {
                // The folder of this very share is brought back, not avoided.
                if (folder && folder->cloudPath() != QStringLiteral("Favorites://") + name
                    && (favoriteId.isEmpty() || folder->favoriteId() != favoriteId))
                    others.append(folder);
            }
        }
        localPath = FolderPairingRule::freePath(documentsFolder(), name, others,
                                                FolderPairingRule::otherAccounts());
    }
    const int type = favoriteType >= 0 && favoriteType <= 2 ? favoriteType : 0;
    followedFolder = new SyncFolder(localPath, QStringLiteral("Favorites://") + name, favoriteId,
                                    static_cast<SyncFolder::FavoriteType>(type), nullptr);
    if (localPath.isEmpty())
        followedFolder->setLocalPath(QString());
    if (type == 0)
        followedFolder->setFolderMode(SyncFolder::DownloadMode);
    else
        followedFolder->setFolderMode(SyncFolder::BidirectionalMode);
    followedFolder->setSharingUsername(sharingUsername);
    if (followedFolder->snapshot())
        followedFolder->snapshot()->setFolderId(folderId);
    followedFolder->setWebShareId(webShareId);

    const FavoriteLook& look = favoriteLooks[type];
    ui->lblFavoriteType->setText(QString::fromLatin1(look.typeText));
    ui->lblWebshareHelp->setToolTip(tr(look.help));
    ui->lblFolder->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/")
                                     + QString::fromLatin1(look.picture)));
    ui->lblFavoriteName->setTextFormat(Qt::PlainText);
    ui->lblFavoriteName->setText(name);
    ui->lblFavSharingUsername->setTextFormat(Qt::PlainText);
    setWindowTitle(tr("Sync WebShare"));
    ui->lblSyncFavText->setTextFormat(Qt::PlainText);
    ui->lblSyncFavText->setText(tr("Do you want to sync '%1'?").arg(name));
    ui->txtLocalPath->setText(localPath);
    resetInputState();
    showPage(DonePage);
}

void FollowWebshareDialog::onBtnBrowseLocal()
{
    const QString chosen = prompts->chooseDirectory(this, tr("Choose Directory"), documentsFolder());
    if (chosen.isEmpty() || !followedFolder)
        return;
    followedFolder->setLocalPath(chosen);
    ui->txtLocalPath->setText(followedFolder->localPath());
}

void FollowWebshareDialog::onLocalPathChanged(QString text)
{
    if (followedFolder)
        followedFolder->setLocalPath(text);
}

void FollowWebshareDialog::acceptSync()
{
    if (!followedFolder)
        return;
    if (followedFolder->localPath().isEmpty()) {
        onBtnBrowseLocal();
        if (followedFolder->localPath().isEmpty())
            return;
    }
    const QString localPath = followedFolder->localPath();

    SyncFolder* existing = nullptr;
    {
        QMutexLocker locker(&mutex);
        for (SyncFolder* folder : user->folders()) {
            if (folder && folder->cloudPath() == followedFolder->cloudPath()) {
                existing = folder;
                break;
            }
        }
    }
    // The folder of the same share is brought back, not checked against itself.
    if (!validateAddSyncFolder(localPath, followedFolder->name()))
        return;
    // Nor is one share synced twice, nor a folder another account syncs.
    const QString refusal = FolderPairingRule::check(FolderPairingRule::placeOf(followedFolder),
                                                     localPath, user, existing);
    if (!refusal.isEmpty()) {
        prompts->message(FolderPairingRule::refusalTitle(), refusal, false);
        return;
    }

    const QStringList entries = QDir(localPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    if (!entries.isEmpty()
        && !prompts->question(tr("Local folder is not empty, merge?\n"),
                              tr("Chosen local folder: %1\nThe chosen local folder is not empty,\ndo you "
                                 "want to merge with the existing one?").arg(localPath))) {
        onBtnBrowseLocal();
        return;
    }

    // The proposed folder (below the documents folder, say) may not be
    // there yet: made now, or the user is told why it cannot be.
    if (!QFileInfo(localPath).isDir() && !QDir().mkpath(localPath)) {
        prompts->message(tr("Error while adding folder"),
                         tr("The folder \"%1\" cannot be created here. Please choose another folder.")
                             .arg(localPath),
                         false);
        return;
    }

    if (existing) {
        QMutexLocker locker(&mutex);
        existing->setStatus(0);
        existing->setInactivated(false);
        existing->setSuggested(false);
        existing->setConfigSource(QString());
        existing->setConfirmed(true);
        existing->setFavoriteId(followedFolder->favoriteId());
        existing->setWebShareId(followedFolder->webShareId());
        existing->setSharingUsername(followedFolder->sharingUsername());
        existing->setFavoriteType(followedFolder->favoriteType());
        existing->updateInDB(localPath);
        // The existing folder carries the share on: no second folder for it,
        // but the window starts it again as it starts a new one.
        releaseFollowedFolder();
        locker.unlock();
        emit folderAdded(existing);
    } else if (folderModel) {
        if (!folderModel->addFolder(followedFolder))
            return;
        SyncFolder* added = followedFolder;
        followedFolder = nullptr;
        emit folderAdded(added);
    }
    RejectedFavoriteDBFacade::insertRejectedFavorite(currentFavorite);
    if (!showNextPending())
        accept();
}

void FollowWebshareDialog::declineSync()
{
    RejectedFavoriteDBFacade::insertRejectedFavorite(currentFavorite);
    if (!showNextPending())
        reject();
}

bool FollowWebshareDialog::validateAddSyncFolder(QString localFolder, QString cloudName)
{
    const QString cloudPath = followedFolder ? followedFolder->cloudPath() : QString();
    QList<SyncFolder*> folders;
    for (SyncFolder* folder : user->folders()) {
        if (!folder)
            continue;
        qDebug().noquote() << "CloudFolderPath" << ('"' + folder->localPath() + '"');
        // The folder of the share being followed again takes the new path.
        if (!cloudPath.isEmpty() && folder->cloudPath() == cloudPath)
            continue;
        folders.append(folder);
    }
    return FolderPathRule::check(
        localFolder, cloudName, folders,
        [this](const QString& title, const QString& text, bool okCancel) {
            return prompts->message(title, text, okCancel);
        },
        [this](SyncFolder* replaced) {
            if (syncController)
                syncController->RemoveFolder(replaced);
        });
}
