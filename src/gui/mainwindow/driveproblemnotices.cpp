/*
 * Tells the user, in modal boxes, that uploads stopped because a drive is full or write-locked or
 * a file exceeds the size limit. The full and write-locked notices share one box, so while it is
 * visible further ones of either sort are dropped; the size warning has a box of its own. The
 * handlers read what they need from the cloud profile under its mutex and release it before a box
 * runs. Optional callbacks refresh the quota, pop up a message, open links and change the window's
 * look.
 */
#include "gui/mainwindow/driveproblemnotices.h"
#include "gui/widgets/linkopener.h"

#include <QFont>
#include <QMutexLocker>
#include <QPushButton>
#include <QWidget>

#include "cloud/cloudprofile.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"
#include "gui/mainwindow/weblinks.h"

namespace {

// The window's translation context: these texts are the window's.
QString t(const char* text)
{
    return QCoreApplication::translate("SyncManager", text);
}

// The boxes show rich text, so a name such as a<b has to become a&lt;b or part of it would be read
// as markup.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

DriveProblemNotices::DriveProblemNotices(QWidget* window, QObject* parent)
    : QObject(parent), window(window),
      openUrl([window](const QUrl& url) { LinkOpener::open(url, window); })
{
}

// The boxes have the window as parent, not this object, so they are deleted here.
DriveProblemNotices::~DriveProblemNotices()
{
    delete driveProblemBox;
    delete sizeBox;
}

QString DriveProblemNotices::shareDriveFullText(const QString& owner)
{
    return t("The WebShare owner's (%1) drive is full. <br>Uploading of files has been cancelled "
             "until more space<br> is made available on the owners drive.<br><br>")
               .arg(esc(owner))
           + t("Please notify %1 that the drive is full.").arg(esc(owner));
}

QString DriveProblemNotices::ownDriveFullText(const QString& driveName, const QString& storageLink)
{
    // The drive name is escaped but the link is not: it is markup already and has to stay
    // clickable.
    return t("Your %1 is full!<br>Uploading of files has been cancelled until more space is made "
             "available.<br><br>")
               .arg(esc(driveName))
           + t("Click this link to add more storage:<br>%1").arg(storageLink);
}

QString DriveProblemNotices::shareWriteLockedText(const QString& shareName)
{
    return t("The drive of the owner to the share %1 is full!<br>Uploading of files has been "
             "cancelled until more space is made available on the owners drive.<br><br>")
               .arg(esc(shareName))
           + t("Please notify the owner of the share.");
}

QString DriveProblemNotices::fileTooBigText(const QString& path, qint64 limit, qint64 size,
                                            const QString& pricingLink)
{
    // All three values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls a path containing "%2" would have the limit put into it.
    QString text = t("You are trying to upload a file with a size larger than your limit:<br>%1"
                     "<br><br/>Your limit is: %2<br>File size: %3")
                       .arg(esc(path), Utility::readableFileSize(double(limit)),
                            Utility::readableFileSize(double(size)));
    if (limit != CloudDrive::defaultMaxFileSize()) {
        text += t("<br><br>Please upgrade your account to a 100 GB or 500 GB for uploading files "
                  "up to %1.<br>See pricing ")
                    .arg(Utility::readableFileSize(double(limit)))
                + pricingLink
                + t(" <br><br>If you don't want to see this warning anymore, please remove the "
                    "file<br>from the folder or upgrade your account.");
    } else {
        text += t("<br><br>We're sorry, but you cannot upload files larger than 2GB.<br><br>If you "
                  "don't want to see this warning anymore, please remove the file from the folder.");
    }
    return text;
}

bool DriveProblemNotices::driveBoxShown() const
{
    return driveProblemBox && driveProblemBox->isVisible();
}

// A null drive stands for the user's own, which is looked up by its system name. The callers hold
// CloudProfile::mutex() during the call and check the result, which can still be null.
CloudDrive* DriveProblemNotices::ownDrive(CloudDrive* drive) const
{
    return drive ? drive : CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
}

void DriveProblemNotices::showWindow()
{
    if (window)
        window->show();
}

// Title and text are applied only when a box is created; one that runDriveBox() kept is returned
// unchanged.
QMessageBox* DriveProblemNotices::makeDriveBox(const QString& title, const QString& text)
{
    if (!driveProblemBox) {
        driveProblemBox = new QMessageBox(window);
        driveProblemBox->setTextFormat(Qt::RichText);
        driveProblemBox->setWindowTitle(title);
        driveProblemBox->setText(text);
        driveProblemBox->setStandardButtons(QMessageBox::Ok);
        driveProblemBox->setIcon(QMessageBox::Critical);
        UiUtility::setMessageBoxStyle(driveProblemBox);
    }
    return driveProblemBox;
}

// Blocks until the box is closed. OK gives a nonzero result, so the box is deleted and the next
// notice builds a new one; with keepOnZero a result of 0 leaves it in place, hidden, for later
// use.
void DriveProblemNotices::runDriveBox(bool keepOnZero)
{
    showWindow();
    const int result = driveProblemBox->exec();
    if (!keepOnZero || result != 0) {
        delete driveProblemBox;
        driveProblemBox = nullptr;
    }
}

void DriveProblemNotices::onDriveIsFull(CloudDrive* drive, SyncFolder* folder)
{
    // exec() keeps processing events, so another notice can arrive while a box is open; it is
    // dropped here instead of opening a second one. A folder is required even for the user's own
    // drive, since its type selects the text.
    if (driveBoxShown() || !folder)
        return;
    // Folders of type 2 use the storage of the share's owner, so the text asks to notify the owner
    // and offers no storage link.
    if (folder->folderType() == 2) {
        const QString text = shareDriveFullText(folder->sharingUsername());
        if (quotaRefresh)
            quotaRefresh();
        makeDriveBox(t("The WebShare owner's drive is full"), text);
        runDriveBox(true);
        return;
    }
    QString displayName;
    {
        // The name is copied out under the lock and the drive is not touched afterwards. Holding
        // the lock while the box waits for an answer would block whoever else needs the mutex.
        QMutexLocker lock(CloudProfile::mutex());
        drive = ownDrive(drive);
        if (!drive)
            return;
        displayName = drive->name();
        if (drive->sysname() == QLatin1String("vmos") && displayName.isEmpty())
            displayName = QStringLiteral("Cloud Drive");
    }
    const QUrl storage = WebLinks::page(webSiteRoot, language, WebLinks::DriveFullStorage);
    const QString link = WebLinks::anchor(storage, storage.toString());
    // Called before the box runs, as anything after runDriveBox() waits until the user closes it.
    if (quotaRefresh)
        quotaRefresh();
    makeDriveBox(t("Drive is full - %1").arg(displayName), ownDriveFullText(displayName, link));
    if (popMessage)
        popMessage(t("Your drive is full, uploads have been paused!"));
    runDriveBox(true);
}

void DriveProblemNotices::onDriveIsWriteLocked(CloudDrive* drive, SyncFolder* folder)
{
    if (driveBoxShown() || !folder)
        return;
    if (folder->folderType() == 2) {
        // Takes the last part of the cloud path: "/Work/Photos" gives "Photos".
        const QString shareName = folder->cloudPath().section(QLatin1Char('/'), -1);
        const QString text = shareWriteLockedText(shareName);
        if (quotaRefresh)
            quotaRefresh();
        // The owner's name is not escaped here, because window titles are plain text.
        makeDriveBox(t("The owner %1's drive of this share is full").arg(folder->sharingUsername()),
                     text);
        runDriveBox(true);
        return;
    }
    {
        QMutexLocker lock(CloudProfile::mutex());
        // Only checks that there is a drive to report on; the text below uses nothing from it.
        if (!ownDrive(drive))
            return;
    }
    // Built here and not by makeDriveBox(), because this box has two buttons, an informative text
    // and its own picture.
    if (!driveProblemBox) {
        driveProblemBox = new QMessageBox(window);
        driveProblemBox->setTextFormat(Qt::RichText);
        driveProblemBox->setWindowTitle(t("Account Renewal Needed"));
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        driveProblemBox->setFont(font);
        driveProblemBox->setText(t("<b>Your premium account has expired.</b>"));
        driveProblemBox->setInformativeText(
            t("Quorvel has failed to automatically renew your subscription. You need to sign in to "
              "the Quorvel web page and manually renew your account in order to continue using the "
              "service. Click Renew below to proceed. <br><br>")
            + t("Until the account is renewed, you will for a limited time be able to access "
                "content in your account, but not upload or make changes to files. You may remove "
                "this write-lock either by renewing your account or reducing the used storage down "
                "to the size of a free account by deleting some files. ")
            + t("<br><br>Thank you for using Quorvel, we appreciate your business."));
        driveProblemBox->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Changes just the label. The button still returns QMessageBox::Ok, which the test after
        // exec() relies on.
        driveProblemBox->button(QMessageBox::Ok)->setText(QStringLiteral("Renew"));
        driveProblemBox->setIconPixmap(
            Utility::cachedPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/cloud_drive_forbidden2.png")));
        UiUtility::setMessageBoxStyle(driveProblemBox);
    }
    if (popMessage)
        popMessage(t("Your subscription has expired, uploads have been paused!"));
    showWindow();
    const int result = driveProblemBox->exec();
    if (result == QMessageBox::Ok && openUrl)
        openUrl(WebLinks::page(webSiteRoot, language, WebLinks::RenewStorage));
    // Deleted whatever the answer was, unlike in runDriveBox(true), so the box with the Renew
    // button is not reused for a drive-full notice.
    delete driveProblemBox;
    driveProblemBox = nullptr;
    // Runs after either answer, since opening the renewal page does not itself lift the write
    // lock.
    if (writeLockedLook)
        writeLockedLook();
}

// Warns about one file at a time: files reported while the warning is open get no box of their
// own. A null drive is ignored, as the limit is read from it.
void DriveProblemNotices::onFileSizeToBig(CloudDrive* drive, QString path, qlonglong size)
{
    if (!drive)
        return;
    if (sizeBox && sizeBox->isVisible())
        return;
    qint64 limit = 0;
    {
        QMutexLocker lock(CloudProfile::mutex());
        limit = drive->maxFileSize();
    }
    // The box is kept between warnings and deleted in the destructor, so its text is set afresh
    // each time with the path, size and limit of the current file.
    if (!sizeBox)
        sizeBox = new QMessageBox(window);
    sizeBox->setTextFormat(Qt::RichText);
    sizeBox->setWindowTitle(t("Quorvel - Upload Failed!"));
    sizeBox->setIcon(QMessageBox::Warning);
    UiUtility::setMessageBoxStyle(sizeBox);
    const QUrl pricing = WebLinks::page(webSiteRoot, language, WebLinks::Pricing);
    sizeBox->setText(fileTooBigText(path, limit, size, WebLinks::anchor(pricing, t("here"))));
    sizeBox->exec();
}
