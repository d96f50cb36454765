/*
 * Derives an entry's name from its path for files and folders on their way through a live
 * analysis. Both constructors go through setPath(), so path and name change together.
 */
#include "records/syncfolder/localfileinfo.h"

namespace {

// Position of the last "/", or of the last backslash when there is no "/";
// -1 when there is neither.
int lastSeparator(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    // A "/" wins wherever it stands: "a/b\c" is cut at 1, not at 3.
    return slash >= 0 ? slash : path.lastIndexOf('\\');
}

} // namespace

LocalFileInfo::LocalFileInfo(int changeType, const QString& path, qint64 size,
                             const QDateTime& lastModified, QObject* parent)
    : QObject(parent), m_size(size), m_lastModified(lastModified), m_changeType(changeType)
{
    setPath(path);
}

LocalFileInfo::~LocalFileInfo() = default;

void LocalFileInfo::setPath(const QString& path)
{
    m_path = path;
    const int cut = lastSeparator(path);
    // "/docs/a.txt" gives "/a.txt".
    m_name = cut >= 0 ? path.mid(cut) : path;
}

LocalFolderInfo::LocalFolderInfo(int changeType, const QString& path, const QDateTime& time,
                                 QObject* parent)
    : QObject(parent), m_time(time), m_changeType(changeType)
{
    setPath(path);
}

LocalFolderInfo::~LocalFolderInfo() = default;

void LocalFolderInfo::setPath(const QString& path)
{
    m_path = path.endsWith('/') ? path.left(path.size() - 1) : path;
    // Without a separator, -1 + 1 starts at 0 and keeps the whole path; "/docs/" gives "docs".
    m_name = m_path.mid(lastSeparator(m_path) + 1);
}
