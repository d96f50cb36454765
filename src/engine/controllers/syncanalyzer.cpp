/*
 * Holds the analyzer's set-up, its stop flag and the checksum of local items. The flag is read and
 * written under the mutex, and calculateChecksum polls it through stopRightNow between blocks, so
 * a long read ends soon after a stop.
 */
#include "engine/controllers/syncanalyzer.h"

#include "records/syncfolder/snapshot.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

const qint64 kChecksumBlock = 16384;

// Shared by all analyzers of the process, hence atomic.
std::atomic<quint64> filesDigested{ 0 };

} // namespace

quint64 SyncAnalyzer::filesDigestedSoFar()
{
    return filesDigested.load();
}

SyncAnalyzer::SyncAnalyzer(QuorvelUnthreaded* apiClient, User* user, QObject* parent)
    : QObject(parent)
    , user(user)
    , apiClient(apiClient)
{
}

void SyncAnalyzer::init(QList<SyncRequest*>* fileRequests,
                        QList<SyncRequest*>* folderOperationRequests,
                        QList<SyncRequest*>* runningRequests,
                        QList<SyncRequest*>* smallFileRequests)
{
    // Only the pointers are kept, so the lists must outlive their use here.
    this->fileRequests = fileRequests;
    this->folderOperationRequests = folderOperationRequests;
    this->runningRequests = runningRequests;
    this->smallFileRequests = smallFileRequests;
}

bool SyncAnalyzer::stop()
{
    QMutexLocker lock(&mutex);
    // True goes only to the call that sets the flag; a repeated stop gets false.
    if (stopped)
        return false;
    stopped = true;
    return true;
}

bool SyncAnalyzer::stopRightNow(Snapshot* snapshot)
{
    QMutexLocker lock(&mutex);
    // Only a stop of the analyzer itself is marked as seen; an aborted snapshot also answers true
    // but leaves the mark alone.
    if (stopped)
        stopSeen = true;
    if (stopped || (snapshot && snapshot->isAborted())) {
        qWarning() << "SyncAnalyzer::stopRightNow.";
        return true;
    }
    return false;
}

void SyncAnalyzer::settleStopOfEndedWork()
{
    QMutexLocker lock(&mutex);
    // The stop stays set and is only marked as seen, as if a check had answered it.
    if (stopped)
        stopSeen = true;
}

bool SyncAnalyzer::isStopped()
{
    QMutexLocker lock(&mutex);
    return stopped;
}

// An empty result means no checksum: the item is missing, could not be read or the work was
// stopped. An empty file still gives the digest of zero bytes.
QString SyncAnalyzer::calculateChecksum(const QString& path, const QString& name,
                                        Snapshot* snapshot)
{
    const QString target = name.isEmpty() ? path : path + QLatin1Char('/') + name;
    const QFileInfo info(target);
    if (!info.exists())
        return QString();
    if (info.isDir()) {
        // A directory has no content to digest, so its creation time stands in, or its metadata
        // change time where the file system gives no birth time.
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();
        return created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    }

    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    ++filesDigested;
    QCryptographicHash digest(QCryptographicHash::Md5);
    char buffer[kChecksumBlock];
    for (;;) {
        // A stop interrupts a large file within one block.
        if (stopRightNow(snapshot))
            return QString();
        const qint64 got = file.read(buffer, kChecksumBlock);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        digest.addData(buffer, int(got));
    }
    return QString::fromLatin1(digest.result().toHex());
}
