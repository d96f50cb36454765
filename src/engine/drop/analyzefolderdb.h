#ifndef ANALYZEFOLDERDB_H
#define ANALYZEFOLDERDB_H

#include "engine/drop/jobqueuethread.h"

#include <QList>
#include <QString>

class Snapshot;
class SnapshotDiff;
class SnapshotDiffEntry;
class SnapshotEntry;
class SyncFolder;
class SyncPlanItem;

// One request to the folder analysis worker.
class AnalyzeFolderDBJob
{
public:
    AnalyzeFolderDBJob(int kind, SyncFolder* folder, const QString& path, SnapshotEntry* entry)
        : kind(kind), folder(folder), path(path), entry(entry) {}

    int kind;
    SyncFolder* folder;
    QString path;
    SnapshotEntry* entry;
};

// A worker thread that analyses sync folders: it compares a folder's main
// snapshot (last synchronised state), its local scan and its cloud listing,
// and turns the differences into the folder's sync plan.
//
// Job kinds: 0 plan from the local changes only, 1 plan from the local and
// the cloud changes (both through SnapshotDiffs), 2 direct comparison of the
// whole folder, 3 direct comparison of one sub-folder's live changes, 4 the
// creation times of an entry's sub-folders.
//
// Every step asks stopRightNow(): stop() or the abort flag of the folder's
// main snapshot ends the job and empties the folder's plan; pause() holds
// it until resume() or stop(). While a job runs, the folder's trees belong
// to the worker: its owner must not analyse, synchronise or change them.
//
// The analysis never removes a file from the disk: a leftover staging file
// of an interrupted download is only left out of the comparison and logged.
class AnalyzeFolderDB : public JobQueueThread<AnalyzeFolderDBJob>
{
    Q_OBJECT

public:
    explicit AnalyzeFolderDB(QObject* parent = nullptr);
    ~AnalyzeFolderDB() override;

    void addJob(int kind, SyncFolder* folder, const QString& path);
    void addJob(int kind, SyncFolder* folder, SnapshotEntry* entry);
    bool stopRightNow(Snapshot* snapshot);

    QString fileChecksum(const QString& root, const QString& relativePath, Snapshot* snapshot);
    QString changeFileName(const QString& folderPath, const QString& relativePath,
                           const QString& newName);

    // Direct comparison into the plan.
    void compareDirectories(SyncFolder* folder, SnapshotEntry* old, SnapshotEntry* local,
                            SnapshotEntry* remote);
    void compareHotsyncDirectories(SyncFolder* folder, SnapshotEntry* old, SnapshotEntry* local,
                                   SnapshotEntry* remote);

    // Comparison into SnapshotDiffs.
    void compareDirectoriesLocal(SnapshotDiff* diff, SnapshotEntry* old, SnapshotEntry* local,
                                 SnapshotEntry* remote, int mode, const SyncFolder* folder);
    void compareDirectoriesRemote(SnapshotDiff* diff, SnapshotEntry* old, SnapshotEntry* remote,
                                  SnapshotEntry* local, int mode);
    void flushDiffLists(SnapshotDiff* diff, QList<SnapshotDiffEntry*>* deleted,
                        QList<SnapshotDiffEntry*>* renames, Snapshot* snapshot);
    SnapshotEntry* adoptEntry(Snapshot* snapshot, SnapshotEntry* parent, SnapshotEntry* local,
                              SnapshotEntry* remote);
    void dropEntry(Snapshot* snapshot, SnapshotEntry* parent, SnapshotEntry* entry);

    // The plan from the diffs.
    SnapshotDiff* buildSnapshotDiff(Snapshot* main, Snapshot* compared, Snapshot* third,
                                    bool remote, int mode, const SyncFolder* folder);
    void AnalyzeSyncFolder(SyncFolder* folder);
    void AnalyzeHotsyncFolder(SyncFolder* folder, SyncPlanItem* item);

    // A name that carries the staging suffix of a download in progress.
    static bool isStagingName(const QString& name);

signals:
    void removeEntry(SyncFolder*, QString);
    void entryAnalyzed(Snapshot*, QString, QString, int, int);
    void analyzeFinished(SyncFolder*);

private:
    void queue(AnalyzeFolderDBJob* job);
    void runJob(AnalyzeFolderDBJob* job) override;
    // The start of every whole-folder analysis: the folder's main snapshot,
    // its root given the cloud root's folder id, or null when the job is to
    // stop before it begins.
    Snapshot* beginFolderAnalysis(SyncFolder* folder);
    void compareWholeFolder(SyncFolder* folder);
    void compareLiveChanges(SyncFolder* folder, const QString& path);
    void readFolderCreationTimes(SyncFolder* folder, SnapshotEntry* entry);

    // Shared by both direct comparisons.
    struct Level;
    void compareLevel(SyncFolder* folder, SnapshotEntry* old, SnapshotEntry* local,
                      SnapshotEntry* remote, bool live);
    bool comparePresentPair(Level& level, SnapshotEntry* c, SnapshotEntry* l, SnapshotEntry* r);
    QString localChecksum(SyncFolder* folder, SnapshotEntry* entry);
    void planUploadOf(SyncFolder* folder, SnapshotEntry* c, SnapshotEntry* l, SnapshotEntry* r,
                      const char* label);
    void detectMoves(Level& level, SnapshotEntry* l);

    // Shared by both analyses.
    void linkItem(SyncFolder* folder, SyncPlanItem* item, const QString& path) const;
    bool uploadSteps(SyncFolder* folder, SyncPlanItem* item, const QString& path);
    void linkRenameItem(SyncFolder* folder, SyncPlanItem* item, const QString& path,
                        bool localSide) const;
    bool planLocalAlone(SyncFolder* folder, SnapshotDiffEntry* change, bool live);
    bool planRemoteAlone(SyncFolder* folder, SnapshotDiffEntry* change);
    bool planPair(SyncFolder* folder, SnapshotDiffEntry* local, SnapshotDiffEntry* remote);
};

#endif // ANALYZEFOLDERDB_H
