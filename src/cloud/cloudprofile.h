#ifndef CLOUDPROFILE_H
#define CLOUDPROFILE_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>

#include "cloud/cloudobject.h"

class QDomElement;

// One storage drive of the user; the id is the drive id.
class CloudDrive : public CloudObject
{
public:
    CloudDrive() = default;

    const QString& ownerId() const { return m_ownerId; }
    void setOwnerId(const QString& ownerId) { m_ownerId = ownerId; }
    const QString& folderId() const { return m_folderId; }
    void setFolderId(const QString& folderId) { m_folderId = folderId; }
    qint64 currentSize() const { return m_currentSize; }
    void setCurrentSize(qint64 size) { m_currentSize = size; }
    qint64 quotaLimit() const { return m_quotaLimit; }
    void setQuotaLimit(qint64 limit) { m_quotaLimit = limit; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    // Only the smaller limit of small accounts is kept; anything else is the default.
    void setMaxFileSize(qint64 size);
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& system() const { return m_system; }
    void setSystem(const QString& system) { m_system = system; }
    const QString& sysname() const { return m_sysname; }
    void setSysname(const QString& sysname) { m_sysname = sysname; }
    bool isReadLocked() const { return m_readLocked; }
    void setReadLocked(bool locked) { m_readLocked = locked; }
    bool isWriteLocked() const { return m_writeLocked; }
    void setWriteLocked(bool locked) { m_writeLocked = locked; }
    const QDateTime& created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }

    qint64 freeSpace() const { return m_quotaLimit - m_currentSize; }
    bool isOverQuota() const { return m_currentSize > m_quotaLimit; }
    bool exceedsFreeSpace(qint64 size) const { return size > m_quotaLimit - m_currentSize; }
    bool hasMaxFileSize() const { return true; }
    static qint64 defaultMaxFileSize() { return 2147483648LL; }
    static qint64 smallMaxFileSize() { return 157286400LL; }
    static bool isSpecialFolderName(const QString& segment);

    // Fills the fields named by the children of a drive element.
    void readFromXML(const QDomElement& element);

private:
    QString m_ownerId;
    QString m_folderId;
    qint64 m_currentSize = 0;
    qint64 m_quotaLimit = 0;
    qint64 m_maxFileSize = defaultMaxFileSize();
    QString m_name;
    QString m_system;
    QString m_sysname;
    bool m_readLocked = false;
    bool m_writeLocked = false;
    QDateTime m_created;
};

// The signed-in profile: the login answer as a key-to-text map, and the
// user's drives. One per process.
//
// Every operation locks the profile. Drive pointers stay valid until clear();
// a thread that keeps one across other calls holds mutex() meanwhile.
class CloudProfile : public CloudObject
{
public:
    static CloudProfile* instance();
    static QRecursiveMutex* mutex();

    // False (the profile unchanged, the reason in `why`) when the answer
    // cannot be read whole.
    bool readLoginResponse(const QByteArray& xml, QString* why = nullptr);
    bool updateDriveFromXML(const QByteArray& xml, QString& sysname, QString* why = nullptr);
    QString value(const QString& key) const;
    CloudDrive* homeDrive() const;
    CloudDrive* driveBySysname(const QString& sysname) const;
    QList<CloudDrive*> drives() const;
    void clear();

private:
    CloudProfile() = default;
    ~CloudProfile() override;

    QList<CloudDrive*> m_drives;
    QMap<QString, QString> m_values;
};

#endif // CLOUDPROFILE_H
