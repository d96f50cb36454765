#ifndef MADESTAGING_H
#define MADESTAGING_H

#include "api/download/stagingplace.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A download's staging file as it is made, until its request takes it over.
// Making a file costs the file system an inode, the largest single cost of
// a small file's download: a download makes its staging file on a worker
// (makeInBackground) while the sync thread goes on with other files.
//
// The file is always made new (O_EXCL): a file left under the staging name
// by an earlier download, or a link or a second name planted there, is
// unlinked first, never written through. So every made file is a file of
// its own, and a file made for a request that is gone by then (or aborted)
// is removed by exactly that file (StagingPlace), never the file a later
// download of the same target made under the same name.
class MadeStaging
{
public:
    explicit MadeStaging(const QString& path);
    // A file made and never taken over goes again.
    ~MadeStaging();
    MadeStaging(const MadeStaging&) = delete;
    MadeStaging& operator=(const MadeStaging&) = delete;

    // Makes the file and takes hold of its place; 0, else the errno of the
    // failure (a folder in the way: EISDIR; its folder moved as it was
    // made: ENOENT). Any thread.
    int make();
    // Hands over the descriptor (-1 when none was made) and the place; the
    // file is then the taker's.
    int takeDescriptor();
    StagingPlace& place() { return m_place; }
    QString path() const { return m_path; }

    // make() on a worker; done(error) then runs on context's thread, and is
    // dropped when context is gone by then (the file made goes again).
    static void makeInBackground(std::shared_ptr<MadeStaging> made, QObject* context,
                                 std::function<void(int error)> done);

    // Runs work on the thread that makes the files and waits for it: tests
    // lower that thread's file rights with it, as the sync thread's.
    static void runOnWorker(const std::function<void()>& work);

private:
    QString m_path;
    int m_fd = -1;
    StagingPlace m_place;
};

#endif // MADESTAGING_H
