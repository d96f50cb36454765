// The preinstall document: folders a device sets up when it starts without
// a document of its own, and the placement check every such folder passes.

#include "device/configurationmanager.h"

#include "device/configurationdocument.h"
#include "device/configurationpaths.h"
#include "foundation/utils/guardedxml.h"
#include "api/quorvelunthreaded.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomNodeList>
#include <QMutexLocker>
#include <QRegularExpression>

using namespace ConfigurationDocument;

namespace {

// Gives the text after the last slash: "/home/ann/Work" gives "Work". Without a slash lastIndexOf
// returns -1, so mid(0) gives the whole text back; a path that ends in a slash gives an empty
// string.
QString afterLastSlash(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// What one run collected, for its closing steps.
struct PreinstallRun
{
    // Guarded pointers, because a folder noted in pass 1 can be destroyed before the closing steps
    // reach it. Those steps test each entry for null first.
    QList<QPointer<SyncFolder>> removals;
    QList<QPointer<SyncFolder>> syncNow;
    QList<QDomElement> newElements;
    int added = 0;
    QString lastAddedName;
    QString lastAddedPath;
    QString lastRemovedName;
    // Set before the placement checks, so it also names a folder that was refused.
    // askHoldingFolders needs exactly that name for a folder that lies inside another one.
    QString lastHandledName;
};

} // namespace

// Feeds a built-in document with one pictures folder through the same reader as a fetched one. The
// argument "true" means that the reader carries out no removals.
void ConfigurationManager::onFoundInitFile()
{
    onGetConfigXmlRequestLoaded(
        "<sync><syncfolder syncNow=\"true\" newFolder=\"true\" path=\"pictures\""
        " cloudPath=\"vmos://Documents/Pictures/Camera Collection\" /></sync>",
        QStringLiteral("true"));
}

// Parses the answer and hands it to readPreinstallDocument. While remoteCheckRunning is set,
// onConfigurationXmlChanged drops notifications, so each way out, here and in the reader, has to
// clear it.
void ConfigurationManager::onGetConfigXmlRequestLoaded(QByteArray byteArray, QString preinstall)
{
    if (isAnswerTo(preinstallFetch))
        preinstallFetch = nullptr;
    qDebug().noquote() << "Got config xml check for changes " + quoted(preinstall);
    QDomDocument document;
    QString error;
    if (!GuardedXml::parse(byteArray, GuardedXml::Kind::DeviceDocument, &document, &error)
        || document.documentElement().tagName() != QLatin1String("sync")) {
        qWarning().noquote() << "Ignoring the ill-formed preinstall document: " + error;
        remoteCheckRunning = false;
        return;
    }
    readPreinstallDocument(document, preinstall);
}

// Works in a fixed order: match the elements with the present folders, remove, add, start syncs,
// then tell the user and upload this device's document. Matching only collects into PreinstallRun,
// apart from suggested pictures folders, which are accepted on the spot.
void ConfigurationManager::readPreinstallDocument(const QDomDocument& document, const QString& preinstall)
{
    const bool syncAll = document.documentElement().attribute(QStringLiteral("syncAll")) == QLatin1String("true");
    const QList<QDomElement> elements = syncFolderElements(document);
    if (elements.isEmpty()) {
        remoteCheckRunning = false;
        return;
    }

    PreinstallRun run;
    // Pass 1: match the elements with this device's folders.
    for (const QDomElement& element : qAsConst(elements)) {
        const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
        QString path = element.attribute(QStringLiteral("path"));
        const QString folderId = element.attribute(QStringLiteral("folderId"));
        const bool newFolder = isTrue(element, "newFolder");
        // done means the element was queued for removal or sync, present that a folder already
        // matches it. Either one keeps the element from being added as new.
        bool done = false;
        bool present = false;
        QList<QPointer<SyncFolder>> folders;
        // The dialog in this loop runs the event loop, so the list is copied into guarded pointers
        // instead of walking the user's own list.
        for (SyncFolder* folder : user->folders())
            folders.append(folder);
        for (const QPointer<SyncFolder>& folder : qAsConst(folders)) {
            if (!folder)
                continue;
            // "pictures" is a marker, not a real path. This branch turns a suggested folder with
            // the same cloud path into a real one. It sets neither done nor present, so the
            // element still reaches the new-folder step, where validateNewFolder refuses a path
            // that a folder already holds.
            if (path == QLatin1String("pictures") && newFolder) {
                if (folder->cloudPath() != cloudPath || !folder->isSuggested())
                    continue;
                const QString before = folder->localPath();
                // This overwrites the marker, so the folders that follow in the list skip this
                // branch and are compared by id and cloud path instead.
                path = ConfigurationPaths::picturesPath(ConfigurationPaths::lastComponent(cloudPath));
                if (!ConfigurationPaths::isAcceptedLocalPath(path)) {
                    qWarning().noquote() << "Ignoring the pictures folder at " + quoted(path)
                                                + ": outside the places a document may choose";
                    continue;
                }
                const QString name = folder->name();
                // The answer decides only whether the folder is active. After a refusal it still
                // stops being a suggestion and gets its path, but is marked inactivated.
                const bool ok = showRemoteDialog(tr("A new folder will be created in your 'Pictures' folder"),
                                                 tr("Do you want to add '%1' as a sync folder?").arg(name),
                                                 before, 1, name, false);
                if (!folder)
                    continue;
                {
                    QMutexLocker lock(&mutex);
                    folder->setLocalPath(path);
                    folder->setStatus(0);
                    folder->setSuggested(false);
                    folder->setConfirmed(true);
                    folder->setInactivated(!ok);
                }
                emit folderAdded(folder, true);
                continue;
            }
            // Both id and cloud path must match. deleteFolder is tested first, so an element that
            // carries deleteFolder and syncNow counts as a removal.
            if (folderIdOf(folder) == folderId && folder->cloudPath() == cloudPath) {
                if (isTrue(element, "deleteFolder")) {
                    run.removals.append(folder);
                    done = true;
                    break;
                }
                if (isTrue(element, "syncNow")) {
                    run.syncNow.append(folder);
                    done = true;
                    break;
                }
                present = true;
            }
        }
        if (!done && !present && newFolder)
            run.newElements.append(element);
    }

    // Removals, only when asked for by a caller that allows them.
    bool removed = false;
    if (preinstall == QLatin1String("false")) {
        removed = !run.removals.isEmpty();
        for (const QPointer<SyncFolder>& folder : qAsConst(run.removals)) {
            // The membership test catches folders that left the user's list since pass 1, for
            // example during an earlier removal in this loop. Folders of type 1 are not removed by
            // a document.
            if (!folder || !user->folders().contains(folder) || folder->folderType() == 1)
                continue;
            run.lastRemovedName = folder->name();
            removePairing(folder);
        }
    }

    // New folders.
    if (addingFolders) {
        addingFolders = false;
        pendingFolders.clear();
    } else {
        for (const QDomElement& element : qAsConst(run.newElements)) {
            addingFolders = true;
            QString path = element.attribute(QStringLiteral("path"));
            const QString cloudPath = element.attribute(QStringLiteral("cloudPath"));
            const QString name = ConfigurationPaths::lastComponent(cloudPath);
            run.lastHandledName = name;
            // The marker has to become a real path before the checks below, since they judge the
            // place on disk.
            if (path == QLatin1String("pictures"))
                path = ConfigurationPaths::picturesPath(name);
            if (!ConfigurationPaths::isAcceptedLocalPath(path)) {
                qWarning().noquote() << "Ignoring the folder at " + quoted(path)
                                            + ": outside the places a document may choose";
                continue;
            }
            // When the new folder lies directly inside an existing one, this call also notes the
            // holder in pendingFolders; askHoldingFolders asks about it after the loop.
            if (!validateNewFolder(path, name)) {
                qDebug() << "Conflict when creating a new sync folder, help dialog should appear";
                continue;
            }
            qDebug().noquote() << "folder should be: " + quoted(path);
            if (!QDir(path).exists()) {
                qDebug() << "folder missing, attempting to create";
                // One failed mkpath ends the whole run, not just this element. The early return
                // skips the resets at the end, so the flags and the pending list are reset here.
                if (!QDir().mkpath(path)) {
                    qWarning() << "ERROR: couldnt create the auto newfolder, restart process!";
                    addingFolders = false;
                    pendingFolders.clear();
                    remoteCheckRunning = false;
                    return;
                }
            }
            if (!folderModel)
                continue;
            SyncFolder* folder = folderModel->addNewFolder(path, cloudPath, false);
            if (!folder)
                continue;
            {
                // The lock ends before folderAdded is emitted, so a directly connected slot does
                // not run with the mutex held.
                QMutexLocker lock(&mutex);
                folder->setConfirmed(true);
            }
            emit folderAdded(folder, true);
            run.lastAddedName = folder->name();
            run.lastAddedPath = folder->localPath();
            if (isTrue(element, "syncNow"))
                run.syncNow.append(folder);
            ++run.added;
        }
        askHoldingFolders(run.lastHandledName);
        addingFolders = false;
        pendingFolders.clear();
    }
    qDebug() << "Finished adding folders";

    // With syncAll the single onSyncNow signal below takes the place of the separate requests.
    if (!syncAll) {
        for (const QPointer<SyncFolder>& folder : qAsConst(run.syncNow)) {
            if (folder)
                emit executeSyncNow(folder);
        }
    }

    if (syncAll) {
        remoteCheckRunning = false;
        emit onSyncNow();
    } else if (run.added > 0) {
        QString heading;
        QString message;
        // Two or more folders are announced by number, a single one by its name. With three added
        // folders the heading shows 3.
        if (run.added > 1)
            heading = tr("Do you want to add '%1' as a sync folders?").arg(run.added);
        else if (!run.lastAddedName.isEmpty())
            heading = tr("Do you want to add '%1' as a sync folders?").arg(run.lastAddedName);
        if (!heading.isEmpty())
            message = tr("A new folder will be created in your 'Pictures' folder");
        // The folders are already added by now, so the answer is ignored and the dialog only
        // informs.
        showRemoteDialog(message, heading, run.lastAddedPath, 1, run.lastAddedName, false);
        qDebug() << "Made changes with remote controller";
        remoteCheckRunning = false;
        executeUploadConfigFile();
    } else if (removed) {
        // The name stays empty when every queued removal was skipped, and then no dialog reports a
        // removal.
        if (!run.lastRemovedName.isEmpty()) {
            showRemoteDialog(tr("Removed a sync folder remotely"),
                             tr("Quorvel Sync successfully removed the sync folder \"%1\" ").arg(run.lastRemovedName),
                             QStringLiteral("Confirmation Dialog"), 0, QString(), false);
        }
        qDebug() << "Made changes with remote controller";
        remoteCheckRunning = false;
        executeUploadConfigFile();
    }
    qDebug() << "got config xml check for changes, at end!";
    remoteCheckRunning = false;
}

// pendingFolders has one entry for each new folder found inside a holder, so the number of equal
// entries is the number of new folders there. With entries A, A, B the user is asked about A with
// a count of 2, then about B with a count of 1.
void ConfigurationManager::askHoldingFolders(const QString& lastHandledName)
{
    while (!pendingFolders.isEmpty()) {
        QPointer<SyncFolder> folder = pendingFolders.first();
        const int count = pendingFolders.count(folder);
        // All entries of this holder go before the dialog opens, so it is asked about once and the
        // loop moves towards its end.
        pendingFolders.removeAll(folder.data());
        // A live-sync folder takes the new folder in without being asked.
        if (!folder || folder->folderSyncMode() == 1)
            continue;
        QString heading;
        QString message;
        if (count > 1) {
            // arg() fills the lowest-numbered marker present, so this one argument lands in %2
            // although the text has no %1.
            heading = tr("Your folders is in your \"%2\" sync folder ").arg(folder->name());
            message = tr("Your files in  \"%1\" folders will be synced through your \"%2\" folder")
                          .arg(count).arg(folder->name());
        } else {
            heading = tr("Your \"%1\" folder is in your \"%2\" sync folder ").arg(lastHandledName, folder->name());
            message = tr("Your files in  the \"%1\" folder will be synced through your \"%2\" folder")
                          .arg(lastHandledName, folder->name());
        }
        bool checked = false;
        // A sync starts only if the user accepts and also ticks the box. The folder is tested
        // again because it can vanish while the dialog is open.
        const bool ok = showRemoteDialog(message, heading, folder->localPath(), 1, QString(), true, &checked);
        if (ok && checked && folder)
            emit executeSyncNow(folder);
    }
}

// Tells whether a new folder may be created at path, by comparing it with each real folder of the
// user. True lets the caller add it. False refuses it, in some cases after a message or after
// noting the holder in pendingFolders.
bool ConfigurationManager::validateNewFolder(QString path, QString name)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // For "/home/ann/Work/Plans" the parts end in "Work" and "Plans", so parent is "Work" and tail
    // is "Plans".
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    // With fewer than two parts nothing holds the new folder.
    const QString parent = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    const QString tail = afterLastSlash(path);
    QList<SyncFolder*> folders;
    {
        // The lock covers only the copying of the list; holding it longer would keep the mutex
        // locked while a message box waits for the user.
        QMutexLocker lock(&mutex);
        folders = user->folders();
    }
    const QString quorvelError = tr("Quorvel folder error");
    for (SyncFolder* folder : qAsConst(folders)) {
        const QString local = folder->localPath();
        // A suggestion has no place on disk yet.
        if (local.isEmpty() || folder->isSuggested())
            continue;
        const QString folderTail = afterLastSlash(local);
        // True when the new name contains the existing name and is longer: "Photos2020" against
        // "Photos" gives true, "Photos" against "Photos" gives false.
        const bool narrower = tail.contains(folderTail) && tail != folderTail;
        if (local == path) {
            if (name == QLatin1String("Quorvel"))
                messageBox(quorvelError, tr("Your files will be synced to your Quorvel folder"), QString(), false);
            return false;
        }
        // The text match alone would also take "/data/Work2" for a child of "/data/Work". Asking
        // that the parent part equals the folder's name limits this to direct children, such as
        // "/data/Work/Plans".
        if (path.contains(local) && parent == folder->name()) {
            if (narrower)
                return true;
            if (folder->name() == QLatin1String("Quorvel")) {
                messageBox(quorvelError, tr("Your files will be synced to your Quorvel folder"), QString(), false);
                return false;
            }
            QMutexLocker lock(&mutex);
            pendingFolders.append(folder);
            return false;
        }
        // Here the new folder would enclose an existing one. That is refused for the type 1
        // folder; for others the user decides, and accepting goes on to compare the remaining
        // folders.
        if (local.contains(path)) {
            if (narrower)
                return true;
            if (folder->name() == QLatin1String("Quorvel") && folder->folderType() == 1) {
                messageBox(quorvelError, tr("You can't have the Quorvel folder within a sync folder"), QString(),
                           false);
                return false;
            }
            if (!messageBox(tr("Error with sync folder"),
                            tr("Your files will be synced to your \"%1\" sync folder").arg(folder->name()),
                            QString(), true))
                return false;
        }
    }
    return true;
}
