#ifndef CLOUDPATH_H
#define CLOUDPATH_H

#include <QList>
#include <QString>
#include <QStringList>

class CloudFolder;

// A cloud path ("vmos://Documents/Music") split at its first "://" into the
// drive's sysname and the rest, with what path resolution found for it.
class CloudPath
{
public:
    enum Status { NotFound = 0, Found = 1, AclSegment = 2, RefusedSegment = 3 };

    explicit CloudPath(const QString& cloudPath);

    const QString& sysname() const { return m_sysname; }
    const QString& path() const { return m_path; }
    const QString& folderId() const { return m_folderId; }
    CloudFolder* folder() const { return m_folder; }
    int status() const { return m_status; }
    const QStringList& segments() const { return m_segments; }

    // Stores the resolved folder (owned by a folder cache) and sets status found.
    void setFolder(CloudFolder* folder);
    void setStatus(int status) { m_status = status; }
    int splitSegments();

    static bool isAclName(const QString& segment);

private:
    QStringList m_segments;
    QString m_sysname;
    QString m_path;
    QString m_folderId;
    CloudFolder* m_folder = nullptr;
    int m_status = NotFound;
};

// One principal of an access list with its four permission flags.
class CloudAccessEntry
{
public:
    explicit CloudAccessEntry(const QString& name = QString(), bool first = false,
                              bool second = false, bool third = false, bool fourth = false);

    bool operator==(const CloudAccessEntry& other) const;
    bool operator!=(const CloudAccessEntry& other) const { return !(*this == other); }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool first() const { return m_flags[0]; }
    bool second() const { return m_flags[1]; }
    bool third() const { return m_flags[2]; }
    bool fourth() const { return m_flags[3]; }
    void setFlags(bool a, bool b, bool c, bool d);
    void addFlags(bool a, bool b, bool c, bool d);
    void maskFlags(bool a, bool b, bool c, bool d);

private:
    QString m_name;
    bool m_flags[4];
};

class CloudAccessList
{
public:
    CloudAccessList() = default;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int count() const { return m_entries.size(); }
    void append(const CloudAccessEntry& entry) { m_entries.append(entry); }
    CloudAccessList& operator<<(const CloudAccessEntry& entry);
    CloudAccessList& operator+=(const CloudAccessEntry& entry);
    const CloudAccessEntry& at(int index) const { return m_entries.at(index); }
    void remove(const CloudAccessEntry& entry);
    // The entry whose name equals principal, else the first whose name begins
    // with it; null when none does.
    const CloudAccessEntry* find(const QString& principal) const;

private:
    QString m_name;
    QList<CloudAccessEntry> m_entries;
};

#endif // CLOUDPATH_H
