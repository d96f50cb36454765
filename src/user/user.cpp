/*
 * Holds one account's settings and its list of sync folders, with a single mutex guarding both.
 * Simple getters and setters lock for one copy, so values read by separate calls can come from
 * different moments. The folder list holds plain pointers: taking one out does not delete the
 * folder, and a pointer handed out is used outside the lock. addFolder() refuses duplicates and
 * sorts, while appendFolder() does neither, so the order then needs a sortFolders() call. Grid
 * cells are computed from list positions, so a sort or a removal moves folders to other cells.
 */
#include "user/user.h"

#include "localdb/databaseutility.h"
#include "sync/objects/syncfolder.h"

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
#define USER_LOCKED QMutexLocker locker(&m_mutex)

QString User::deviceName() const { USER_LOCKED; return m_deviceName; }
void User::setDeviceName(const QString& name) { USER_LOCKED; m_deviceName = name; }
QString User::userName() const { USER_LOCKED; return m_userName; }
void User::setUserName(const QString& name) { USER_LOCKED; m_userName = name; }
QString User::ownerId() const { USER_LOCKED; return m_ownerId; }
void User::setOwnerId(const QString& id) { USER_LOCKED; m_ownerId = id; }
QString User::passwordDigest() const { USER_LOCKED; return m_passwordDigest; }
void User::setPasswordDigest(const QString& digest) { USER_LOCKED; m_passwordDigest = digest; }
QString User::xmlFilePath() const { USER_LOCKED; return m_xmlFilePath; }
void User::setXmlFilePath(const QString& path) { USER_LOCKED; m_xmlFilePath = path; }
QString User::quorvelFolderPath() const { USER_LOCKED; return m_quorvelFolderPath; }
void User::setQuorvelFolderPath(const QString& path) { USER_LOCKED; m_quorvelFolderPath = path; }
QDateTime User::lastRun() const { USER_LOCKED; return m_lastRun; }
bool User::hasLastRun() const { USER_LOCKED; return m_hasLastRun; }
QDateTime User::created() const { USER_LOCKED; return m_created; }
void User::setCreated(const QDateTime& time) { USER_LOCKED; m_created = time; }
bool User::unfinishedSync() const { USER_LOCKED; return m_unfinishedSync; }
void User::setUnfinishedSync(bool flag) { USER_LOCKED; m_unfinishedSync = flag; }
bool User::useScheduler() const { USER_LOCKED; return m_useScheduler; }
void User::setUseScheduler(bool flag) { USER_LOCKED; m_useScheduler = flag; }
QString User::speedLimitType() const { USER_LOCKED; return m_speedLimitType; }
void User::setSpeedLimitType(const QString& type) { USER_LOCKED; m_speedLimitType = type; }
int User::customSpeed() const { USER_LOCKED; return m_customSpeed; }
void User::setCustomSpeed(int kiloBytesPerSecond) { USER_LOCKED; m_customSpeed = kiloBytesPerSecond; }
int User::scheduleType() const { USER_LOCKED; return m_scheduleType; }
int User::scheduleHour() const { USER_LOCKED; return m_scheduleHour; }
int User::scheduleDayIndex() const { USER_LOCKED; return m_scheduleDayIndex; }

void User::setLastRun(const QDateTime& time)
{
    USER_LOCKED;
    // Time and flag change under one lock, so no reader finds the flag raised beside an older
    // time.
    m_lastRun = time;
    m_hasLastRun = true;
}

void User::setSchedule(int type, int hour, int dayIndex)
{
    USER_LOCKED;
    m_scheduleType = type;
    m_scheduleHour = hour;
    m_scheduleDayIndex = dayIndex;
}

QTime User::scheduleTime() const
{
    USER_LOCKED;
    // Schedules have whole hours. An hour outside 0 to 23 gives an invalid QTime, since nothing
    // checks the range when it is stored.
    return QTime(m_scheduleHour, 0, 0);
}

int User::scheduleDay() const
{
    USER_LOCKED;
    // A daily schedule (type 0) has no day, so the answer is 0 whatever index was stored;
    // scheduleDayIndex() still returns the stored one. Type 1 with index 3 gives 3.
    return m_scheduleType != 0 ? m_scheduleDayIndex : 0;
}

bool User::isDailySchedule() const
{
    USER_LOCKED;
    return m_scheduleType == 0;
}

void User::resetSettings()
{
    USER_LOCKED;
    m_deviceName.clear();
    // The old time stays in m_lastRun; lowering the flag is what marks it as void, so ask
    // hasLastRun() before using lastRun(). Identity, paths, schedule and folder list also survive
    // a reset.
    m_hasLastRun = false;
    m_unfinishedSync = false;
    m_speedLimitType = DefaultSpeedLimitType;
    m_customSpeed = DefaultCustomSpeed;
}

// ---- Folder list ----

int User::addFolder(SyncFolder* folder)
{
    if (!folder)
        return -1;
    USER_LOCKED;
    const int count = m_folders.size();
    for (const SyncFolder* listed : qAsConst(m_folders)) {
        // A duplicate has both paths equal. The same local folder paired with another cloud path
        // is accepted as a new entry.
        if (listed->localPath() == folder->localPath() && listed->cloudPath() == folder->cloudPath()) {
            qDebug() << "User::addFolder->trying to add folder that already exist!";
            return -1;
        }
    }
    m_folders.append(folder);
    // sortFolders() takes the mutex again while this method still holds it, so m_mutex has to
    // allow recursive locking.
    sortFolders();
    return count;
}

void User::appendFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    USER_LOCKED;
    m_folders.append(folder);
}

void User::sortFolders()
{
    USER_LOCKED;
    std::sort(m_folders.begin(), m_folders.end(), DatabaseUtility::LessThanSort);
}

void User::removeFolderAt(int index)
{
    USER_LOCKED;
    if (index >= 0 && index < m_folders.size())
        m_folders.removeAt(index);
}

SyncFolder* User::folderAt(int index) const
{
    USER_LOCKED;
    return index >= 0 && index < m_folders.size() ? m_folders.at(index) : nullptr;
}

SyncFolder* User::folderAtCell(int row, int column) const
{
    // Cells fill row by row. With three columns, row 2 and column 1 give index 7, which
    // folderRow() and folderColumn() split back into 2 and 1.
    return folderAt(row * GridColumns + column);
}

int User::indexOf(SyncFolder* folder) const
{
    USER_LOCKED;
    return m_folders.indexOf(folder);
}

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
    USER_LOCKED;
    return m_folders.size();
}

QList<SyncFolder*> User::folders() const
{
    USER_LOCKED;
    return m_folders;
}

SyncFolder* User::findFavoriteFolderById(const QString& id) const
{
    // Without this check an empty id would match the first type 2 folder whose own favourite id is
    // empty.
    if (id.isEmpty())
        return nullptr;
    USER_LOCKED;
    for (SyncFolder* folder : m_folders) {
        if (folder->folderType() == 2 && folder->favoriteId() == id)
            return folder;
    }
    return nullptr;
}

int User::inactivatedFolderCount() const
{
    USER_LOCKED;
    return int(std::count_if(m_folders.cbegin(), m_folders.cend(),
                             [](const SyncFolder* folder) { return folder->isInactivated(); }));
}

int User::activeFolderCount() const
{
    USER_LOCKED;
    // The outer lock keeps the list unchanged between taking its size and counting the inactivated
    // folders; the nested call locks the same mutex again.
    return m_folders.size() - inactivatedFolderCount();
}
