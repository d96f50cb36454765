#ifndef SESSIONLOCK_H
#define SESSIONLOCK_H

#include <QString>

#include <memory>

class QtLockedFile;

// Lock files in the data location that keep two running copies of the client
// from signing in to one account at the same time. The files stay empty and
// are never deleted; only the advisory lock on them counts, and it ends with
// the process that holds it.
class SessionLock
{
public:
    SessionLock();
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

    // True when another holder keeps the account's lock. A lock file that
    // exists but cannot be opened for writing counts as locked.
    bool isUserSessionLocked(const QString &userName) const;
    // Takes (lock = true) or gives up (lock = false) the account's lock.
    // Taking never reports failure: the caller has asked first.
    void lockUserSession(const QString &userName, bool lock);
    // Takes the application-wide lock; true when it was taken.
    bool lockApplicationSession();

private:
    static QString lockFilePath(const QString &fileName);

    std::unique_ptr<QtLockedFile> m_userLock;
    std::unique_ptr<QtLockedFile> m_applicationLock;
};

#endif // SESSIONLOCK_H
