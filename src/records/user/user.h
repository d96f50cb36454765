#ifndef USER_H
#define USER_H

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QTime>

class QDomDocument;
class SyncFolder;

// The signed-in user's settings and the ordered list of the user's sync
// folders. One record exists; everything else is handed a pointer to it.
//
// Threads: the record is read and written from the GUI thread and from the
// sync thread (the sign-in load and the legacy import run there), so every
// member takes the record's one recursive lock. A caller that walks the
// folder list with folderCount()/folderAt() and must not see it change in
// between holds mutex() around the walk (QMutexLocker on it).
//
// Ownership: the record lists the folders by pointer and never deletes a
// listed folder; the sync engine deletes them. Destroying the record leaves
// them alone.
class User
{
public:
    // Cards of the folder view are laid out in rows of this many columns.
    static const int GridColumns = 6;
    // Bounds of the custom upload speed in kB/s and the value used outside them.
    static const int MinCustomSpeed = 1;
    static const int MaxCustomSpeed = 99999;
    static const int DefaultCustomSpeed = 250;
    static const char* const DefaultSpeedLimitType; // "MAX"

    User();
    ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    QRecursiveMutex& mutex() const { return m_mutex; }

    // ---- Settings ----
    QString deviceName() const;
    void setDeviceName(const QString& name);
    QString userName() const;
    void setUserName(const QString& name);
    QString ownerId() const;
    void setOwnerId(const QString& id);
    QString passwordDigest() const;
    void setPasswordDigest(const QString& digest);
    QString xmlFilePath() const;
    void setXmlFilePath(const QString& path);
    QString quorvelFolderPath() const;
    void setQuorvelFolderPath(const QString& path);
    QDateTime lastRun() const;
    // Also marks the record as having a last run.
    void setLastRun(const QDateTime& time);
    bool hasLastRun() const;
    QDateTime created() const;
    void setCreated(const QDateTime& time);
    bool unfinishedSync() const;
    void setUnfinishedSync(bool flag);
    bool useScheduler() const;
    void setUseScheduler(bool flag);
    QString speedLimitType() const;
    void setSpeedLimitType(const QString& type);
    int customSpeed() const;
    void setCustomSpeed(int kiloBytesPerSecond);

    // ---- Schedule: type 0 daily, 1 weekly; weekday 0 Monday .. 6 Sunday ----
    void setSchedule(int type, int hour, int dayIndex);
    int scheduleType() const;
    int scheduleHour() const;
    int scheduleDayIndex() const;
    QTime scheduleTime() const;
    // The weekday of a weekly schedule; 0 for a daily one.
    int scheduleDay() const;
    bool isDailySchedule() const;

    // Returns the settings kept per device to their defaults (at sign-out).
    void resetSettings();

    // ---- Folder list ----
    // Adds the folder unless a listed folder has the same local path and the
    // same cloud path. Returns the list size before the append (so 0 for the
    // first folder), or -1 when the folder was refused as a duplicate; the
    // refused folder stays the caller's.
    int addFolder(SyncFolder* folder);
    // Appends without the duplicate check and without sorting, as the legacy
    // import does.
    void appendFolder(SyncFolder* folder);
    void sortFolders();
    // Takes the folder out of the list; it is not deleted.
    void removeFolderAt(int index);
    // Empties the list and hands every folder to the caller, who frees them.
    QList<SyncFolder*> takeFolders();
    // A folder taken out of the list by a removal that frees it later, on
    // the sync thread and then the window's: should the program end first,
    // nobody else holds it. Noted here, it is handed out by takeLeaving()
    // until it is freed.
    void noteLeaving(SyncFolder* folder);
    // The noted folders not freed yet; only for the end of the program, once
    // no thread can still free them.
    QList<SyncFolder*> takeLeaving();
    SyncFolder* folderAt(int index) const;
    SyncFolder* folderAtCell(int row, int column) const;
    int folderRow(SyncFolder* folder) const;
    int folderColumn(SyncFolder* folder) const;
    int folderCount() const;
    QList<SyncFolder*> folders() const;
    // The followed share with that favourite id; an empty id matches nothing.
    SyncFolder* findFavoriteFolderById(const QString& id) const;
    int inactivatedFolderCount() const;
    int activeFolderCount() const;

    // ---- Device configuration document (user_configxml.cpp) ----
    // This device's document: the "sync" root with the version, the device
    // name and the client id, then one element per folder that is not a
    // suggestion, in list order. Writing a folder clears its configuration
    // source. Every value is escaped for a double-quoted attribute.
    QString toConfigXml(const QString& version);

    // ---- Legacy user files (user_legacy.cpp) ----
    // True when the legacy user file at xmlFilePath() opens for reading.
    bool canLoadUserFromXml() const;
    // Reads the legacy user file (its "_backup.xml" twin when the file
    // yields no folder) into the record and the database. False only when
    // the user file does not open.
    bool loadUserFromXml();
    // Applies one legacy document: the settings of its document element,
    // stored as the user row, then one folder per "syncfolder" element.
    void fromXml(const QDomDocument& document, bool readSnapshotEntries);
    // Copies the user file into "backup" beside it (under a new name when an
    // older copy is there), then removes the legacy files. Returns false,
    // removing nothing, when the last import did not store everything or no
    // copy of the current file could be kept.
    bool backupXmlFiles();
    // Removes the user file, its backup twin and the declined-invitations
    // file, each when it exists.
    void removeXmlFiles();
    // Paths of the legacy files derived from xmlFilePath(); empty when the
    // user file's name is not "<plain file name>.xml".
    QString backupTwinPath() const;
    QString declinedInvitationsPath() const;
    QString backupCopyPath() const;
    // The whole import as the sign-in step runs it when the user has no row:
    // the user file (or its twin), the declined invitations, then the backup
    // copy and the removal of the legacy files, which happens only when
    // everything was stored. False when the user file does not open or the
    // files were kept.
    bool importLegacyFiles();

private:
    int indexOf(SyncFolder* folder) const;

    mutable QRecursiveMutex m_mutex;
    int m_scheduleType = 0;
    int m_scheduleHour = 0;
    int m_scheduleDayIndex = 0;
    QString m_deviceName;
    QString m_userName;
    QString m_ownerId;
    QString m_passwordDigest;
    QList<SyncFolder*> m_folders;
    QList<QPointer<SyncFolder>> m_leaving;
    QDateTime m_lastRun;
    QDateTime m_created;
    bool m_hasLastRun = false;
    bool m_unfinishedSync = false;
    bool m_useScheduler = true;
    QString m_xmlFilePath;
    QString m_quorvelFolderPath;
    QString m_speedLimitType;
    int m_customSpeed = DefaultCustomSpeed;
    // Set when the current legacy import failed to store the row or a
    // folder; the legacy files are then kept.
    bool m_legacyStoreFailed = false;
};

// Static operations on the signed-in user's stored data. The row is keyed by
// the cloud profile's "userid", read afresh by each call.
class UserManager
{
public:
    UserManager() = delete;

    // Reads the user's row into the record; false for a null record or when
    // there is no row.
    static bool loadUserFromDatabase(User* user);
    // Stores the record: insert first, update when the row exists. True
    // when either statement stored the row (callers may ignore it).
    static bool insertUserToDatabase(User* user);
    // Stores the record: update first, insert when no row matched.
    static bool updateUserInDatabase(User* user);
    static void deleteUserFromDatabase();
    // Adds the user's stored sync folders to the record's list (duplicates
    // refused by addFolder are freed). Returns true.
    static bool loadUserSyncFolders(User* user);

    // A stored or imported custom speed as the record takes it: the value
    // when it is a number from 1 to 99999, else 250.
    static int boundedCustomSpeed(const QString& text);
};

#endif // USER_H
