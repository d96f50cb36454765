// What the user is told when syncing meets a problem: failed uploads,
// missing folders and drives, full or write-locked drives, followed shares
// whose password changed or that are gone, files above the upload limit,
// and the pop-message bar with the connection state and the service's alert.
#include "gui/mainwindow/syncmanager.h"

#include "engine/controllers/shareaccess.h"
#include "engine/controllers/connectionreactions.h"
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/mainwindow/driveproblemnotices.h"
#include "device/configurationmanager.h"
#include "gui/dialogs/passwordinputdialog.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/mainwindow/databaseresettext.h"
#include "records/localdb/sqmanager.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"
#include "gui/mainwindow/weblinks.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>

namespace {

// The grey and the white look of the window's own boxes.
void styleBox(QMessageBox* box, bool grey)
{
    // The two looks share one button style and differ only in this background. In this file the
    // box for a missing local folder takes the white one, the other styled boxes the grey.
    const QString background = grey ? QStringLiteral(
                                          "QMessageBox { background: qlineargradient(x1:0, y1:1, x2:0, y2:0, "
                                          "stop:0 rgba(165, 165, 165, 255), stop:1 rgba(255, 255, 255, 255)); }")
                                    : QStringLiteral("QMessageBox { background: white; }");
    // The sheet is set on the box and reaches its buttons through the QPushButton rules. A pressed
    // button keeps its height: 7 + 5 pixels of padding equal the usual 6 + 6, so only the caption
    // moves down by one.
    box->setStyleSheet(
        background
        + QStringLiteral(
            "QPushButton { background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 rgba(207, 144, "
            "64, 255), stop:1 rgba(244, 233, 121, 255)); border-radius: 2px; color: black; "
            "font-family: Tahoma; font-weight: bold; font-size: 12px; padding: 6px 24px; "
            "text-decoration: none; }"
            "QPushButton:hover { background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 "
            "rgba(244, 233, 121, 255), stop:1 rgba(207, 144, 64, 255)); }"
            "QPushButton:pressed { padding-top: 7px; padding-bottom: 5px; }"));
}

// A box of the window that stays, without holding the window, until the
// user closes it.
void showNotice(QMessageBox* box, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    // The format is set before the text, so a path or name holding "<" or "&" shows as typed. The
    // informative text is left alone here: a caller that uses one sets it before calling.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(icon);
    // Setting the standard buttons replaces those already there, so a box used again still has a
    // single OK.
    box->setStandardButtons(QMessageBox::Ok);
    // Non-modal with show() returns at once, so the caller goes on while the box stands. When the
    // box is already open, a second call just changes its contents in place.
    box->setWindowModality(Qt::NonModal);
    styleBox(box, true);
    box->show();
}

} // namespace

// The bar has one label, so each message replaces the one before it. The bar is sized to the
// wrapped text first, and the window follows afterwards if the height changed.
void SyncManager::showPopMessage(const QString& text)
{
    // Texts come from the service and the sync side: shown as they are,
    // never read as markup.
    ui->lblPopMessageRecieved->setTextFormat(Qt::PlainText);
    ui->lblPopMessageRecieved->setText(text);
    // A long notice (the changes a share never got, a deep path) takes the
    // lines it needs: two lines cut it off mid-sentence. The bar grows for
    // it, and the window with it.
    const int lineWidth = qMax(ui->lblPopMessageRecieved->width(), 560);
    // The width has a floor of 560 pixels, since a label not laid out yet can report a tiny width
    // and ask for far too many lines. The height stays between 25 and 90: text 40 pixels high
    // gives 42, 10 gives 25, and 120 is held at 90.
    const int height = qBound(25, ui->lblPopMessageRecieved->heightForWidth(lineWidth) + 2, 90);
    // Compared before the new maximum is set below; afterwards the two would be equal. It is also
    // true when the bar gets lower, so the window is fitted again after a long message gives way
    // to a short one.
    const bool grows = height != ui->popMessageWidget->maximumHeight();
    ui->popMessageWidget->setMaximumHeight(height);
    ui->popMessageWidget2->setMinimumHeight(height);
    ui->lblPopMessageRecieved->setMinimumHeight(height);
    ui->popMessageWidget2->show();
    // A maximized or full-screen window keeps the size the desktop gave it, and a hidden one is
    // not resized.
    if (grows && isVisible() && !isMaximized() && !isFullScreen()) {
        // Put off to the next turn of the event loop, so the widgets have taken their new limits
        // first. The layouts are then activated from the bar outwards, because the window's size
        // hint is only right once the inner ones are recalculated. With the window as context, the
        // call is dropped if the window is destroyed before.
        QTimer::singleShot(0, this, [this]() {
            for (QWidget* level : {ui->popMessageWidget, centralWidget(), static_cast<QWidget*>(this)}) {
                if (level && level->layout())
                    level->layout()->activate();
            }
            resize(width(), sizeHint().height());
        });
    }
}

// Closed notices are remembered by their exact text, so a notice worded differently does not count
// as closed. The texts have to be copied over before the standing list is emptied.
void SyncManager::onPopMessageClosed()
{
    // The user has read the notices of the folders not synced: each stays
    // closed while its cause lasts.
    for (const QString& text : qAsConst(standingNotices))
        closedNotices.insert(text);
    standingNotices.clear();
    onHidePopMessage();
}

void SyncManager::onPopAlertMessageRecieved(QString message)
{
    // A message of nothing but spaces counts as none and takes the bar down; any other is shown
    // untrimmed.
    if (message.trimmed().isEmpty())
        onHidePopMessage();
    else
        showPopMessage(message);
}

void SyncManager::onFailedUploads(QString folderPath, QString description)
{
    // The box is made on first need and then kept. It is a child of the window, which deletes it.
    if (!failedUploadsBox)
        failedUploadsBox = new QMessageBox(this);
    // An open box is closed first, so that show() below opens it anew with this report instead of
    // only swapping the text in a box the user may have left behind other windows.
    if (failedUploadsBox->isVisible())
        failedUploadsBox->close();
    failedUploadsBox->setTextFormat(Qt::PlainText);
    failedUploadsBox->setWindowTitle(tr("Some files couldn't be uploaded and require review from user."));
    failedUploadsBox->setText(description);
    failedUploadsBox->setInformativeText(tr("Folder path: ") + folderPath);
    failedUploadsBox->setIcon(QMessageBox::Information);
    failedUploadsBox->setStandardButtons(QMessageBox::Ok);
    styleBox(failedUploadsBox, true);
    failedUploadsBox->show();
}

void SyncManager::onPairingNotice(const QString& text)
{
    // Unlike the box for failed uploads, an open one is not closed first: a second notice replaces
    // the text in view.
    if (!pairingNoticeBox)
        pairingNoticeBox = new QMessageBox(this);
    showNotice(pairingNoticeBox, tr("Sync folder switched off"), text, QMessageBox::Information);
}

void SyncManager::onFolderRootProblem(QString folderPath, QString problem)
{
    Q_UNUSED(folderPath)
    Q_UNUSED(problem)
    // The folder's standing holds the problem: held, or synced again.
    updateFolderSummary();
}

void SyncManager::tellDatabaseReset(const QString& keptAs)
{
    qWarning().noquote() << "The database could not be read; kept as \"" + keptAs + "\", a new one is used";
    if (!databaseResetBox)
        databaseResetBox = new QMessageBox(this);
    // The facts come from three places: the database manager for what was carried over, the user
    // for the folder and the device name, and placedFacts for how the folder was found. The last
    // is filled by onDefaultFolderPlaced, which must have run before for those two entries to say
    // anything.
    DatabaseResetText::Facts facts;
    facts.keptAs = keptAs;
    facts.carried = sqManager::instance()->carriedOver();
    facts.defaultFolder = user.quorvelFolderPath();
    facts.deviceNamed = !user.deviceName().isEmpty();
    facts.passedOver = placedFacts.passedOver;
    facts.foundByMarker = placedFacts.foundByMarker;
    databaseResetBox->setInformativeText(DatabaseResetText::informativeText(facts));
    showNotice(databaseResetBox, DatabaseResetText::title(), DatabaseResetText::text(facts), QMessageBox::Warning);
}

void SyncManager::onDefaultFolderPlaced(const QString& path, const QStringList& passedOver, bool foundByMarker)
{
    // Nothing is shown yet. The facts wait here for tellDatabaseReset or tellDefaultFolderPlace,
    // and a later report overwrites an earlier one.
    placedFacts.defaultFolder = path;
    placedFacts.passedOver = passedOver;
    placedFacts.foundByMarker = foundByMarker;
}

void SyncManager::tellDefaultFolderPlace()
{
    if (!defaultPlaceBox)
        defaultPlaceBox = new QMessageBox(this);
    // Works on a copy: the folder's path is taken from the user as it is now, while the stored
    // facts stay as they were reported.
    DatabaseResetText::Facts facts = placedFacts;
    facts.defaultFolder = user.quorvelFolderPath();
    // Each fact becomes a paragraph of its own, with a blank line between them.
    defaultPlaceBox->setInformativeText(DatabaseResetText::folderFacts(facts).join(QStringLiteral("\n\n")));
    showNotice(defaultPlaceBox, DatabaseResetText::placedTitle(), DatabaseResetText::placedText(),
               QMessageBox::Information);
}

void SyncManager::onLocalItemUnreadable(QString folderPath, QString itemPath, bool isFolder)
{
    Q_UNUSED(folderPath)
    showPopMessage(isFolder ? tr("The folder \"%1\" cannot be read: it is not synced, and nothing in it is "
                                 "changed on either side until it can be read again.")
                                  .arg(itemPath)
                            : tr("The file \"%1\" cannot be read: it is not synced until it can be read "
                                 "again.")
                                  .arg(itemPath));
}

void SyncManager::onLocalFolderNotWritable(QString folderPath, QString itemPath)
{
    Q_UNUSED(folderPath)
    Q_UNUSED(itemPath)
    // The folder's standing names the folder inside until it takes files.
    updateFolderSummary();
}

void SyncManager::onShareChangeRefused(QString folderPath, QString itemPath, bool isFolder, int change,
                                       QString keptAs)
{
    Q_UNUSED(folderPath)
    QString text;
    // The meaning of keptAs depends on the change. For a replaced file it is the name the user's
    // version was kept under; for a rename it is the name the item has again, or empty when that
    // name was already taken. A removal does not use it.
    switch (change) {
    case ShareAccess::Remove:
        text = isFolder ? tr("The folder \"%1\" was removed here, but this shared folder does not let you "
                             "remove anything: it stays in the cloud and comes back with all it holds.")
                        : tr("The file \"%1\" was removed here, but this shared folder does not let you "
                             "remove anything: it stays in the cloud and comes back.");
        text = text.arg(itemPath);
        break;
    case ShareAccess::Replace:
        // Both names go in through one arg() call, which fills the places in a single pass. With
        // two calls in a row, a file name that itself contains "%2" would be filled in by the
        // second.
        text = tr("The file \"%1\" was saved here, but this shared folder does not let you change its files: "
                  "your version is kept as \"%2\" and goes up as a new file, and the shared version comes "
                  "back under the name.")
                   .arg(itemPath, keptAs);
        break;
    case ShareAccess::Rename:
        // A name given here means the rename was undone on the disk. Without one the item keeps
        // its new name and goes up as a new item, which the texts further down tell.
        if (!keptAs.isEmpty()) {
            text = (isFolder ? tr("The folder \"%1\" was renamed here, but this shared folder does not let you "
                                  "rename anything: it is back under its name \"%2\".")
                             : tr("The file \"%1\" was renamed here, but this shared folder does not let you "
                                  "rename anything: it is back under its name \"%2\"."))
                       .arg(itemPath, keptAs);
            break;
        }
        text = isFolder ? tr("The folder \"%1\" was renamed here, but this shared folder does not let you "
                             "rename anything and its old name is taken here: it goes up as a new folder, "
                             "and the shared one comes back under its old name.")
                        : tr("The file \"%1\" was renamed here, but this shared folder does not let you "
                             "rename anything and its old name is taken here: it goes up as a new file, "
                             "and the shared one comes back under its old name.");
        text = text.arg(itemPath);
        break;
    // An unknown kind of change leaves the function before the bar is touched, so the message it
    // shows stays.
    default:
        return;
    }
    showPopMessage(text);
}

void SyncManager::onDatabaseWrites(bool failing, QString reason)
{
    // Failure and recovery share one box, so the news that writing works again takes the place of
    // a warning still open.
    if (!databaseWritesBox)
        databaseWritesBox = new QMessageBox(this);
    const QString path = sqManager::instance()->path();
    if (failing) {
        databaseWritesBox->setInformativeText(
            tr("Syncing goes on without remembering what it learns: files you remove while Quorvel Sync is "
               "stopped may come back. Make space on the disk or allow changes to the file."));
        showNotice(databaseWritesBox, tr("The sync database takes no changes"),
                   tr("Quorvel Sync cannot write to its database \"%1\": %2.").arg(path, reason),
                   QMessageBox::Warning);
        return;
    }
    // Clears the advice a failure left in the box; otherwise it would still stand below the good
    // news.
    databaseWritesBox->setInformativeText(QString());
    showNotice(databaseWritesBox, tr("The sync database takes changes again"),
               tr("Quorvel Sync writes to its database \"%1\" again: syncing remembers what it learns.")
                   .arg(path),
               QMessageBox::Information);
}

void SyncManager::onLocalDiskFull(QString folderPath)
{
    showPopMessage(tr("The disk of the folder \"%1\" is full: make space on it to download the files.")
                       .arg(folderPath));
}

void SyncManager::onLocalFolderNotFound(QString path)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(tr("Folder not found"));
    box.setText(tr("The local folder \"%1\" has been moved, renamed or deleted. Sync cannot be performed.")
                    .arg(path));
    box.setIcon(QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    styleBox(&box, false);
    // The window is brought up first, as it may be hidden when the problem is found.
    show();
    // OK is the only button, so Escape or closing the box also returns Ok, and the removal follows
    // in each of these cases. The controller is tested after exec(), whose event loop lets other
    // work run meanwhile.
    if (box.exec() != QMessageBox::Ok || !controller)
        return;
    // The folders are looked up by path only after the box has closed, so the list is the current
    // one. There is no break: every folder with exactly this local path is removed.
    for (SyncFolder* folder : user.folders()) {
        if (folder && folder->localPath() == path)
            controller->RemoveFolder(folder);
    }
}

void SyncManager::onRemoteFolderNotFound(SyncFolder* folder)
{
    if (!folder)
        return;
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(tr("Folder not found"));
    box.setText(tr("The remote sync folder \"%1\" has been moved, renamed or deleted. Sync cannot be performed.")
                    .arg(Utility::cloudPlaceText(folder->cloudPath())));
    box.setIcon(QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    styleBox(&box, true);
    show();
    if (box.exec() != QMessageBox::Ok || !controller)
        return;
    // The folder may have gone while the box was open. The list is searched for the pointer
    // itself, which does not touch the object, so a stale pointer is not followed.
    if (user.folders().contains(folder))
        controller->RemoveFolder(folder);
}

void SyncManager::onDriveWillBeFull(CloudDrive* drive, SyncFolder* folder, qlonglong freeSpace,
                                    qlonglong requiredSpace)
{
    if (!folder)
        return;
    // With no drive given, the notice is shown only if the profile knows the "vmos" drive. The
    // drive and the folder serve as conditions only; the text uses just the two sizes.
    if (!drive && !CloudProfile::instance()->driveBySysname(QStringLiteral("vmos")))
        return;
    const QUrl storage = WebLinks::page(api.webSiteRoot(), webSiteLanguage(), WebLinks::RenewStorage);
    const QString link = WebLinks::anchor(storage, tr("Get More Storage Now!"));
    // The arguments fill the places in order of their numbers, whatever the lowest is: %4 takes
    // the free space and %5 the required space.
    const QString message = tr("It seems that your account does not have enough\n available storage\n\n\n"
                               "Free space: %4\nRequired Space: %5")
                                .arg(Utility::readableFileSize(double(freeSpace)),
                                     Utility::readableFileSize(double(requiredSpace)));
    DriveAlmostFullDialog dialog(nullptr, tr("Not enough available space"), message, link);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void SyncManager::onDriveIsNotFull(CloudDrive* drive)
{
    // Without a drive the bar is left as it is.
    if (drive)
        onHidePopMessage();
}

void SyncManager::onInternetConnectionDown()
{
    // The window changes no state of its own here. The connection object handles the loss and the
    // return, and onConfigCreating asks it whether a restart is under way before calling the
    // window idle.
    if (connection)
        connection->onInternetConnectionDown();
}

void SyncManager::onInternetConnectionUp()
{
    if (connection)
        connection->onInternetConnectionUp();
}

void SyncManager::onFavoriteAuthenticationFailure(QString favoriteId, QString errorCode)
{
    qWarning().noquote() << "FavAuthFailure-> \"" + favoriteId + "\" | eCode->\"" + errorCode + "\"";
    SyncFolder* folder = user.findFavoriteFolderById(favoriteId);
    if (!folder) {
        qWarning().noquote() << "onFavoriteAuthenticationFailure: Couldn't find favorite SyncFolder with id: \""
                                    + favoriteId + "\"";
        return;
    }
    // The sync side reports every refused request of the share; one password
    // dialog answers them all.
    if (favoritePasswordAsked.contains(favoriteId))
        return;
    // Marked before the dialog opens, because its event loop goes on delivering failures of the
    // same share, and each would open another dialog.
    favoritePasswordAsked.insert(favoriteId);
    // A running folder is stopped before the user is asked for the password.
    if (folder->isBusy() && controller)
        controller->StopFolder(folder);
    // The dialog names the share by the last part of its path: "a/b/Photos" gives "Photos".
    PasswordInputDialog dialog(&api, favoriteId, folder->cloudPath().section(QLatin1Char('/'), -1),
                               folder->sharingUsername(), true, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Taken out before the check that may return early; otherwise the share could never ask for
    // its password again.
    favoritePasswordAsked.remove(favoriteId);
    // The folder may have gone while the dialog was open.
    if (user.findFavoriteFolderById(favoriteId) != folder)
        return;
    if (accepted) {
        // Accepted, the folder is switched on before its sync is started.
        folder->updateInactivated(false);
        if (syncedController)
            syncedController->onStartSyncFolder(folder);
    } else {
        // Cancelled, the folder stays switched off, and only its row in the model is refreshed to
        // show that.
        folder->updateInactivated(true);
        if (folderModel)
            folderModel->refreshFolder(folder);
    }
}

void SyncManager::onFavoriteNotFound(QString favoriteId)
{
    qWarning().noquote() << "onFavoriteNotFound-> \"" + favoriteId + "\"";
    SyncFolder* folder = user.findFavoriteFolderById(favoriteId);
    if (!folder) {
        qWarning().noquote() << "onFavoriteNotFound: Couldn't find favorite SyncFolder with id: \""
                                    + favoriteId + "\"";
        return;
    }
    // Updated before the box opens, since exec() holds this function until the user answers.
    updateFolderSummary();
    QMessageBox box;
    // The names come from the service and the disk: shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(tr("Followed WebShare not found"));
    // What became of the folder, and of the changes that never went up.
    const FolderStandings::Notice notice = FolderStandings::of(folder);
    // A folder whose standing says the share ended brings its own text; any other gets the general
    // sentence. There %1 is the folder and %2 the owner, although %2 comes first. The folder's
    // name is what follows "://", or the whole path when that is missing.
    box.setText(notice.standing == SyncFolder::ShareEnded
                    ? notice.text
                    : tr("The owner %2 is no longer sharing '%1'")
                          .arg(folder->cloudPath().section(QStringLiteral("://"), -1), folder->sharingUsername()));
    box.setInformativeText(tr("You can't follow this WebShare anymore"));
    UiUtility::setMessageBoxStyle(&box);
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(Utility::cachedPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/share68.png"))
                          .scaled(68, 68, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    show();
    box.exec();
    // Only the addresses are compared, so a folder deleted while the box was open is not touched.
    // How the box was closed does not matter: the folder goes either way.
    if (user.findFavoriteFolderById(favoriteId) != folder)
        return;
    if (controller)
        controller->RemoveFolder(folder);
    // The id is this function's own copy, so it still holds after the folder's removal. The share
    // is unfollowed even when there is no controller.
    api.unFollowWebshare(favoriteId);
}
