#include "records/user/user.h"

#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/legacyuserfiles.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QSet>

// The one-time import of the legacy per-user settings file, its backup twin
// and the declined-invitations file. Every path comes from LegacyUserFiles,
// which derives them only for a user name that is a plain file name, so
// nothing outside the user file's folder is ever read, copied or removed.

namespace {

const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";
const char* const logTimeFormat = "yyyy-MM-dd hh:mm:ss zzz";

// The types the user row accepts; anything else would make the database
// refuse the whole row (and with it every folder, which needs the row).
bool isValidSpeedLimitType(const QString& type)
{
    return type == QLatin1String("DEFAULT") || type == QLatin1String("MAX") || type == QLatin1String("CUSTOM");
}

} // namespace

QString User::backupTwinPath() const
{
    return LegacyUserFiles(xmlFilePath(), userName()).backupTwin();
}

QString User::declinedInvitationsPath() const
{
    return LegacyUserFiles(xmlFilePath(), userName()).declinedInvitations();
}

QString User::backupCopyPath() const
{
    return LegacyUserFiles(xmlFilePath(), userName()).backupCopy();
}

bool User::canLoadUserFromXml() const
{
    const LegacyUserFiles files(xmlFilePath(), userName());
    QFile file(files.userFile());
    if (files.isValid() && file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    qDebug() << "loadUserFromXml->User xml not found!";
    return false;
}

bool User::loadUserFromXml()
{
    const LegacyUserFiles files(xmlFilePath(), userName());
    QString text;
    if (!files.isValid() || !LegacyUserFiles::readText(files.userFile(), &text)) {
        qDebug() << "loadUserFromXml->User xml not found!";
        return false;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_legacyStoreFailed = false;
    }
    qDebug() << "onLoadUserInformation - Reading file";
    const QDomDocument document = LegacyUserFiles::parse(text);

    const QDateTime start = QDateTime::currentDateTime();
    qDebug().noquote() << "loadUserFromXml, starting at: " + start.toString(logTimeFormat);
    fromXml(document, true);
    const QDateTime end = QDateTime::currentDateTime();
    qDebug().noquote() << "loadUserFromXml, after! Time: " + end.toString(logTimeFormat);
    qDebug().noquote() << "loadUserFromXml, Time to save: " + QString::number(Utility::msecsBetween(start, end));

    qDebug() << "onLoadUserInformation - Checking number of SyncFolders";
    if (folderCount() == 0) {
        qDebug() << "onLoadUserInformation - No SyncFolders found, checking after backup xml";
        const QString twin = files.backupTwin();
        if (!QFile::exists(twin)) {
            qDebug() << "onLoadUserInformation - Backup xml not found";
        } else {
            qDebug() << "onLoadUserInformation - Backup xml found";
            QString twinText;
            if (LegacyUserFiles::readText(twin, &twinText)) {
                qDebug() << "onLoadUserInformation - Backup xml found, loading backup info";
                fromXml(LegacyUserFiles::parse(twinText), true);
                qDebug() << "onLoadUserInformation - Backup xml found, loading complete.";
            } else {
                qDebug() << "onLoadUserInformation - Backup xml found, couldn't open backup file.";
            }
        }
    }
    return true;
}

void User::fromXml(const QDomDocument& document, bool readSnapshotEntries)
{
    // An unparsable document has a null element: every attribute takes its
    // default and the row is stored with those values.
    const QDomElement root = document.documentElement();
    {
        QMutexLocker locker(&m_mutex);
        m_deviceName = root.attribute("device");
        if (m_deviceName.isEmpty())
            m_deviceName = root.attribute("deviceName");
        m_scheduleType = root.attribute("schedule").toInt();
        m_scheduleHour = root.attribute("time").toInt();
        m_scheduleDayIndex = root.attribute("day").toInt();
        m_unfinishedSync = root.attribute("unfinishedSync") == QLatin1String("true");
        m_useScheduler = root.attribute("useScheduler") == QLatin1String("true");
        const QString speedLimitType = root.attribute("speedLimitType", DefaultSpeedLimitType);
        if (isValidSpeedLimitType(speedLimitType)) {
            m_speedLimitType = speedLimitType;
        } else {
            qDebug() << "fromXml: unknown speed limit type, using" << DefaultSpeedLimitType;
            m_speedLimitType = DefaultSpeedLimitType;
        }
        m_customSpeed = UserManager::boundedCustomSpeed(root.attribute("customSpeed"));
        const QString lastRun = root.attribute("lastRun", "notRun");
        if (lastRun == QLatin1String("notRun")) {
            m_hasLastRun = false;
        } else {
            m_hasLastRun = true;
            m_lastRun = QDateTime::fromString(lastRun, timeFormat);
        }
        const QString created = root.attribute("created", "false");
        m_created = created == QLatin1String("false") ? QDateTime::currentDateTime()
                                                      : QDateTime::fromString(created, timeFormat);
    }

    bool stored = UserManager::insertUserToDatabase(this);

    // Document order, at any depth; appended as read, without the duplicate
    // check and the sort of addFolder. A folder repeated in the file has no
    // row of its own, but its first copy's row holds it.
    QSet<QString> storedFolders;
    const QDomNodeList elements = root.elementsByTagName("syncfolder");
    for (int i = 0; i < elements.count(); ++i) {
        SyncFolder* folder = SyncFolder::fromXml(elements.at(i).toElement(), readSnapshotEntries);
        const QString key = folder->localPath() + QChar(0) + folder->cloudPath() + QChar(0)
                            + QString::number(folder->folderType());
        if (folder->id() != -1) {
            storedFolders.insert(key);
        } else if (!storedFolders.contains(key)) {
            qDebug() << "fromXml: folder not stored:" << folder->localPath();
            stored = false;
        }
        appendFolder(folder);
    }

    if (!stored) {
        QMutexLocker locker(&m_mutex);
        m_legacyStoreFailed = true;
    }
}

bool User::backupXmlFiles()
{
    const LegacyUserFiles files(xmlFilePath(), userName());
    if (!files.isValid())
        return false;
    {
        QMutexLocker locker(&m_mutex);
        if (m_legacyStoreFailed) {
            qDebug() << "backupXmlFiles: the import did not store everything, legacy files kept";
            return false;
        }
    }

    const QString folder = files.backupFolder();
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        qDebug() << "backupXmlFiles: no backup folder" << folder;
        return false;
    }
    if (QFile::exists(files.userFile())) {
        // An older copy stays as it is; the current file gets a name of its
        // own, and is removed only once its copy exists.
        const QString copy = files.freeBackupCopy();
        if (!QFile::copy(files.userFile(), copy)) {
            qDebug() << "backupXmlFiles: couldn't copy the user file to" << copy;
            return false;
        }
    }
    removeXmlFiles();
    return true;
}

void User::removeXmlFiles()
{
    const LegacyUserFiles files(xmlFilePath(), userName());
    if (!files.isValid())
        return;
    for (const QString& path : {files.userFile(), files.backupTwin(), files.declinedInvitations()}) {
        if (QFile::exists(path))
            QFile::remove(path);
    }
}

bool User::importLegacyFiles()
{
    if (!canLoadUserFromXml())
        return false;
    loadUserFromXml();
    if (!RejectedFavoriteDBFacade::importRejectedFavoritesFromXml(declinedInvitationsPath())) {
        QMutexLocker locker(&m_mutex);
        m_legacyStoreFailed = true;
    }
    return backupXmlFiles();
}
