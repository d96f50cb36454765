/*
 * Both writers go through at(), which keeps an entry while size and time match and otherwise
 * blanks it, so digest and logged refusal lapse together.
 */
#include "records/syncfolder/diskonlyfiles.h"

QString DiskOnlyFiles::digest(const QString& relative, qint64 size, qint64 modifiedMs) const
{
    const auto found = m_files.constFind(relative);
    // A stale entry stays until at() next replaces it.
    if (found == m_files.cend() || found->size != size || found->modifiedMs != modifiedMs)
        return QString();
    return found->digest;
}

void DiskOnlyFiles::rememberDigest(const QString& relative, qint64 size, qint64 modifiedMs, const QString& digest)
{
    at(relative, size, modifiedMs).digest = digest;
}

bool DiskOnlyFiles::noteRefused(const QString& relative, qint64 size, qint64 modifiedMs)
{
    Seen& seen = at(relative, size, modifiedMs);
    if (seen.refusalLogged)
        return false;
    seen.refusalLogged = true;
    return true;
}

// The reference is good only until m_files next changes, so callers use it at once.
DiskOnlyFiles::Seen& DiskOnlyFiles::at(const QString& relative, qint64 size, qint64 modifiedMs)
{
    auto found = m_files.find(relative);
    if (found != m_files.end() && found->size == size && found->modifiedMs == modifiedMs)
        return *found;
    // Changed (or new): what was known of it no longer holds.
    if (found == m_files.end() && m_files.size() >= MostKept)
        m_files.clear();
    // With 100000 kept, a new path leaves one entry; a changed one reuses its slot.
    Seen& seen = m_files[relative];
    seen = Seen{ size, modifiedMs, QString(), false };
    return seen;
}
