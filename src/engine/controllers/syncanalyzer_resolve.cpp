#include "engine/controllers/syncanalyzer.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/levelrows.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <memory>

// The entry points and the order of the passes: removals before renames
// before everything else, the cloud side before the disk side in each group.

namespace {

const char* const kLogTime = "yyyy-MM-dd hh:mm:ss zzz";

// A disk update of a file that this resolution has already moved to the
// cloud's new name (the cloud renamed the document while the disk edited
// it): the update is of the file where it is now. Left at the old name its
// upload found no file, and the edit waited for a later run.
void followMovedFile(const SyncFolder* folder, SyncEvent* event)
{
    const SnapshotEntry* entry = event->entry();
    if (event->type() != 1 || !event->isFile() || !entry || entry->name() == event->name())
        return;
    const QString was = AnalyzerPaths::checkedJoin(folder->localPath(), event->path());
    const QString now = AnalyzerPaths::checkedJoin(
        folder->localPath(), AnalyzerPaths::withLastSegment(event->path(), entry->name()));
    if (was.isEmpty() || now.isEmpty() || QFileInfo::exists(was) || !QFileInfo(now).isFile())
        return;
    event->setName(entry->name());
}

QList<SyncEvent*> renamesMeetingOwnItemFirst(QList<SyncEvent*> renames, const SyncEventList* local, bool twoWay)
{
    // A cloud rename whose item the disk renamed too is settled before the
    // others: the disk's rename of that item may stand on a name another
    // cloud rename takes, and settling the pair first moves it off (a
    // two-way or download-only folder), or renames the other document back
    // (upload-only). Taken the other way round, the disk's item stepped
    // aside under a conflict name and its content was kept twice, and an
    // upload-only folder's rename onto the taken name was refused on every
    // run.
    std::stable_partition(renames.begin(), renames.end(), [local, twoWay](const SyncEvent* rename) {
        const SyncEvent* counterpart = local->counterpartOf(rename, twoWay);
        return counterpart && counterpart->type() == 2;
    });
    return renames;
}

} // namespace

void SyncAnalyzer::beginAnalysis()
{
    // A stop that no check has seen yet belongs to this analysis: clearing
    // it here would lose a stop requested between two levels.
    QMutexLocker lock(&mutex);
    if (stopped && stopSeen) {
        stopped = false;
        stopSeen = false;
    }
}

bool SyncAnalyzer::Analyze(SyncFolder* folder, CloudFolder* cloudFolder, SnapshotEntry* levelEntry)
{
    if (!folder)
        return false;
    beginAnalysis();
    if (stopRightNow(folder->snapshot()))
        return false;
    if (levelEntry)
        levelEntry->setState(0);
    const QDateTime before = QDateTime::currentDateTime();
    qDebug().noquote() << "Analyze before: " + before.toString(kLogTime);

    // Read before either pass: a directory the disk will not list is left
    // as it is on both sides, or the cloud's changes would be written into
    // it and the disk's would be taken as the removal of all it holds.
    const LevelRead level = readLevel(folder, levelEntry);
    const bool readable = level.outcome != LevelRead::Unreadable;
    const bool remoteFound = readable && analyzeRemote(folder, levelEntry, cloudFolder);
    const bool localFound = readable && runLocalPass(folder, levelEntry, cloudFolder, false, &level);
    if (stopRightNow(folder->snapshot()))
        return false;
    const bool resolved = ResolveSyncFolder(folder);

    const QDateTime after = QDateTime::currentDateTime();
    qDebug().noquote() << "Analyze after: " + after.toString(kLogTime);
    qDebug().noquote() << "Analyze diff: " + QString::number(Utility::msecsBetween(before, after));
    if (levelEntry && levelEntry->state() == 0)
        levelEntry->setState(3);
    folder->incrementAnalyzedFolders();
    if (stopRightNow(folder->snapshot()))
        return false;
    return remoteFound || localFound || resolved;
}

bool SyncAnalyzer::AnalyzeLocal(SyncFolder* folder, SnapshotEntry* levelEntry)
{
    if (!folder)
        return false;
    beginAnalysis();
    if (stopRightNow(folder->snapshot()))
        return false;
    LevelRows::readBeforeComparing(folder, levelEntry);
    if (levelEntry)
        levelEntry->setState(0);
    const bool localFound = runLocalPass(folder, levelEntry, nullptr, true);
    if (stopRightNow(folder->snapshot()))
        return false;
    const bool resolved = ResolveSyncFolder(folder);
    if (levelEntry)
        levelEntry->setState(3);
    if (stopRightNow(folder->snapshot()))
        return false;
    return localFound || resolved;
}

bool SyncAnalyzer::ResolveSyncFolder(SyncFolder* folder)
{
    if (!folder || stopRightNow(folder->snapshot()))
        return false;
    SyncEventList* remote = folder->remoteEvents();
    SyncEventList* local = folder->localEvents();
    QList<SyncEvent*> kept;
    bool result = false;
    const bool twoWay = folder->folderMode() == SyncFolder::BidirectionalMode;
    int handled = 0;

    auto counted = [&](const char* pass) {
        if (++handled >= 500) {
            qDebug().noquote() << QStringLiteral("SyncAnalyzer:processEvents(\"500\") method: ") + pass;
            handled = 0;
        }
    };
    // A cloud event: paired with its disk counterpart, or applied alone. One
    // whose disk operation failed waits for the next resolution.
    auto settleRemote = [&](SyncEvent* event, bool ordinaryOnZero) {
        if (event->followsRename()) {
            // Its rename was settled first, with any disk change of the file.
            result |= resolveEvent(folder, event, false);
            delete event;
            return;
        }
        if (SyncEvent* counterpart = local->takeCounterpart(event, twoWay)) {
            const int code = conflictCode(counterpart->type(), event->type(), true);
            if (code == 0 && ordinaryOnZero) {
                qDebug() << "remoteEvents: Wrong conflict type, execute ordinary!";
                result |= resolveEvent(folder, event, false);
                result |= resolveEvent(folder, counterpart, true);
                delete event;
                delete counterpart;
                return;
            }
            result |= resolveConflict(folder, counterpart, event, code);
            return;
        }
        // The disk's new file goes up under the name the service cleans
        // its name to, which another device has just given a document:
        // that document is nobody's old version and steps aside as for a
        // new file of one name on both sides (the upload replaced its bytes).
        if (SyncEvent* cleaned = takeNewDiskFileCleanedTo(folder, event)) {
            const std::unique_ptr<SyncEvent> own(cleaned);
            result |= uploadBesideCloudVersion(folder, cleaned, event);
            delete event;
            return;
        }
        bool planned = false;
        if (renameBackBeforeDiskRename(folder, event, &planned)) {
            result |= planned;
            delete event;
            return;
        }
        result |= resolveEvent(folder, event, false);
        if (event->isFailed())
            kept.append(event);
        else
            delete event;
    };
    auto settleLocal = [&](SyncEvent* event, bool ordinaryOnZero) {
        followMovedFile(folder, event);
        if (SyncEvent* counterpart = remote->takeCounterpart(event, twoWay, false)) {
            const int code = conflictCode(event->type(), counterpart->type(), true);
            if (code == 0 && ordinaryOnZero) {
                qDebug() << "localEvents: Wrong conflict type, execute ordinary!";
                result |= resolveEvent(folder, event, true);
                result |= resolveEvent(folder, counterpart, false);
                delete event;
                delete counterpart;
                return;
            }
            result |= resolveConflict(folder, event, counterpart, code);
            return;
        }
        result |= resolveEvent(folder, event, true);
        delete event;
    };
    auto stopNow = [&](QList<SyncEvent*>& pending, int from) {
        for (int i = from; i < pending.size(); ++i)
            delete pending.at(i);
        qDeleteAll(kept);
        return false;
    };
    // One group of events taken out of a list at once.
    // The cloud's events of a batch not settled yet may be taken out by a
    // resolution that needs one of them (its slot is emptied).
    auto settleBatch = [&](QList<SyncEvent*> batch, bool fromRemote, const char* pass) {
        if (fromRemote)
            pendingCloudBatch = &batch;
        for (int i = 0; i < batch.size(); ++i) {
            if (stopRightNow(folder->snapshot())) {
                pendingCloudBatch = nullptr;
                return stopNow(batch, i);
            }
            SyncEvent* event = batch.at(i);
            if (!event)
                continue;
            batch[i] = nullptr;
            counted(pass);
            if (fromRemote)
                settleRemote(event, false);
            else
                settleLocal(event, false);
        }
        pendingCloudBatch = nullptr;
        return true;
    };
    // Whatever is left in a list, first come first served.
    auto settleRest = [&](SyncEventList* list, bool fromRemote, const char* pass) {
        while (list->count() > 0) {
            if (stopRightNow(folder->snapshot())) {
                QList<SyncEvent*> none;
                return stopNow(none, 0);
            }
            counted(pass);
            SyncEvent* event = list->takeFirst();
            if (fromRemote)
                settleRemote(event, true);
            else
                settleLocal(event, true);
        }
        return true;
    };

    if (!settleBatch(remote->takeByType(3, true), true, "removeRemoteEvents")
        || !settleBatch(local->takeByType(3, true), false, "removeLocalEvents")
        || !settleBatch(renamesMeetingOwnItemFirst(remote->takeByType(2, true), local, twoWay), true,
                        "renameRemoteEvents")
        || !settleBatch(local->takeByType(2, true), false, "renameLocalEvents")
        || !settleRest(remote, true, "remoteEvents") || !settleRest(local, false, "localEvents"))
        return false;

    for (SyncEvent* event : qAsConst(kept))
        remote->append(event);
    if (stopRightNow(folder->snapshot()))
        return false;
    return result;
}
