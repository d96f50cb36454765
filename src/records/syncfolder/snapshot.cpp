/*
 * Keeps a tree of file and folder entries for one sync folder, with running totals of its files
 * and bytes. The snapshot owns the root and each entry owns its children, so an entry leaves its
 * parent's list before it is deleted or handed on. Paths are relative to the root and are resolved
 * one segment per level; adding by path creates the folders that are missing on the way. Adding
 * and removing adjust the totals at once, and updateTotals() replaces them with a fresh count
 * after setting never synced files aside. Digests and ids are packed into bytes and numbers when
 * their text can be restored exactly.
 */
#include "records/syncfolder/snapshot.h"

#include <atomic>

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

namespace {

// Every file entry of a subtree, whatever its flags: what a removal takes away
// from the snapshot's totals.
void countAllFiles(const SnapshotEntry* entry, qint64& files, qint64& bytes)
{
    if (entry->isFile()) {
        ++files;
        bytes += entry->size();
        return;
    }
    for (int i = 0; i < entry->childCount(); ++i)
        countAllFiles(entry->child(i), files, bytes);
}

// Splits a relative path into its first segment and the rest; the rest is
// empty when there is no "/".
void splitFirst(const QString& path, QString& first, QString& rest, bool& last)
{
    // "a/b/c" gives "a" and "b/c". "a/" gives "a" and an empty rest too, but last is false: that
    // tells it from a plain "a".
    const int slash = path.indexOf(QLatin1Char('/'));
    last = slash < 0;
    first = last ? path : path.left(slash);
    rest = last ? QString() : path.mid(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- Compact fields

namespace {

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    // Upper-case digits are refused as well: text() writes lower case, so a digest packed from
    // them would read back changed.
    return -1;
}

} // namespace

CompactDigest& CompactDigest::operator=(const QString& text)
{
    std::fill(std::begin(m_bytes), std::end(m_bytes), quint8(0));
    m_text = QString();
    if (text.isEmpty())
        return *this;
    // Only lower-case hex of exactly 32 digits packs; all zeros would read
    // as empty, so it stays text.
    bool packs = text.size() == 32;
    // Two digits make one byte: "a3" gives 10 * 16 + 3 = 163. The loop ends at the first pair that
    // is not hex, which may leave earlier bytes written.
    for (int i = 0; packs && i < 16; ++i) {
        const int high = hexValue(text.at(2 * i));
        const int low = hexValue(text.at(2 * i + 1));
        packs = high >= 0 && low >= 0;
        if (packs)
            m_bytes[i] = quint8(high * 16 + low);
    }
    // m_text is still null here, so isPacked() only asks whether some byte is set. The bytes are
    // cleared again because a failed loop may have filled a part of them.
    if (!packs || !isPacked()) {
        std::fill(std::begin(m_bytes), std::end(m_bytes), quint8(0));
        m_text = text;
    }
    return *this;
}

bool CompactDigest::isPacked() const
{
    // Null, not merely empty, marks that no text is kept: the assignment stores a text only when
    // it is not empty.
    if (!m_text.isNull())
        return false;
    for (quint8 byte : m_bytes) {
        if (byte)
            return true;
    }
    return false;
}

QString CompactDigest::text() const
{
    if (!isPacked())
        return m_text;
    static const char digits[] = "0123456789abcdef";
    QString out(32, Qt::Uninitialized);
    QChar* data = out.data();
    for (int i = 0; i < 16; ++i) {
        // The high half of the byte comes first, as the assignment read it: 163 gives "a", then
        // "3". The 16 rounds fill all 32 characters, which were left uninitialized.
        data[2 * i] = QLatin1Char(digits[m_bytes[i] >> 4]);
        data[2 * i + 1] = QLatin1Char(digits[m_bytes[i] & 15]);
    }
    return out;
}

bool CompactDigest::operator==(const QString& text) const
{
    // Compared where it is kept: the lookups of a level make many of these.
    if (!isPacked())
        return m_text.isNull() ? text.isEmpty() : m_text == text;
    if (text.size() != 32)
        return false;
    for (int i = 0; i < 16; ++i) {
        const int high = hexValue(text.at(2 * i));
        const int low = hexValue(text.at(2 * i + 1));
        // A text with upper-case digits is unequal even when its value is the same, just as it
        // would not have been packed.
        if (high < 0 || low < 0 || m_bytes[i] != quint8(high * 16 + low))
            return false;
    }
    return true;
}

// Keeps the id as a number when it can, with m_number at -1 to say that the text is used. At most
// 18 digits are taken, which fit a qint64 without overflow. "0" and "42" become numbers; "007", an
// empty id and anything with another character stay text.
CompactId& CompactId::operator=(const QString& text)
{
    m_number = -1;
    m_text = QString();
    // Plain decimal without a leading zero reads back the same.
    bool number = !text.isEmpty() && text.size() <= 18 && (text.size() == 1 || text.at(0) != QLatin1Char('0'));
    for (int i = 0; number && i < text.size(); ++i)
        number = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
    if (number)
        m_number = text.toLongLong();
    else
        m_text = text;
    return *this;
}

bool CompactId::operator==(const QString& text) const
{
    // A text that could have been packed is never in m_text, so comparing texts is enough here.
    if (m_number < 0)
        return m_text == text;
    // The same rule as when it was packed, without making a text.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.at(0) == QLatin1Char('0')))
        return false;
    qint64 number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // For "42": 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42.
        number = number * 10 + (c.unicode() - '0');
    }
    return number == m_number;
}

// ---------------------------------------------------------------- SnapshotEntry

SnapshotEntry::SnapshotEntry(SnapshotEntry* parent, const QString& name, qint64 size,
                             const QDateTime& modified)
    : m_parent(parent)
    , m_name(name)
    , m_iname(name)
    , m_size(size)
    , m_modified(modified)
    , m_type(0)
    , m_category(qint8(Utility::fileCategory(name)))
{
}

// For a folder below the root, path is the parent's path, not its own: "a/b" is made with "a" and
// "b". The entry does not add itself to the parent's children; the caller appends it.
SnapshotEntry::SnapshotEntry(SnapshotEntry* parent, const QString& path, const QString& name)
    : m_parent(parent)
    , m_path(path)
    , m_name(name)
    , m_iname(name)
    , m_type(1)
    , m_category(qint8(Utility::fileCategory(name)))
{
}

// Deletes the whole subtree, as each child does the same with its own children. The parent is not
// told, so an entry still in a parent's list must be taken out first.
SnapshotEntry::~SnapshotEntry()
{
    dropNameIndex();
    qDeleteAll(m_children);
    m_children.clear();
}

// The old checksum has to be saved before it is overwritten. With both at A, setting B leaves the
// main checksum at A; with no main checksum set, mainChecksum() follows to B.
void SnapshotEntry::setChecksum(const QString& checksum)
{
    // A main checksum taken as equal to the old checksum keeps that value.
    if (m_mainIsChecksum && !(m_checksum == checksum)) {
        m_mainChecksum = m_checksum.text();
        m_mainIsChecksum = false;
    }
    m_checksum = checksum;
}

QString SnapshotEntry::mainChecksum() const
{
    return (m_mainIsChecksum || m_mainChecksum.isEmpty()) ? m_checksum.text() : m_mainChecksum;
}

// Depends on the checksum held at this moment, so a later setChecksum() has to undo the sharing.
// An empty value unsets the main checksum.
void SnapshotEntry::setMainChecksum(const QString& mainChecksum)
{
    // Mostly the same digest as the checksum: then it costs nothing.
    m_mainIsChecksum = !mainChecksum.isEmpty() && m_checksum == mainChecksum;
    m_mainChecksum = m_mainIsChecksum ? QString() : mainChecksum;
}

void SnapshotEntry::setDocumentId(const QString& documentId)
{
    if (documentId.isEmpty() && m_documentId.isEmpty())
        return;
    m_documentId = documentId;
}

// The stored value is the same on both branches; taking the parent's copy lets equal strings share
// their data.
void SnapshotEntry::setFolderId(const QString& folderId)
{
    if (m_parent && m_parent->m_folderId == folderId)
        m_folderId = m_parent->m_folderId;
    else
        m_folderId = folderId;
}

// The caller owns the returned entry; null means that there are no children left, which ends the
// loop in deleteDescendants().
SnapshotEntry* SnapshotEntry::takeFirstChild()
{
    if (m_children.isEmpty())
        return nullptr;
    // Called while the child is still in the list, as collectNeverSynced() does too.
    childLeaving(m_children.first());
    return m_children.takeFirst();
}

void SnapshotEntry::deleteChild(SnapshotEntry* child)
{
    if (takeChild(child))
        delete child;
}

// The entry itself stays and can take new children; null is accepted.
void SnapshotEntry::deleteDescendants(SnapshotEntry* entry)
{
    if (!entry)
        return;
    entry->dropNameIndex();
    while (SnapshotEntry* child = entry->takeFirstChild())
        delete child;
}

// Stops at zero, so a surplus call changes nothing.
void SnapshotEntry::removePendingEvent()
{
    if (m_pendingEvents != 0)
        --m_pendingEvents;
}

// Resets this entry and all below it, with a list of entries to visit instead of recursion.
void SnapshotEntry::forgetPendingEvents()
{
    QList<SnapshotEntry*> todo{this};
    while (!todo.isEmpty()) {
        SnapshotEntry* entry = todo.takeLast();
        entry->m_pendingEvents = 0;
        todo.append(entry->m_children);
    }
}

// A skipped or too large folder hides everything below it. An m_isize of -1 marks a file that was
// never synced: of three files, one skipped and one at -1, syncedOnly counts 1 and a plain count
// gives 2.
int SnapshotEntry::fileCount(bool syncedOnly) const
{
    if (m_skip || m_tooLarge)
        return 0;
    if (isFile())
        return (syncedOnly && m_isize == -1) ? 0 : 1;
    int count = 0;
    for (const SnapshotEntry* child : m_children)
        count += child->fileCount(syncedOnly);
    return count;
}

// Leaves out the same entries as fileCount(), so the two describe the same set of files. It adds
// m_size, while categoryTotals() adds m_isize.
qint64 SnapshotEntry::totalSize(bool syncedOnly) const
{
    if (m_skip || m_tooLarge)
        return 0;
    if (isFile())
        return (syncedOnly && m_isize == -1) ? 0 : m_size;
    qint64 total = 0;
    for (const SnapshotEntry* child : m_children)
        total += child->totalSize(syncedOnly);
    return total;
}

// Only adds to the arguments, which lets the recursion sum up a tree; the caller sets them to zero
// first.
void SnapshotEntry::categoryTotals(qint64& files, qint64& documents, qint64& pictures,
                                   qint64& music, qint64& video, qint64& other) const
{
    if (m_skip || m_tooLarge)
        return;
    if (!isFile()) {
        for (const SnapshotEntry* child : m_children)
            child->categoryTotals(files, documents, pictures, music, video, other);
        return;
    }
    if (m_isize == -1)
        return;
    ++files;
    switch (category()) {
    case Utility::Documents: documents += m_isize; break;
    case Utility::Pictures: pictures += m_isize; break;
    case Utility::Music: music += m_isize; break;
    case Utility::Video: video += m_isize; break;
    default: other += m_isize; break;
    }
}

// Ownership of the returned entries passes to the caller. Folders stay in the tree, even those
// left empty.
QList<SnapshotEntry*> SnapshotEntry::removeNeverSynced()
{
    QList<SnapshotEntry*> taken;
    collectNeverSynced(taken);
    return taken;
}

void SnapshotEntry::collectNeverSynced(QList<SnapshotEntry*>& taken)
{
    if (m_skip)
        return;
    for (int i = 0; i < m_children.size();) {
        SnapshotEntry* child = m_children.at(i);
        if (!child->isFile()) {
            child->collectNeverSynced(taken);
        } else if (child->m_isize == -1 && !child->m_skip && !child->m_tooLarge) {
            childLeaving(child);
            taken.append(m_children.takeAt(i));
            // The next child has moved into position i, so i must not advance, or that child would
            // be passed over.
            continue;
        }
        ++i;
    }
}

// useName decides about the last segment alone; the folders above are always given by their new
// names when they have one. For a folder "a" renamed to "b" holding "f" with the new name "g",
// true gives "b/f" and false "b/g". The root adds no segment.
QString SnapshotEntry::relativePath(bool useName) const
{
    if (!m_parent)
        return QString();
    const QString parentPath = m_parent->relativePath(false);
    const QString& segment = (useName || m_newName.isEmpty()) ? m_name : m_newName;
    return parentPath.isEmpty() ? segment : parentPath + QLatin1Char('/') + segment;
}

QString SnapshotEntry::rootFolderId() const
{
    const SnapshotEntry* entry = this;
    while (entry->m_parent)
        entry = entry->m_parent;
    return entry->m_folderId;
}

// Reads the file and stores its digest. When the path is refused or nothing exists there, the
// stored checksum is returned unchanged.
QString SnapshotEntry::calculateNewChecksum(const QString& rootPath)
{
    // Names in the tree may come from the cloud: a path that could leave the
    // sync folder is treated as naming nothing on disk.
    QString fullPath;
    if (!Utility::joinLocalPath(rootPath, relativePath(false), &fullPath))
        return m_checksum.text();
    const QFileInfo info(fullPath);
    if (!info.exists())
        return m_checksum.text();

    const QString checksum = Utility::fileChecksum(fullPath);
    if (checksum.isEmpty() && !info.isDir()) {
        // Unopenable, or failed while reading: a partial digest would be
        // taken for the content, so the entry says it has none.
        qDebug().noquote() << "calculateNewChecksum(): Cannot open file:"
                           << QStringLiteral("\"%1\"").arg(m_name);
        // Not being hex, this is kept as text. It is not empty either, so findChildByChecksum()
        // will not read the file again on each lookup.
        setChecksum(QStringLiteral("unavailable"));
    } else {
        setChecksum(checksum);
    }
    return m_checksum.text();
}

// An empty path is the entry itself, which ends the recursion and makes "a/" find "a". A leading
// or doubled "/" yields an empty segment and finds nothing.
SnapshotEntry* SnapshotEntry::findEntry(const QString& path)
{
    if (path.isEmpty())
        return this;
    QString first, rest;
    bool last;
    splitFirst(path, first, rest, last);
    if (first.isEmpty())
        return nullptr;
    SnapshotEntry* child = childNamed(first);
    return child ? child->findEntry(rest) : nullptr;
}

// Unlinks the entry and gives it to the caller, who must delete it. An empty path takes nothing,
// so the root cannot be removed this way, and "a/" takes nothing either, unlike in findEntry().
SnapshotEntry* SnapshotEntry::takeByPath(const QString& path)
{
    if (isFile() || path.isEmpty())
        return nullptr;
    QString first, rest;
    bool last;
    splitFirst(path, first, rest, last);
    SnapshotEntry* child = childNamed(first);
    if (!child)
        return nullptr;
    if (!last)
        return child->takeByPath(rest);
    takeChild(child);
    return child;
}

// A folder with a new name answers to the old and the new one, a file to its name alone. The first
// match in list order wins.
SnapshotEntry* SnapshotEntry::findChildByName(const QString& name, bool byIname) const
{
    for (SnapshotEntry* child : m_children) {
        if (byIname) {
            if (child->m_iname == name)
                return child;
        } else if (child->m_name == name
                   || (!child->isFile() && !child->m_newName.isEmpty() && child->m_newName == name)) {
            return child;
        }
    }
    return nullptr;
}

namespace {
// Shared by all snapshots of the process. Relaxed order is enough, as the number guards no other
// data.
std::atomic<quint64> cloudIdComparisons{0};
}

quint64 SnapshotEntry::cloudIdsCompared()
{
    return cloudIdComparisons.load(std::memory_order_relaxed);
}

// An empty documentId asks for the folder with folderId. The search goes depth first: a folder's
// content is searched before its next sibling.
SnapshotEntry* SnapshotEntry::findByCloudId(const QString& documentId, const QString& folderId,
                                            bool recursive) const
{
    // The level is counted whole up front, so an early match still adds all its children.
    cloudIdComparisons.fetch_add(quint64(m_children.size()), std::memory_order_relaxed);
    for (SnapshotEntry* child : m_children) {
        if (child->m_folderId == folderId) {
            // Files carry a folder id as well, so a search for a folder has to rule them out.
            if (documentId.isEmpty() ? !child->isFile() : child->m_documentId == documentId)
                return child;
        }
        if (recursive && !child->isFile()) {
            if (SnapshotEntry* found = child->findByCloudId(documentId, folderId, true))
                return found;
        }
    }
    return nullptr;
}

SnapshotEntry* SnapshotEntry::findMatchingChild(const SnapshotEntry* entry, bool useNewName,
                                                bool recursive, bool useIname) const
{
    if (!entry)
        return nullptr;
    // useNewName goes before useIname.
    const QString& key = useNewName ? entry->m_newName : (useIname ? entry->m_iname : entry->m_name);
    for (SnapshotEntry* child : m_children) {
        // The check for a new name keeps folders without one from matching an empty key.
        if (child->m_name == key
            || (!child->isFile() && !child->m_newName.isEmpty() && child->m_newName == key))
            return child;
        if (recursive && !child->isFile()) {
            if (SnapshotEntry* found = child->findMatchingChild(entry, useNewName, true, false))
                return found;
        }
    }
    return nullptr;
}

// Looks at direct children only. Checksums not known yet are computed from disk on the way and
// stored in the entries; with an empty rootPath the disk is left alone.
SnapshotEntry* SnapshotEntry::findChildByChecksum(const QString& checksum, const QString& rootPath)
{
    for (SnapshotEntry* child : qAsConst(m_children)) {
        if (child->m_checksum.isEmpty() && !rootPath.isEmpty())
            child->calculateNewChecksum(rootPath);
        if (child->m_checksum == checksum)
            return child;
    }
    return nullptr;
}

// --------------------------------------------------------------------- Snapshot

Snapshot::Snapshot(const QString& path, const QString& rootPath, const QString& rootName)
    : m_created(QDateTime::currentDateTime())
    , m_path(path)
    , m_root(new SnapshotEntry(nullptr, rootPath, rootName))
{
}

Snapshot::~Snapshot()
{
    delete m_root;
    m_root = nullptr;
    // Entries set aside by updateTotals() are no longer in the tree, so deleting the root did not
    // reach them.
    qDeleteAll(m_detached);
    m_detached.clear();
}

void Snapshot::setLastSync(const QDateTime& time)
{
    m_lastSync = time;
    m_hasSynchronized = true;
}

// Categories 4 and 5 share one total: adding up 0 to 5 would count it twice.
qint64 Snapshot::bytesByCategory(int category) const
{
    switch (category) {
    case 0: return m_bytesDocuments;
    case 1: return m_bytesPictures;
    case 2: return m_bytesMusic;
    case 3: return m_bytesVideo;
    case 4:
    case 5: return m_bytesOther;
    default: return 0;
    }
}

void Snapshot::setBytesByCategory(int category, qint64 n)
{
    switch (category) {
    case 0: m_bytesDocuments = n; break;
    case 1: m_bytesPictures = n; break;
    case 2: m_bytesMusic = n; break;
    case 3: m_bytesVideo = n; break;
    case 4:
    case 5: m_bytesOther = n; break;
    default: break;
    }
}

// Sets the id of the root entry as well, where rootFolderId() reads it; entries below keep theirs.
void Snapshot::setFolderId(const QString& id)
{
    m_folderId = id;
    if (m_root)
        m_root->setFolderId(id);
}

void Snapshot::updateTotals()
{
    // The entries are kept until the snapshot is destroyed, so pointers to them stay valid after
    // they leave the tree.
    m_detached += m_root->removeNeverSynced();
    m_files = m_root->fileCount(true);
    m_bytes = m_root->totalSize(true);
}

void Snapshot::clearEntries()
{
    // Ending at 4 is enough, as 5 names the same total.
    for (int category = 0; category <= 4; ++category)
        setBytesByCategory(category, 0);
    m_files = m_root->fileCount(true);
    m_bytes = m_root->totalSize(true);
    SnapshotEntry::deleteDescendants(m_root);
}

SnapshotEntry* Snapshot::findEntry(const QString& path) const
{
    return m_root->findEntry(path);
}

// Walks the prefixes, "a", "a/b", "a/b/c", and creates each one not found. A new folder is
// appended before the next lookup, which passes through it. An empty path splits into one empty
// segment, which finds the root.
SnapshotEntry* Snapshot::ensureFolderPath(const QString& parentPath)
{
    const QStringList segments = parentPath.split(QLatin1Char('/'));
    SnapshotEntry* previous = m_root;
    for (int i = 0; i < segments.size(); ++i) {
        SnapshotEntry* entry = findEntry(segments.mid(0, i + 1).join(QLatin1Char('/')));
        if (!entry) {
            entry = new SnapshotEntry(previous, previous->relativePath(false), segments.at(i));
            previous->appendChild(entry);
        }
        previous = entry;
    }
    return previous;
}

// "a/b/c.txt" gives "a/b" and "c.txt". Without a "/" the whole path is the name, and the empty
// parent path leads to the root.
SnapshotEntry* Snapshot::parentForPath(const QString& path, QString& parentPath, QString& name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    name = path.mid(slash + 1);
    parentPath = slash < 0 ? QString() : path.left(slash);
    SnapshotEntry* parent = findEntry(parentPath);
    return parent ? parent : ensureFolderPath(parentPath);
}

// Does not look for an entry already at the path; each call makes a new one.
SnapshotEntry* Snapshot::addFolderPath(const QString& path)
{
    QString parentPath, name;
    SnapshotEntry* parent = parentForPath(path, parentPath, name);
    SnapshotEntry* entry = new SnapshotEntry(parent, parentPath, name);
    parent->appendChild(entry);
    return entry;
}

SnapshotEntry* Snapshot::addFilePath(const QString& path, qint64 size, const QDateTime& modified)
{
    QString parentPath, name;
    SnapshotEntry* parent = parentForPath(path, parentPath, name);
    SnapshotEntry* entry = new SnapshotEntry(parent, name, size, modified);
    parent->appendChild(entry);
    // Counted at once, whether or not the file has been synced; updateTotals() later sets both
    // totals anew.
    m_files += 1;
    m_bytes += size;
    return entry;
}

// False when nothing is at the path, and for an empty path. On success the entry is deleted, so
// pointers to it or to anything below it are invalid.
bool Snapshot::removeByPath(const QString& path)
{
    SnapshotEntry* entry = m_root->takeByPath(path);
    if (!entry)
        return false;
    discardTakenEntry(entry);
    return true;
}

// The entry must be out of the tree already, since it is deleted here without telling its parent.
// A folder with files of 10 and 20 bytes lowers the totals by 2 files and 30 bytes.
void Snapshot::discardTakenEntry(SnapshotEntry* entry)
{
    // A folder takes the files below it out of the totals, not itself.
    qint64 files = 0;
    qint64 bytes = 0;
    countAllFiles(entry, files, bytes);
    m_files -= files;
    m_bytes -= bytes;
    delete entry;
}
