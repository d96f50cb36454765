#include "foundation/utils/sessionlock.h"

#include "foundation/qlockedfile/qtlockedfile.h"
#include "foundation/utils/privatefiles.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

static const QString kUserLockSuffix = QStringLiteral("_session");
static const QString kApplicationLockName = QStringLiteral("quorvel_session");

SessionLock::SessionLock() = default;
SessionLock::~SessionLock() = default;

// The user name is typed by the user; one that is not a plain file name
// ("../x", "a/b") would place the lock file outside the data location, so it
// gets no lock file at all.
QString SessionLock::lockFilePath(const QString &fileName)
{
    if (!Utility::isSafePathComponent(fileName))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QLatin1Char('/') + fileName;
}

static bool openAndLock(QtLockedFile &file)
{
    return file.open(QIODevice::WriteOnly) && file.lock(QtLockedFile::WriteLock, false);
}

bool SessionLock::isUserSessionLocked(const QString &userName) const
{
    const QString path = lockFilePath(userName + kUserLockSuffix);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Our own lock is not another holder's. Probing it through a second
    // descriptor would report it as taken.
    if (m_userLock && m_userLock->isLocked() && m_userLock->fileName() == path)
        return false;
    QtLockedFile probe(path);
    // Opening for writing with truncation is harmless: the file stays empty.
    const bool free = openAndLock(probe);
    if (free)
        probe.unlock();
    probe.close();
    return !free;
}

void SessionLock::lockUserSession(const QString &userName, bool lock)
{
    if (!lock) {
        if (m_userLock) {
            m_userLock->unlock();
            m_userLock->close();
            m_userLock.reset();
        }
        return;
    }
    if (!m_userLock) {
        const QString path = lockFilePath(userName + kUserLockSuffix);
        if (path.isEmpty())
            return;
        PrivateFiles::makeFolder(QFileInfo(path).path());
        PrivateFiles::createFile(path);
        m_userLock.reset(new QtLockedFile(path));
    }
    if (!m_userLock->isOpen())
        m_userLock->open(QIODevice::WriteOnly);
    if (m_userLock->isOpen())
        m_userLock->lock(QtLockedFile::WriteLock, false);
}

bool SessionLock::lockApplicationSession()
{
    if (!m_applicationLock) {
        const QString path = lockFilePath(kApplicationLockName);
        PrivateFiles::makeFolder(QFileInfo(path).path());
        PrivateFiles::createFile(path);
        m_applicationLock.reset(new QtLockedFile(path));
    }
    if (!m_applicationLock->isOpen() && !m_applicationLock->open(QIODevice::WriteOnly))
        return false;
    return m_applicationLock->lock(QtLockedFile::WriteLock, false);
}
