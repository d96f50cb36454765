// The share dialog's upload of a local folder or file the cloud does not
// have yet: checks, the upload through the drop model, its progress, and
// the share once the cloud holds the item.

#include "gui/dialogs/sharedialog.h"

#include "engine/drop/syncmodeldrop.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudwebshare.h"
#include "gui/dialogs/sharedialog_form.h"
#include "gui/dialogs/sharinglinks.h"
#include "gui/dialogs/sharingprompts.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/transferprogress.h"
#include "records/user/user.h"
#include "foundation/utils/constants.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>

// Uploads the local item through the drop model and creates the web share once the cloud reports
// it. uploadFolder and uploadFile run their checks, show the progress widgets and call
// executeUpload, which starts the drop. After that the drop model's reports drive the work:
// onUploadProgress and onFailedUpload update the display, while onFolderCreated or onFileUploaded
// fills webShare and calls createWebShare. awaitingSharedFolder carries the choice between folder
// and file from executeUpload to onFolderCreated.
void ShareDialog::showUploadStart(const QString& text)
{
    ui->btnCopyLink->setEnabled(false);
    uploadProgress->show();
    uploadPercent->show();
    uploadProgress->setProgress(100, 0);
    ui->lblUpload->setStyleSheet(QString());
    ui->lblUpload->setText(text);
}

void ShareDialog::uploadFolder()
{
    // A folder inside a sync folder is the engine's to upload.
    if (SyncFolder* holder = FolderPathRule::holdingFolder(user->folders(), sharePath, false)) {
        const QString title = tr("Folder is synced in another sync folder");
        QString text;
        if (holder->isFavorite())
            text = tr("Cannot share a folder that is currently synced in '%1'' that you are following.");
        else if (holder->isInactivated())
            text = tr("The folder that you want to share is located in an inactivated sync folder. "
                      "Please activate or remove the sync folder named '%1'' in Quorvel Sync and "
                      "then try sharing again.");
        else
            text = tr("The folder that you want to share is located in another sync folder but has "
                      "not been uploaded to the cloud. If the folder is on scheduled upload you will "
                      "need to sync the folder '%1'' before sharing.");
        // Every text above has one %1, so the folder's name is filled in here for whichever was
        // chosen. No upload is started in this case.
        prompts->information(this, title, text.arg(holder->name()));
        setPasswordValid();
        return;
    }
    showUploadStart(tr("Creating folder, please wait..."));
    // Drops a recipient search still under way and any send waiting for it: with searchingUser
    // false, onQueryUserDBSuccess ignores a late answer.
    searchingUser = false;
    sendAfterSearch = false;
    executeUpload();
}

// The size check comes first, so a refused file closes the dialog before any progress is shown or
// data sent.
void ShareDialog::uploadFile()
{
    if (!checkFileSizeLimit()) {
        reject();
        return;
    }
    setPasswordInvalid();
    showUploadStart(tr("Uploading file, please wait..."));
    executeUpload();
    changePage(GetLinkPage);
}

bool ShareDialog::executeUpload()
{
    const QStringList paths{sharePath};
    // Set before startDrop, so that the first folder report already finds it. For a file it is
    // false, and onFolderCreated then ignores any folder the drop makes along the way.
    awaitingSharedFolder = QFileInfo(sharePath).isDir();
    if (QFileInfo(sharePath).isFile())
        return dropModel->startDrop(paths, QStringLiteral("Shared Files"));
    return dropModel->startDrop(paths, QString());
}

// Returns true when the upload may go on. A missing path or a folder passes, as the limit concerns
// single files; without the drive the limit cannot be read and the answer is false.
bool ShareDialog::checkFileSizeLimit()
{
    const QFileInfo info(sharePath);
    if (!info.exists() || !info.isFile())
        return true;
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    if (!drive)
        return false;
    // A file exactly at the limit passes: with a limit of 1000 bytes, 1000 goes through and 1001
    // brings up the warning.
    if (!drive->hasMaxFileSize() || info.size() <= drive->maxFileSize())
        return true;
    // The message is HTML, so the path is escaped; a file name with < or & would otherwise be read
    // as markup.
    const QString text =
        tr("You are trying to share a file that doesn't exist on the cloud, and has a file size "
           "that exceeds the maximum file size limit of your account.")
        + QStringLiteral("<br>") + sharePath.toHtmlEscaped() + QStringLiteral("<br><br/>")
        + tr("Your limit is") + QStringLiteral(":") + Utility::readableFileSize(drive->maxFileSize())
        + QStringLiteral("<br>") + tr("File size") + QStringLiteral(":")
        + Utility::readableFileSize(info.size()) + QStringLiteral("<br><br>")
        + tr("Please upgrade your account to a 100 GB or 500 GB for unlimited upload size.")
        + QStringLiteral("<br><a href=\"https://") + QV_WEB_SITE_HOST
        + QStringLiteral("/pricing\">") + tr("See pricing") + QStringLiteral("</a>");
    prompts->warning(tr("Sharing Failed!"), text);
    return false;
}

void ShareDialog::onUploadProgress(qlonglong totalSyncSize, qlonglong totalCompleted, qlonglong total,
                                   qlonglong completed, qlonglong syncSpeed, bool drop)
{
    Q_UNUSED(total);
    Q_UNUSED(completed);
    Q_UNUSED(syncSpeed);
    Q_UNUSED(drop);
    // Capping keeps the display at 100% if more is reported done than the total, and a total of 0
    // gives 0.0 instead of a division by zero. For example, 300 of 1200 shows 25.0%, and 1250 of
    // 1200 shows 100.0%.
    const qlonglong done = qMin(totalCompleted, totalSyncSize);
    const double percent = totalSyncSize > 0 ? double(done) * 100.0 / double(totalSyncSize) : 0.0;
    // Shown again on each report because onFailedUpload hides both widgets; the next progress
    // after a reconnect brings them back and replaces its message.
    uploadProgress->show();
    uploadPercent->show();
    ui->lblUpload->setStyleSheet(QString());
    ui->lblUpload->setText(tr("Uploading file, please wait..."));
    uploadProgress->setProgress(totalSyncSize, done);
    uploadPercent->setText(QString::number(percent, 'f', 1) + QStringLiteral("%"));
}

void ShareDialog::onFolderCreated(QString folderName, QString folderId)
{
    // The drop model reports every folder it makes: the shared folder comes
    // first (its content is made inside it), the rest are its sub-folders.
    if (!awaitingSharedFolder)
        return;
    // Cleared before the share is created, so later reports for sub-folders cannot overwrite the
    // ids or create a second share.
    awaitingSharedFolder = false;
    webShare->setName(folderName);
    webShare->setTargetName(folderName);
    webShare->setFolderId(folderId);
    createWebShare();
}

// Both paths are made absolute before comparing, so a relative and an absolute spelling of the
// same file match. The ids go into webShare before createWebShare, which works on that object.
void ShareDialog::onFileUploaded(QString filePath, QString uploadName, QString folderId,
                                 QString documentId)
{
    // Only the shared file itself; the files of a shared folder are its content.
    if (webShare->isFolder() || QFileInfo(filePath).absoluteFilePath() != QFileInfo(sharePath).absoluteFilePath())
        return;
    webShare->setName(SharingLinks::fileShareName(uploadName));
    webShare->setTargetName(uploadName);
    webShare->setFolderId(folderId);
    webShare->setDocumentId(documentId);
    createWebShare();
}

// Changes the display alone: webShare and awaitingSharedFolder stay as they are, so a later report
// can still complete the share.
void ShareDialog::onFailedUpload(QString path)
{
    qDebug().noquote() << "Share upload failed:" << path;
    ui->lblUpload->setText(QStringLiteral("There is a problem with the connection, Reconnecting..."));
    uploadProgress->hide();
    uploadPercent->hide();
}

// Just logs, since the share is created earlier, in onFolderCreated or onFileUploaded. Both set
// the folder id.
void ShareDialog::onDropModelComplete()
{
    qDebug() << "Share upload finished";
    if (webShare && webShare->folderId().isEmpty())
        qDebug() << "Share upload ended without the item in the cloud";
}
