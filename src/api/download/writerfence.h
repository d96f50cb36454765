#ifndef WRITERFENCE_H
#define WRITERFENCE_H

#include <QString>

#include <sys/types.h>

// Keeps every program from writing to a file while it lasts, or tells that
// one holds it open for writing already. A download replaces a file that
// is still what the last sync saw and removes it; a program that opened
// it for writing before (an editor that read it and saves through the
// same descriptor, a database) writes on into the removed file, and what
// it saves is gone. Judged by its size and time alone, the file looked
// unchanged: the write had not come yet.
//
// The fence is a read lease: the kernel grants one only while no
// descriptor anywhere holds the file open for writing, and while it is
// held an open for writing or a truncation waits. So the file is judged
// and removed with no write possible in between, and a file a program may
// still write to is never removed. Where no lease is granted for another
// reason (a file system without leases, a file of another owner, a link),
// the fence is Unknown and the caller judges as before.
class WriterFence
{
public:
    enum class State { Fenced, HeldForWriting, Unknown };

    explicit WriterFence(const QString& path);
    ~WriterFence();
    WriterFence(const WriterFence&) = delete;
    WriterFence& operator=(const WriterFence&) = delete;

    State state() const { return m_state; }
    // Whether this file (device, inode) may go as far as writes tell: not
    // when a program holds it for writing or has begun to open it so, nor
    // when the fence stands on another file (the name changed hands
    // meanwhile); Unknown: true. Asked right before the removal.
    bool covers(dev_t device, ino_t inode) const;

private:
    int m_fd = -1;
    State m_state = State::Unknown;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

#endif // WRITERFENCE_H
