/*
 * Decides from size and time whether a file still matches its snapshot entry, and asks for a
 * content digest only when those leave a doubt.
 */
#include "sync/controllers/localchange.h"

#include "sync/objects/snapshot.h"

namespace LocalChange {

Verdict compare(const SnapshotEntry* entry, qint64 diskSize, const QDateTime& diskModified)
{
    if (!entry || diskSize != entry->size())
        return Verdict::Changed;
    const QDateTime& stored = entry->modified();
    const qint64 diskMs = diskModified.toMSecsSinceEpoch();
    const qint64 storedMs = stored.toMSecsSinceEpoch();
    if (diskMs == storedMs)
        return Verdict::Unchanged;
    if (diskMs / 1000 != storedMs / 1000)
        return Verdict::Changed;
    // With 5000 ms stored, a disk time of 5300 is in doubt; with 5200 stored it is a change, since
    // the stored time has real milliseconds.
    return storedMs % 1000 == 0 ? Verdict::InDoubt : Verdict::Changed;
}

bool isUnchanged(SnapshotEntry* entry, const QFileInfo& file,
                 const std::function<QString()>& digestOf)
{
    const Verdict verdict = compare(entry, file.size(), file.lastModified());
    if (verdict != Verdict::InDoubt)
        return verdict == Verdict::Unchanged;
    // A null entry never gets here, because compare already reports it as changed.
    const QString digest = digestOf();
    if (digest.isEmpty() || digest != entry->checksum())
        return false;
    entry->setModified(file.lastModified());
    return true;
}

} // namespace LocalChange
