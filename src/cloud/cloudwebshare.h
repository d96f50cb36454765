#ifndef CLOUDWEBSHARE_H
#define CLOUDWEBSHARE_H

#include <QDateTime>
#include <QDomElement>
#include <QString>

// One share of the signed-in user as the service lists it: a folder or a
// single document published under a share name, with an optional password
// and an access level ("read", "create" or "update"). A new record is a
// folder share with access "read".
class CloudWebShare
{
public:
    CloudWebShare();

    // A new record from one "webshare" element of the share list; never
    // null, the caller owns it. Absent attributes read as empty texts.
    static CloudWebShare* parseWebShareElement(QDomElement element);

    void setName(const QString& name) { m_name = name; }
    QString name() const { return m_name; }
    void setId(const QString& id) { m_id = id; }
    QString id() const { return m_id; }
    void setDescription(const QString& description) { m_description = description; }
    QString description() const { return m_description; }
    // The owner's user name is not part of the element; the share dialog fills it.
    void setUserName(const QString& userName) { m_userName = userName; }
    QString userName() const { return m_userName; }
    void setUserId(const QString& userId) { m_userId = userId; }
    QString userId() const { return m_userId; }
    void setPassword(const QString& password) { m_password = password; }
    QString password() const { return m_password; }
    void setCreated(const QDateTime& created) { m_created = created; }
    QDateTime created() const { return m_created; }
    void setAccess(const QString& access) { m_access = access; }
    QString access() const { return m_access; }
    void setTargetName(const QString& targetName) { m_targetName = targetName; }
    QString targetName() const { return m_targetName; }
    // For a shared document, the folder that holds it.
    void setFolderId(const QString& folderId) { m_folderId = folderId; }
    QString folderId() const { return m_folderId; }
    void setDocumentId(const QString& documentId) { m_documentId = documentId; }
    QString documentId() const { return m_documentId; }
    void setSettingsChanged(bool settingsChanged) { m_settingsChanged = settingsChanged; }
    bool settingsChanged() const { return m_settingsChanged; }
    void setIsFolder(bool isFolder) { m_isFolder = isFolder; }
    bool isFolder() const { return m_isFolder; }
    void setNoSyncFolder(bool noSyncFolder) { m_noSyncFolder = noSyncFolder; }
    bool noSyncFolder() const { return m_noSyncFolder; }

private:
    QString m_name;
    QString m_id;
    QString m_description;
    QString m_userName;
    QString m_userId;
    QString m_password;
    QDateTime m_created;
    QString m_access;
    QString m_targetName;
    QString m_folderId;
    QString m_documentId;
    bool m_settingsChanged;
    bool m_isFolder;
    bool m_noSyncFolder;
};

#endif // CLOUDWEBSHARE_H
