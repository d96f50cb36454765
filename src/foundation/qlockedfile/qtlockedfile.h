#ifndef QTLOCKEDFILE_H
#define QTLOCKEDFILE_H

#include <QFile>

// A file with an advisory whole-file lock, shared between readers or held by
// one writer. The lock belongs to this object's open file, not to the
// process: closing another descriptor of the same file elsewhere in the
// program does not drop it, and a second object in the same program contends
// for it like another process would.
class QtLockedFile : public QFile
{
public:
    enum LockMode { NoLock = 0, ReadLock, WriteLock };

    QtLockedFile();
    explicit QtLockedFile(const QString &name);
    // Releases a held lock.
    ~QtLockedFile() override;

    // Closing gives the lock up.
    void close() override;

    // Takes the lock. A write lock needs the file open for writing, a read
    // lock open for reading. With block set it waits for other holders;
    // otherwise it fails at once while another holder keeps a conflicting
    // lock. Asking again for the mode already held succeeds at once.
    bool lock(LockMode mode, bool block = true);
    // Releases the lock; true when none is held afterwards.
    bool unlock();
    bool isLocked() const;
    LockMode lockMode() const;

private:
    bool setLock(short type, bool block);

    LockMode m_lockMode = NoLock;
};

#endif // QTLOCKEDFILE_H
