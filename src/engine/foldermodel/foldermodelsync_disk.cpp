// The model's work on the local disk: the default folder and deleting trees.

#include "engine/foldermodel/foldermodelsync.h"

#include "engine/foldermodel/defaultfolderplace.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/snapshot.h"
#include "records/user/user.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

const QString kTemporaryName = QStringLiteral("this is a temp folder");

bool usable(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString FolderModelSync::baseFolder() const
{
    if (usable(documentsPath))
        return documentsPath;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documentsPath.isEmpty() && usable(documents))
        return documents;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return usable(home) ? home : QString();
}

QStringList FolderModelSync::earlierBaseFolders() const
{
    const QString base = baseFolder();
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (base.isEmpty() || !usable(home) || FolderPathRule::samePath(base, home))
        return QStringList();
    return QStringList{ home };
}

SyncFolder* FolderModelSync::listedDefaultFolder() const
{
    const FolderPairingRule::Place place = FolderPairingRule::placeOf(DefaultFolderPlace::cloudPath());
    auto rank = [](const SyncFolder* folder) {
        return (folder->isInactivated() ? 0 : 2) + (folder->isQuorvelFolder() ? 1 : 0);
    };
    SyncFolder* best = nullptr;
    const QList<SyncFolder*> folders = user->folders();
    for (SyncFolder* folder : folders) {
        if (!folder || folder->isSuggested() || folder->isFavorite() || folder->localPath().isEmpty())
            continue;
        if (FolderPairingRule::relation(place, FolderPairingRule::placeOf(folder))
            != FolderPairingRule::Same)
            continue;
        if (!best || rank(folder) > rank(best))
            best = folder;
    }
    return best;
}

void FolderModelSync::setupQuorvelSyncFolder()
{
    // The default folder of an existing user stays where it is: a second
    // one at a newly computed place would pair the same cloud folder, share
    // its rows and remove in the cloud what it has not fetched yet.
    if (SyncFolder* listed = listedDefaultFolder()) {
        const QString path = listed->localPath();
        user->setQuorvelFolderPath(path);
        DefaultFolderPlace::remember(user->userName(), path);
        qDebug().noquote() << "quorvel folder is listed at: " + path;
        if (QFileInfo(path).isDir()) {
            Utility::setupFolderAppearance(path);
            Utility::setupFolderShortcut(path, false);
        }
        QMetaObject::invokeMethod(
                this, [this, path]() { adoptDefaultFolder(path, nullptr); }, Qt::AutoConnection);
        return;
    }
    const QString base = baseFolder();
    if (base.isEmpty()) {
        qDebug() << "ERROR: the user doesnt have a document location or home folder!";
        return;
    }
    // Another account of this computer may sync base/Quorvel already (its
    // own default folder): its files must not reach this account's cloud,
    // so this account's default folder takes the next free name. So it does
    // past a folder that carries the default folder's marker and is not
    // this account's (DefaultFolderPlace): with the database lost, the
    // marker is all that tells another account's folder.
    const QString userName = user->userName();
    const DefaultFolderPlace::Placement placement = DefaultFolderPlace::choose(
            base, userName, ownDefaultCloudId, FolderPairingRule::otherAccounts(), earlierBaseFolders());
    const QString path = placement.path;
    if (path.isEmpty()) {
        qWarning().noquote() << "No place for the default folder in \"" + base + "\"";
        return;
    }
    for (const QString& passed : placement.passedOver)
        qWarning().noquote() << "Passed over for the default folder: \"" + passed
                                    + "\" carries the marker of another account's cloud folder";
    if (placement.foundByMarker)
        qWarning().noquote() << "The default folder is found by its marker: \"" + path + "\"";
    emit defaultFolderPlaced(path, placement.passedOver, placement.foundByMarker);
    user->setQuorvelFolderPath(path);
    DefaultFolderPlace::remember(userName, path);
    qDebug().noquote() << "quorvel folder should be: " + path;
    if (QFileInfo(path).isDir()) {
        Utility::setupFolderAppearance(path);
        Utility::setupFolderShortcut(path, false);
        // On a file system that ignores case the folder "exists" under any
        // case; where case matters a folder of another case is the user's.
        if (FolderPathRule::lastName(path) == DefaultFolderPlace::folderName())
            fixFolderNameCase(QFileInfo(path).path(), DefaultFolderPlace::folderName());
    } else {
        qDebug() << "quorvel folder missing, attempting to create";
        if (!QDir().mkpath(path)) {
            qDebug() << "ERROR: couldnt create the quorvel folder, restart process!";
            return;
        }
        Utility::setupFolderAppearance(path);
        Utility::setupFolderShortcut(path, true);
    }
    qDebug().noquote() << QDir(path).path();
    // Made on the calling thread, which is where a folder of the sync engine
    // lives; listed on the GUI thread, where the views are.
    // Held by the call until it runs: a call that never runs (the window
    // went first) frees the folder with it instead of losing it.
    auto created = std::make_shared<std::unique_ptr<SyncFolder>>(
            new SyncFolder(path, DefaultFolderPlace::cloudPath()));
    (*created)->setFolderType(1);
    QMetaObject::invokeMethod(
            this, [this, path, created]() { adoptDefaultFolder(path, created->release()); },
            Qt::AutoConnection);
}

void FolderModelSync::adoptDefaultFolder(const QString& path, SyncFolder* created)
{
    // Looked at again here: the list may have changed since the sync thread
    // looked.
    SyncFolder* found = listedDefaultFolder();
    SyncFolder* atPath = nullptr;
    const QList<SyncFolder*> folders = user->folders();
    for (SyncFolder* folder : folders) {
        if (!folder)
            continue;
        if (FolderPathRule::samePath(folder->localPath(), path))
            atPath = folder;
        if (folder != found && folder->folderType() == 1)
            folder->updateFolderType(0);
    }
    if (found) {
        if (created)
            created->deleteLater();
        found->updateFolderMode(SyncFolder::BidirectionalMode);
        found->updateFolderSyncMode(1);
        found->updateFolderType(1);
        user->setQuorvelFolderPath(found->localPath());
        qDebug() << "quorvel folder was already in the folder model, do nothing";
        sortFolders();
        return;
    }
    if (!created)
        return;
    qDebug() << "quorvel folder not present in sync folder model";
    // A folder of the user at that path pairs another cloud folder: the one
    // local folder does not feed two.
    if (atPath) {
        qWarning().noquote() << "The default folder is not made: \"" + path
                                    + "\" is synced with \"" + atPath->cloudPath() + "\"";
        created->deleteLater();
        return;
    }
    if (!addFolder(created))
        created->deleteLater();
}

void FolderModelSync::settleDoublePairings()
{
    QList<SyncFolder*> order;
    for (SyncFolder* folder : user->folders()) {
        if (folder && !folder->isSuggested() && !folder->cloudPath().isEmpty())
            order.append(folder);
    }
    // Active before inactive, the default folder before others, then the
    // older before the newer.
    auto created = [](const SyncFolder* folder) {
        return folder->snapshot() ? folder->snapshot()->created() : QDateTime();
    };
    std::stable_sort(order.begin(), order.end(), [&created](const SyncFolder* a, const SyncFolder* b) {
        if (a->isInactivated() != b->isInactivated())
            return !a->isInactivated();
        if (a->isQuorvelFolder() != b->isQuorvelFolder())
            return a->isQuorvelFolder();
        if (created(a) != created(b) && created(a).isValid() && created(b).isValid())
            return created(a) < created(b);
        return a->id() < b->id();
    });
    QList<SyncFolder*> kept;
    QStringList notices;
    // A local folder that an older folder of another account here syncs as
    // well: its files would reach both accounts' clouds.
    const QList<FolderPairingRule::OtherAccount> others = FolderPairingRule::otherAccounts();
    for (SyncFolder* folder : qAsConst(order)) {
        const FolderPairingRule::OtherAccount* other =
                FolderPairingRule::otherAccountAt(folder->localPath(), others);
        if (other && other->rowId < folder->id() && !folder->isInactivated()) {
            qWarning().noquote() << "Inactivating \"" + folder->localPath() + "\": the account \""
                                        + other->userName + "\" syncs \"" + other->localPath + "\"";
            folder->updateInactivated(true);
            notices << FolderPairingRule::inactivatedText(folder, *other);
        }
        SyncFolder* holder =
                FolderPairingRule::pairingFolder(FolderPairingRule::placeOf(folder), kept);
        if (!holder) {
            kept.append(folder);
            continue;
        }
        if (folder->isInactivated())
            continue;
        qWarning().noquote() << "Inactivating \"" + folder->localPath() + "\": \""
                                    + holder->localPath() + "\" pairs its cloud folder";
        folder->updateInactivated(true);
        notices << FolderPairingRule::inactivatedText(folder, holder);
    }
    if (!notices.isEmpty())
        emit pairingNotice(notices.join(QStringLiteral("\n\n")));
}

bool FolderModelSync::fixFolderNameCase(const QString& base, const QString& wanted,
                                        const Rename& rename)
{
    const Rename doRename = rename ? rename : [](const QString& dir, const QString& from,
                                                 const QString& to) {
        return QDir(dir).rename(from, to);
    };
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDir::Unsorted);
    if (names.contains(wanted))
        return false;
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        qDebug() << "Quorvel folder exists but with wrong Case, attempt rename";
        if (!doRename(base, name, kTemporaryName))
            return false;
        if (doRename(base, kTemporaryName, wanted)) {
            qDebug().noquote() << "Successfully renamed " + name + " to correct: " + wanted;
            return true;
        }
        if (!doRename(base, kTemporaryName, name))
            qWarning().noquote() << "FolderModelSync: a folder stays under \"" + kTemporaryName
                                        + "\" in \"" + base + "\"";
        return false;
    }
    return false;
}

bool FolderModelSync::removeDirRecursive(const QString& dirName)
{
    const QFileInfo root(dirName);
    if (root.isSymLink()) {
        qWarning().noquote() << "removeDirRecursive: refusing a link: \"" + dirName + "\"";
        return false;
    }
    QDir dir(dirName);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllDirs | QDir::Files,
        QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // A link, to a folder or not, goes as a link: its target is not ours.
        const bool ok = entry.isDir() && !entry.isSymLink()
                            ? removeDirRecursive(entry.absoluteFilePath())
                            : QFile::remove(entry.absoluteFilePath());
        if (!ok)
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}
