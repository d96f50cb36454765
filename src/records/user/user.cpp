/*
 * Holds the user's settings and two folder lists behind one recursive lock. The lock covers a
 * single call, so a caller that needs several values to agree holds mutex() around the reads.
 * Listed folders are plain pointers in m_folders, which addFolder() keeps sorted and
 * appendFolder() does not. Folders on their way out wait in m_leaving as guarded pointers, which
 * turn null when the folder is destroyed.
 */
#include "records/user/user.h"

#include "records/localdb/databaseutility.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>

const char* const User::DefaultSpeedLimitType = "MAX";

User::User()
    : m_speedLimitType(DefaultSpeedLimitType)
{
}

User::~User() = default;

// Each accessor holds the record's lock for the copy it makes.
QString User::deviceName() const { QMutexLocker locker(&m_mutex); return m_deviceName; }
void User::setDeviceName(const QString& name) { QMutexLocker locker(&m_mutex); m_deviceName = name; }
QString User::userName() const { QMutexLocker locker(&m_mutex); return m_userName; }
void User::setUserName(const QString& name) { QMutexLocker locker(&m_mutex); m_userName = name; }
QString User::ownerId() const { QMutexLocker locker(&m_mutex); return m_ownerId; }
void User::setOwnerId(const QString& id) { QMutexLocker locker(&m_mutex); m_ownerId = id; }
QString User::passwordDigest() const { QMutexLocker locker(&m_mutex); return m_passwordDigest; }
void User::setPasswordDigest(const QString& digest) { QMutexLocker locker(&m_mutex); m_passwordDigest = digest; }
QString User::xmlFilePath() const { QMutexLocker locker(&m_mutex); return m_xmlFilePath; }
void User::setXmlFilePath(const QString& path) { QMutexLocker locker(&m_mutex); m_xmlFilePath = path; }
QString User::quorvelFolderPath() const { QMutexLocker locker(&m_mutex); return m_quorvelFolderPath; }
void User::setQuorvelFolderPath(const QString& path) { QMutexLocker locker(&m_mutex); m_quorvelFolderPath = path; }
QDateTime User::lastRun() const { QMutexLocker locker(&m_mutex); return m_lastRun; }
bool User::hasLastRun() const { QMutexLocker locker(&m_mutex); return m_hasLastRun; }
QDateTime User::created() const { QMutexLocker locker(&m_mutex); return m_created; }
void User::setCreated(const QDateTime& time) { QMutexLocker locker(&m_mutex); m_created = time; }
bool User::unfinishedSync() const { QMutexLocker locker(&m_mutex); return m_unfinishedSync; }
void User::setUnfinishedSync(bool flag) { QMutexLocker locker(&m_mutex); m_unfinishedSync = flag; }
bool User::useScheduler() const { QMutexLocker locker(&m_mutex); return m_useScheduler; }
void User::setUseScheduler(bool flag) { QMutexLocker locker(&m_mutex); m_useScheduler = flag; }
QString User::speedLimitType() const { QMutexLocker locker(&m_mutex); return m_speedLimitType; }
void User::setSpeedLimitType(const QString& type) { QMutexLocker locker(&m_mutex); m_speedLimitType = type; }
int User::customSpeed() const { QMutexLocker locker(&m_mutex); return m_customSpeed; }
// Stored as given; the bounds declared in the class are not applied here.
void User::setCustomSpeed(int kiloBytesPerSecond) { QMutexLocker locker(&m_mutex); m_customSpeed = kiloBytesPerSecond; }
int User::scheduleType() const { QMutexLocker locker(&m_mutex); return m_scheduleType; }
int User::scheduleHour() const { QMutexLocker locker(&m_mutex); return m_scheduleHour; }
int User::scheduleDayIndex() const { QMutexLocker locker(&m_mutex); return m_scheduleDayIndex; }

// Time and flag change under one lock. resetSettings() drops only the flag, so lastRun() can still
// return an old time while hasLastRun() is false.
void User::setLastRun(const QDateTime& time)
{
    QMutexLocker locker(&m_mutex);
    m_lastRun = time;
    m_hasLastRun = true;
}

void User::setSchedule(int type, int hour, int dayIndex)
{
    QMutexLocker locker(&m_mutex);
    m_scheduleType = type;
    m_scheduleHour = hour;
    m_scheduleDayIndex = dayIndex;
}

// Hour 14 gives 14:00:00; an hour outside 0 to 23 gives an invalid QTime.
QTime User::scheduleTime() const
{
    QMutexLocker locker(&m_mutex);
    return QTime(m_scheduleHour, 0, 0);
}

// A daily schedule keeps its stored index but reports 0: after setSchedule(0, 9, 4) this returns 0
// and scheduleDayIndex() returns 4.
int User::scheduleDay() const
{
    QMutexLocker locker(&m_mutex);
    return m_scheduleType != 0 ? m_scheduleDayIndex : 0;
}

bool User::isDailySchedule() const
{
    QMutexLocker locker(&m_mutex);
    return m_scheduleType == 0;
}

// The user name, digest, paths, schedule and folder list stay as they are.
void User::resetSettings()
{
    QMutexLocker locker(&m_mutex);
    m_deviceName.clear();
    m_hasLastRun = false;
    m_unfinishedSync = false;
    m_speedLimitType = DefaultSpeedLimitType;
    m_customSpeed = DefaultCustomSpeed;
}

// ---- Folder list ----

int User::addFolder(SyncFolder* folder)
{
    // A null folder gives the same -1 as a duplicate.
    if (!folder)
        return -1;
    QMutexLocker locker(&m_mutex);
    // The result is the old size, not the folder's position: a fourth folder that sorts first
    // returns 3 but stands at index 0.
    const int count = m_folders.size();
    for (const SyncFolder* listed : qAsConst(m_folders)) {
        if (listed->localPath() == folder->localPath() && listed->cloudPath() == folder->cloudPath()) {
            qDebug() << "User::addFolder->trying to add folder that already exist!";
            return -1;
        }
    }
    m_folders.append(folder);
    // Takes the lock a second time on this thread, which works only because the mutex is
    // recursive.
    sortFolders();
    return count;
}

void User::appendFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    QMutexLocker locker(&m_mutex);
    m_folders.append(folder);
}

void User::sortFolders()
{
    QMutexLocker locker(&m_mutex);
    // std::sort is not stable, so folders that compare equal may change places.
    std::sort(m_folders.begin(), m_folders.end(), DatabaseUtility::LessThanSort);
}

void User::removeFolderAt(int index)
{
    QMutexLocker locker(&m_mutex);
    // An index outside the list is ignored. A removal moves the later folders down by one, so
    // indexes held from before no longer fit.
    if (index >= 0 && index < m_folders.size())
        m_folders.removeAt(index);
}

QList<SyncFolder*> User::takeFolders()
{
    QMutexLocker locker(&m_mutex);
    QList<SyncFolder*> taken;
    // The swap empties the list in the same step, so no second caller can receive the same
    // folders.
    taken.swap(m_folders);
    return taken;
}

void User::noteLeaving(SyncFolder* folder)
{
    if (!folder)
        return;
    QMutexLocker locker(&m_mutex);
    // Entries of folders destroyed since the last call read as null and are dropped here, which
    // keeps the list from growing.
    m_leaving.removeAll(QPointer<SyncFolder>());
    if (!m_leaving.contains(folder))
        m_leaving.append(folder);
}

QList<SyncFolder*> User::takeLeaving()
{
    QMutexLocker locker(&m_mutex);
    QList<SyncFolder*> taken;
    for (const QPointer<SyncFolder>& folder : qAsConst(m_leaving)) {
        // A null guard means the folder has already been freed, so it must not be handed out
        // again.
        if (folder && !taken.contains(folder.data()))
            taken.append(folder.data());
    }
    m_leaving.clear();
    return taken;
}

SyncFolder* User::folderAt(int index) const
{
    QMutexLocker locker(&m_mutex);
    return index >= 0 && index < m_folders.size() ? m_folders.at(index) : nullptr;
}

SyncFolder* User::folderAtCell(int row, int column) const
{
    // Row 2, column 3 is index 2 * 6 + 3 = 15. The column is not checked against the row's width:
    // row 0, column 6 is the same folder as row 1, column 0.
    return folderAt(row * GridColumns + column);
}

int User::indexOf(SyncFolder* folder) const
{
    QMutexLocker locker(&m_mutex);
    return m_folders.indexOf(folder);
}

// Index 15 is row 2, column 3. An unlisted folder has index -1, which integer division turns into
// row 0 and the remainder into column -1.
int User::folderRow(SyncFolder* folder) const
{
    return indexOf(folder) / GridColumns;
}

int User::folderColumn(SyncFolder* folder) const
{
    return indexOf(folder) % GridColumns;
}

int User::folderCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_folders.size();
}

QList<SyncFolder*> User::folders() const
{
    QMutexLocker locker(&m_mutex);
    // The caller gets its own list, which later additions and removals do not touch, but the
    // pointers in it do not keep the folders alive.
    return m_folders;
}

SyncFolder* User::findFavoriteFolderById(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    QMutexLocker locker(&m_mutex);
    for (SyncFolder* folder : m_folders) {
        // The type must match as well: a folder of another type with this id is passed over.
        if (folder->folderType() == 2 && folder->favoriteId() == id)
            return folder;
    }
    return nullptr;
}

int User::inactivatedFolderCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(std::count_if(m_folders.cbegin(), m_folders.cend(),
                             [](const SyncFolder* folder) { return folder->isInactivated(); }));
}

int User::activeFolderCount() const
{
    // Held across both steps, so that the list cannot change between the size and the nested
    // count. Five folders with two inactivated give 3.
    QMutexLocker locker(&m_mutex);
    return m_folders.size() - inactivatedFolderCount();
}
