#ifndef ANALYZERFIXTURE_H
#define ANALYZERFIXTURE_H

#include "engine/controllers/syncanalyzer.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class CloudFolder;

// One sync folder on a temporary directory, its snapshot in a fresh local
// database, and an analyzer whose four request lists the test reads: the
// recording queue of the builders.
class AnalyzerFixture
{
public:
    explicit AnalyzerFixture(int mode = SyncFolder::BidirectionalMode, int folderType = 0);
    ~AnalyzerFixture();

    // Once per program: data location (and with it the trash) in a
    // temporary folder, the database, the signed-in user and the drive.
    static void setUpProcess();
    // The drive of the sync folder's cloud path.
    static CloudDrive* drive();

    QString root;
    SyncFolder* folder = nullptr;
    User user;
    SyncAnalyzer analyzer;
    QList<SyncRequest*> fileRequests;
    QList<SyncRequest*> folderRequests;
    QList<SyncRequest*> running;
    QList<SyncRequest*> small;
    QSignalSpy sent;
    QSignalSpy dropped;

    SnapshotEntry* rootEntry() const { return folder->snapshot()->rootEntry(); }
    QString abs(const QString& relative) const { return root + "/" + relative; }

    // A file on disk; parents are made.
    void write(const QString& relative, const QByteArray& data);
    // A file on disk and its synchronised entry (same size, time, MD5).
    SnapshotEntry* syncedFile(const QString& relative, const QByteArray& data,
                              const QString& documentId);
    // A folder on disk with its marker, and its synchronised entry.
    SnapshotEntry* syncedFolder(const QString& relative, const QString& folderId);
    // Sets a file's modification time.
    void touch(const QString& relative, const QDateTime& time);

    // "type:path" of each request of a list, a chain as "a -> b".
    static QStringList describe(const QList<SyncRequest*>& list);
    // Names in a directory, hidden ones too, sorted; folders end in "/".
    QStringList names(const QString& relative = QString()) const;
    // Rows of the local database for a document id.
    static int documentRows(const QString& documentId);
    // Names of the files in the trash of this run.
    static QStringList trashed();

private:
    QTemporaryDir m_dir;
};

QString md5Of(const QByteArray& data);

// Builds one listed cloud folder with documents and child folders.
class Listing
{
public:
    explicit Listing(const QString& id);
    ~Listing();
    Listing& document(const QString& name, const QString& id, const QByteArray& content,
                      const QString& folderId);
    Listing& folder(const QString& name, const QString& id);
    CloudFolder* cloud() const { return m_folder; }

private:
    CloudFolder* m_folder;
};

#endif // ANALYZERFIXTURE_H
