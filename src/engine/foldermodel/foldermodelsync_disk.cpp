// The model's work on the local disk: the default folder and deleting trees.

#include "engine/foldermodel/foldermodelsync.h"

#include "records/user/user.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace {

const QString kDefaultFolderName = QStringLiteral("Quorvel");
const QString kDefaultCloudPath = QStringLiteral("vmos://Documents/Quorvel");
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

void FolderModelSync::setupQuorvelSyncFolder()
{
    const QString base = baseFolder();
    if (base.isEmpty()) {
        qDebug() << "ERROR: the user doesnt have a document location or home folder!";
        return;
    }
    const QString path = QDir::toNativeSeparators(base + QLatin1Char('/') + kDefaultFolderName);
    user->setQuorvelFolderPath(path);
    qDebug().noquote() << "quorvel folder should be: " + path;
    if (QFileInfo(path).isDir()) {
        Utility::setupFolderAppearance(path);
        Utility::setupFolderShortcut(path, false);
        // On a file system that ignores case the folder "exists" under any
        // case; where case matters a folder of another case is the user's.
        fixFolderNameCase(base, kDefaultFolderName);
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
            new SyncFolder(path, kDefaultCloudPath));
    (*created)->setFolderType(1);
    QMetaObject::invokeMethod(
            this, [this, path, created]() { adoptDefaultFolder(path, created->release()); },
            Qt::AutoConnection);
}

void FolderModelSync::adoptDefaultFolder(const QString& path, SyncFolder* created)
{
    SyncFolder* found = nullptr;
    const QList<SyncFolder*> folders = user->folders();
    for (SyncFolder* folder : folders) {
        if (!folder)
            continue;
        if (folder->localPath() == path)
            found = folder;
        else if (folder->folderType() == 1)
            folder->updateFolderType(0);
    }
    if (found) {
        created->deleteLater();
        found->updateFolderMode(SyncFolder::BidirectionalMode);
        found->updateFolderSyncMode(1);
        found->updateFolderType(1);
        qDebug() << "quorvel folder was already in the folder model, do nothing";
        sortFolders();
        return;
    }
    qDebug() << "quorvel folder not present in sync folder model";
    if (!addFolder(created))
        created->deleteLater();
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
