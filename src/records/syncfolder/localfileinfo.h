#ifndef LOCALFILEINFO_H
#define LOCALFILEINFO_H

#include <QDateTime>
#include <QObject>
#include <QString>

// One entry of a live-sync file map on its way through a live analysis: the
// changed path with its change code and what the disk said about it then.
class LocalFileInfo : public QObject
{
    Q_OBJECT

public:
    LocalFileInfo(int changeType, const QString& path, qint64 size, const QDateTime& lastModified,
                  QObject* parent = nullptr);
    ~LocalFileInfo() override;

    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    QString path() const { return m_path; }
    // Also derives the name, as the constructor does.
    void setPath(const QString& path);
    // From the last separator on, the separator included.
    QString name() const { return m_name; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime& time) { m_lastModified = time; }
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    int changeType() const { return m_changeType; }
    void setChangeType(int type) { m_changeType = type; }

private:
    qint64 m_size;
    QString m_path;
    QString m_name;
    QDateTime m_lastModified;
    QString m_tag;
    int m_changeType;
};

// One entry of a live-sync folder map: the folder's path without a trailing
// "/", its change code (1 changed, 0 the sync folder's root is gone) and a
// time, the folder's creation time as the controller reads it.
class LocalFolderInfo : public QObject
{
    Q_OBJECT

public:
    LocalFolderInfo(int changeType, const QString& path, const QDateTime& time,
                    QObject* parent = nullptr);
    ~LocalFolderInfo() override;

    QString path() const { return m_path; }
    // Removes one trailing "/" and derives the name.
    void setPath(const QString& path);
    // After the last separator.
    QString name() const { return m_name; }
    QDateTime time() const { return m_time; }
    void setTime(const QDateTime& time) { m_time = time; }
    int changeType() const { return m_changeType; }
    void setChangeType(int type) { m_changeType = type; }

private:
    QString m_path;
    QString m_name;
    QDateTime m_time;
    int m_changeType;
};

#endif // LOCALFILEINFO_H
