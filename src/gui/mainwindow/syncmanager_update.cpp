// Messages from the maker's side: the notice after an update, the version
// check with its offer, and the service's alert text in the pop-message bar.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/helpdialog.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/dialogs/updatedialog.h"
#include "gui/mainwindow/updateoffer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QTimer>

namespace {
const int alertRecheckMs = 1800000;
}

void SyncManager::checkForQuorvelSyncUpdate()
{
    const QString justUpdated = settings.value(QStringLiteral("updated")).toString();
    const QVariant check = settings.value(QStringLiteral("checkForUpdates"), QStringLiteral("true"));
    qDebug() << "justUpdated" << justUpdated;
    qDebug() << "checkForUpdates" << check;
    if (justUpdated == QLatin1String("true")) {
        qDebug() << "checkForUpdates = true";
        settings.setValue(QStringLiteral("updated"), QStringLiteral("false"));
        qDebug() << "settings = updated";
        settings.setValue(QStringLiteral("crDesktopIcon"), QStringLiteral("false"));
        qDebug() << "settings = crDesktopIcon";
        HelpDialog notice(1, QString(), QString(), QString(), this);
        notice.setWindowModality(Qt::WindowModal);
        notice.exec();
        const QString updates = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                + QStringLiteral("/updates");
        qDebug() << "is update removed? " << FolderModelSync::removeDirRecursive(updates);
        return;
    }
    if (check.isNull() || check.toString() == QLatin1String("true")) {
        qDebug() << "checkForNewVersion";
        checkForNewVersion(false);
        qDebug() << "after checkForNewVersion";
    }
}

void SyncManager::checkForNewVersion(bool)
{
    qDebug() << "in checkForNewVersion";
    // The release list of the web site; its answer reaches onGetRequestLoaded.
    api.get(api.webSiteRoot() + QStringLiteral("sync/versions.xml"));
}

void SyncManager::onGetRequestLoaded(QByteArray byteArray)
{
    const UpdateOffer offer = UpdateOffer::fromVersionDocument(byteArray);
    if (!offer.isValid()
        || !UpdateOffer::isNewer(offer.version, QCoreApplication::applicationVersion()))
        return;
    const bool autoUpdate = settings.value(user.userName() + QStringLiteral("/autoUpdate")).toString()
                            == QLatin1String("true");
    if (updateDialog) {
        if (!updateDialog->isHidden())
            return; // the offer on screen stays
        delete updateDialog;
    }
    // The package is run only when it matches the checksum the list gives.
    updateDialog = new Updatedialog(currentLanguage, offer.version, offer.downloadUrl,
                                    offer.description, &api, autoUpdate, nullptr, offer.sha256);
    // Only a started installer ends the program; closing the offer does not.
    connect(updateDialog, &Updatedialog::installerStarted, this, &SyncManager::onUpdateWindowClosed);
    updateDialog->setWindowModality(Qt::ApplicationModal);
    updateDialog->show();
}

void SyncManager::onUpdateWindowClosed()
{
    settings.setValue(QStringLiteral("updated"), QStringLiteral("true"));
    onTrayExit();
}

void SyncManager::checkForAnyAlertMessages()
{
    if (alertTimer->isActive())
        alertTimer->stop();
    fetchAlertMessage();
    alertTimer->start(alertRecheckMs);
}

void SyncManager::fetchAlertMessage()
{
    const QString address = api.webSiteRoot() + QStringLiteral("alert.txt");
    api.setPopMessageUrl(address);
    api.popMessage(address);
}
