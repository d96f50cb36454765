#include "engine/requests/syncrequestdownload.h"

#include "api/download/downloadmanager.h"
#include "api/download/quorveldownloadrequest.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "engine/controllers/localchange.h"
#include "engine/controllers/localdirectory.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

const QString SyncRequestDownload::stagingSuffix = QStringLiteral(".parts_downloading_qvs");

SyncRequestDownload::SyncRequestDownload(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                         const QString& path, SnapshotEntry* entry, qint64 size,
                                         const QDateTime& cloudCreated,
                                         const QDateTime& cloudModified, const QString& folderId,
                                         const QString& documentId, const QString& md5,
                                         qint64 nrStreams, SnapshotEntry* parentEntry,
                                         bool encrypted, QObject* parent)
    : SyncRequest(Download, apiClient, syncFolder, path, entry, parentEntry, parent),
      m_folderId(folderId),
      m_documentId(documentId),
      m_cloudCreated(cloudCreated),
      m_cloudModified(cloudModified),
      m_md5(md5),
      m_nrStreams(nrStreams),
      m_encrypted(encrypted)
{
    setSize(size);
    if (m_syncFolder)
        m_syncFolder->setDownloadCount(m_syncFolder->downloadCount() + 1);
}

SyncRequestDownload::~SyncRequestDownload() = default;

void SyncRequestDownload::lowerDownloadCount()
{
    // Once per request, however it ends.
    if (m_countLowered || !m_syncFolder)
        return;
    m_countLowered = true;
    m_syncFolder->setDownloadCount(m_syncFolder->downloadCount() - 1);
}

bool SyncRequestDownload::execute()
{
    setCompleted(0);
    setSettling(false);
    QString checked;
    if (!m_syncFolder || !localPathOf(path(), &checked)) {
        qWarning() << "SyncRequestDownload: refused, the path holds an unsafe name:" << path();
        onFailed(GeneralError, false);
        return false;
    }
    const SnapshotEntry* known = m_syncFolder->findEntry(path());
    const bool existed = known != nullptr;
    // Taken before the entry is made: a new one records no local version.
    m_known = known && known->isFile();
    const QString name = path().mid(path().lastIndexOf(QLatin1Char('/')) + 1);
    Snapshot* snapshot = m_syncFolder->snapshot();
    const bool found = findOrMakeEntry(
        "SyncRequestUpload->parentEntry not found!",
        [&](SnapshotEntry* parent) {
            return addFileEntryToParent(size(), name, m_cloudModified, parent, snapshot);
        },
        [&]() { return snapshot->addFilePath(path(), size(), m_cloudModified); });
    if (!found)
        return false;
    m_madeEntry = !existed;
    if (!existed) {
        m_entry->setImodified(m_cloudModified);
        m_entry->setCreated(m_cloudCreated);
        m_entry->setMainChecksum(m_md5);
    }
    setStatus(1);
    setEntryState(2);

    QString target;
    if (!prepareTarget(!existed, &target))
        return false;
    // Reads as the staging file's name while the transfer runs.
    m_entry->setIname(m_entry->name() + stagingSuffix);

    QuorvelRequest* sent = nullptr;
    if (m_syncFolder->folderType() == 2) {
        m_viaManager = false;
        sent = apiClient->downloadFromFavorite(m_syncFolder->favoriteId(), target, path());
        // Checked against the listing before the file is moved into place.
        if (auto* download = qobject_cast<QuorvelDownloadRequest*>(sent))
            download->setExpectedMd5(m_md5);
    } else {
        m_info.reset(new CloudFileInfo);
        m_info->setNrStreams(int(m_nrStreams));
        m_info->setFolderId(m_folderId);
        m_info->setId(m_documentId);
        m_info->setMd5(m_md5);
        m_info->setEncrypted(m_encrypted);
        m_viaManager = true;
        sent = DownloadManager::getInstance()->createNewRequest(target, m_folderId, m_documentId,
                                                                m_info.get());
    }
    if (!sent) {
        failStagingNotMade(target, false);
        return false;
    }
    setRequest(sent);
    m_placedSize = -1;
    m_placedModifiedMs = -1;
    if (auto* download = qobject_cast<QuorvelDownloadRequest*>(sent)) {
        QPointer<SyncRequestDownload> self(this);
        download->setBeforeReplace([self](const QString& path) {
            return self && self->keepLocalEdit(path);
        });
    }
    connect(sent, qOverload<QString, bool>(&QuorvelRequest::success), this,
            &SyncRequestDownload::onDownloadSuccess);
    connect(sent, &QuorvelRequest::progress, this, &SyncRequestDownload::onDownloadProgress);
    if (auto* download = qobject_cast<QuorvelDownloadRequest*>(sent)) {
        connect(download, &QuorvelDownloadRequest::placed, this, [this](qint64 size, qint64 modifiedMs) {
            m_placedSize = size;
            m_placedModifiedMs = modifiedMs;
        });
        // Only the flush is left: the next download may start meanwhile.
        // A request with a follow-up chained behind it keeps the turn, so
        // the follow-up runs alone as it would otherwise.
        connect(download, &QuorvelDownloadRequest::flushing, this, [this]() {
            if (!nextRequest())
                setSettling(true);
        });
    }
    // The staging file is made after the start, on a worker: its failure
    // comes as the request's and is judged as a start that failed.
    connect(sent, &QuorvelRequest::failed, this,
            [this, target](bool lost, bool locked, bool authentication, const QString& errorCode) {
                if (errorCode == QuorvelDownloadRequest::stagingNotMadeText())
                    failStagingNotMade(target, true);
                else
                    onFailed(lost, locked, authentication, errorCode);
            });
    return true;
}

void SyncRequestDownload::failStagingNotMade(const QString& target, bool sendEmit)
{
    // A folder the client may not write into is no missing item, and waits
    // until it can be written.
    onFailed(isUnwritableDirectory(QFileInfo(target).absolutePath()) ? FolderNotWritable : FileNotFound, sendEmit);
}

bool SyncRequestDownload::remakeRemovedFolder(const QString& targetFolder) const
{
    // A download-only folder keeps a folder removed on the disk removed
    // until the cloud changes below it; a new or changed file there is such
    // a change, so the folders on its way are made again. Without them the
    // download failed on every run and the folder never settled. Only below
    // a root that is there: a missing root may be an unmounted drive.
    if (m_syncFolder->folderMode() != SyncFolder::DownloadMode
        || !m_syncFolder->rootIsPaired())
        return false;
    return QDir().mkpath(targetFolder);
}

bool SyncRequestDownload::prepareTarget(bool madeHere, QString* target)
{
    const int slash = path().lastIndexOf(QLatin1Char('/'));
    const QString folderPart = slash >= 1 ? path().left(slash) : QString();
    QString targetFolder;
    if (!localPathOf(folderPart, &targetFolder)) {
        onFailed(GeneralError, false);
        return false;
    }
    if (!QFileInfo(targetFolder).isDir() && !remakeRemovedFolder(targetFolder)) {
        onFailed(NotFound, false);
        return false;
    }
    if (!Utility::joinLocalPath(targetFolder, QStringList{m_entry->name()}, target)) {
        onFailed(GeneralError, false);
        return false;
    }
    const QFileInfo existing(*target);
    if (existing.isDir() && !existing.isSymLink()) {
        qWarning() << "SyncRequestDownload: a folder of that name is in the way:" << *target;
        onFailed(GeneralError, false);
        return false;
    }
    if (madeHere && (existing.exists() || existing.isSymLink())) {
        // A file the snapshot does not know is the user's: never replaced.
        qWarning() << "SyncRequestDownload: an unknown local file is in the way:" << *target;
        onFailed(GeneralError, false);
        return false;
    }
    return true;
}

bool SyncRequestDownload::isWhatTheSnapshotRecorded(const QFileInfo& file) const
{
    if (!m_known || !m_entry)
        return false;
    // The same rule as every other "unchanged since the last sync" check.
    if (LocalChange::compare(m_entry, file.size(), file.lastModified().toMSecsSinceEpoch())
        == LocalChange::Verdict::Unchanged)
        return true;
    if (file.size() != m_entry->size() || m_entry->checksum().isEmpty())
        return false;
    // The same bytes with another time (touched, or written again alike).
    return Utility::fileChecksum(file.absoluteFilePath()).compare(m_entry->checksum(), Qt::CaseInsensitive) == 0;
}

bool SyncRequestDownload::keepLocalEdit(const QString& target)
{
    // The download may run while the watcher has not yet reported a local
    // edit: the disk is asked here, immediately before the rename.
    const QFileInfo now(target);
    if (!now.exists() && !now.isSymLink())
        return true;
    // A folder in the way makes the rename fail on its own; a link is
    // replaced as a link, never followed.
    if (!now.isFile() || now.isSymLink())
        return true;
    if (isWhatTheSnapshotRecorded(now))
        return true;
    // Already the bytes coming down (written alike on both sides).
    if (!m_md5.isEmpty() && !m_encrypted && now.size() == size()
        && Utility::fileChecksum(target).compare(m_md5, Qt::CaseInsensitive) == 0)
        return true;
    QString copy;
    const QString relative = syncFolder() ? QDir(syncFolder()->localPath()).relativeFilePath(target) : now.fileName();
    if (!Utility::joinLocalPath(now.absolutePath(), QStringList{conflictCopyName(relative)}, &copy))
        return false;
    // QFile::rename never replaces a file of the new name.
    if (copy.isEmpty() || !QFile::rename(target, copy)) {
        qWarning() << "SyncRequestDownload: the local file changed since the last sync and could not be kept aside:"
                   << target;
        return false;
    }
    qWarning() << "SyncRequestDownload: the local file changed since the last sync; kept as" << copy;
    return true;
}

void SyncRequestDownload::cancelThroughCreator(QuorvelRequest* request)
{
    if (m_viaManager)
        DownloadManager::getInstance()->abortRequest(request);
    else
        SyncRequest::cancelThroughCreator(request);
}

void SyncRequestDownload::onDownloadProgress(qlonglong received, qlonglong total)
{
    setCompleted(received);
    emit progress(this, received, total);
}

void SyncRequestDownload::onDownloadSuccess(QString checksum, bool renameFailed)
{
    setSettling(false);
    qDebug() << "onDownloadSuccess: " << path() << " | " << checksum;
    lowerDownloadCount();
    QString full;
    if (!m_entry || !localPathOf(m_entry->relativePath(true), &full) || !QFileInfo::exists(full)) {
        onFailed(FileNotFound, true);
        return;
    }
    if (!renameFailed && !m_encrypted && !m_md5.isEmpty()
        && checksum.compare(m_md5, Qt::CaseInsensitive) != 0) {
        // Never recorded as synchronised without the listing's MD5.
        qWarning() << "onDownloadSuccess: MD5 differs from the listing:" << path();
        onFailed(OtherVersion, true);
        return;
    }

    const QFileInfo file(full);
    // Each conversion of a file time to local time costs the zone's rules:
    // read once.
    QDateTime modified = file.lastModified();
    qint64 size = file.size();
    // The row records the version that came down as it was put in place: a
    // save over it since (a program that had the name open, an editor at
    // that moment) then shows as the disk's change at the next look and
    // goes up. Read from the disk here, that save passed for the cloud's
    // version and never went up.
    if (!renameFailed && m_placedSize >= 0) {
        size = m_placedSize;
        modified = QDateTime::fromMSecsSinceEpoch(m_placedModifiedMs);
    }
    const QDateTime born = file.birthTime();
    m_entry->setState(3);
    m_entry->setName(file.fileName());
    m_entry->setIname(file.fileName());
    m_entry->setSize(size);
    m_entry->setIsize(size);
    m_entry->setModified(modified);
    m_entry->setImodified(modified);
    m_entry->setCreated(born.isValid() ? born : modified);

    if (renameFailed) {
        QFile::remove(QuorvelDownloadRequest::stagingPath(full));
        m_syncFolder->setSyncNotCompleted(true);
    } else {
        if (modified.isValid() && m_cloudCreated.isValid())
            Utility::setFileCreatedTime(full, m_cloudCreated, modified);
        m_entry->setChecksum(checksum);
        m_entry->setEncrypted(m_encrypted);
        m_entry->setMainChecksum(m_md5);
        // Formatted only when the lines are shown: once per file otherwise.
        if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
            qDebug() << "onDownloadSuccess, lModified: "
                     << modified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            qDebug() << "onDownloadSuccess, eModified: "
                     << m_cloudModified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        m_entry->setFolderId(m_folderId);
        SnapshotEntry::storeCloudId(m_entry, m_documentId);
    }
    setStatus(2);
    m_syncFolder->watchPath(path(), false);
    complete();
}

void SyncRequestDownload::abortRequest()
{
    lowerDownloadCount();
    // A file that came down for the first time and did not arrive is not
    // on the disk: the entry the download made goes. Kept (it carries the
    // document's id), the next run took the missing file for the user's
    // removal and removed the other device's file from the cloud.
    SnapshotEntry* made = m_madeEntry && m_syncFolder && m_syncFolder->snapshot()
                              ? m_syncFolder->findEntry(path())
                              : nullptr;
    if (made && made == m_entry && made->isFile())
        removeSnapshotEntryFromParent(m_syncFolder->snapshot(), made->parent(), made, true);
    else
        releaseEntry();
    m_madeEntry = false;
    m_entry = nullptr;
}
