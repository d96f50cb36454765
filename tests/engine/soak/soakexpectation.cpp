#include "soakexpectation.h"

#include "records/syncfolder/syncfolder.h"

namespace {

QMap<QString, QString> filesOf(const TreeView& view)
{
    QMap<QString, QString> files;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        if (it.value() != QLatin1String("dir"))
            files.insert(it.key(), it.value());
    }
    return files;
}

QSet<QString> digestsOf(const TreeView& view)
{
    const QMap<QString, QString> files = filesOf(view);
    return QSet<QString>(files.cbegin(), files.cend());
}

} // namespace

SoakExpectation::SoakExpectation(const TreeView& local, const TreeView& cloud,
                                 const QMap<QString, QString>& diskNames)
    : m_diskNames(diskNames)
{
    const TreeView* views[2] = {&local, &cloud};
    for (int side = 0; side < 2; ++side) {
        const QMap<QString, QString> files = filesOf(*views[side]);
        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            m_files[side].insert(it.key(), Content{it.value(), it.key()});
        m_start[side] = files;
    }
}

bool SoakExpectation::isAtOrBelow(const QString& path, const QString& top)
{
    return path == top || path.startsWith(top + QLatin1Char('/'));
}

bool SoakExpectation::isIn(const QString& path, const QString& top, bool folderOnly)
{
    return folderOnly ? path.startsWith(top + QLatin1Char('/')) : isAtOrBelow(path, top);
}

bool SoakExpectation::holdsPlace(const QSet<QString>& paths, const QString& path)
{
    for (const QString& held : paths) {
        if (held.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SoakExpectation::diskPlace(const QMap<QString, QString>& diskNames, const QString& cloudPath)
{
    // The longest renamed path the place lies at or below.
    QString best;
    for (auto it = diskNames.constBegin(); it != diskNames.constEnd(); ++it) {
        if (isAtOrBelow(cloudPath, it.key()) && it.key().size() > best.size())
            best = it.key();
    }
    return best.isEmpty() ? cloudPath : diskNames.value(best) + cloudPath.mid(best.size());
}

bool SoakExpectation::sourceTookPlace(int source, const QString& key, const Content& content) const
{
    QStringList places{key};
    // Only what the round began with stands at a place the disk knows by
    // another name; the other device's new versions keep their own.
    if (!content.origin.isEmpty())
        places << diskPlace(m_diskNames, key) << content.origin << diskPlace(m_diskNames, content.origin);
    for (const QString& place : places) {
        if (holdsPlace(m_written[source], place) || holdsPlace(m_arrived[source], place))
            return true;
    }
    return false;
}

void SoakExpectation::write(Side side, const QString& path, const QString& digest)
{
    const auto old = m_files[side].constFind(path);
    // The same bytes again (an empty file written empty) change nothing
    // the other side could see.
    if (old != m_files[side].constEnd() && old->digest == digest)
        return;
    if (old != m_files[side].constEnd() && !old->origin.isEmpty())
        m_written[side].insert(old->origin);
    m_written[side].insert(path);
    // A new file with the bytes of one the side removed in the round is
    // that file moved, as the client pairs them (by their content): it
    // came from the removed file's place.
    QString origin;
    if (old == m_files[side].constEnd()) {
        const auto removed = m_removedStarts[side].find(digest);
        if (removed != m_removedStarts[side].end()) {
            origin = removed.value();
            m_removedStarts[side].erase(removed);
            m_arrived[side].insert(path);
        }
    }
    m_files[side].insert(path, Content{digest, origin});
}

void SoakExpectation::remove(Side side, const QString& path, bool folderOnly)
{
    m_removed[side] << path;
    for (auto it = m_files[side].begin(); it != m_files[side].end();) {
        if (isIn(it.key(), path, folderOnly)) {
            if (!it->origin.isEmpty()) {
                m_removed[side] << it->origin;
                m_removedStarts[side].insert(it->digest, it->origin);
            }
            it = m_files[side].erase(it);
        } else {
            ++it;
        }
    }
}

void SoakExpectation::move(Side side, const QString& from, const QString& to, bool folderOnly)
{
    Files moved;
    for (auto it = m_files[side].begin(); it != m_files[side].end();) {
        if (isIn(it.key(), from, folderOnly)) {
            moved.insert(to + it.key().mid(from.size()), it.value());
            it = m_files[side].erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
        m_files[side].insert(it.key(), it.value());
    // What stood at the old place on the other side may follow, or be
    // replaced by, the moved item: a rename counts as a change of the place.
    m_written[side].insert(from);
    m_arrived[side].insert(to);
}

bool SoakExpectation::overwrittenByOther(Side side, const Content& content) const
{
    if (content.origin.isEmpty())
        return false;
    const int other = 1 - side;
    for (const QString& written : m_written[other]) {
        if (isAtOrBelow(content.origin, written))
            return true;
    }
    return false;
}

bool SoakExpectation::replacedByOther(Side side, const Content& content) const
{
    if (content.origin.isEmpty())
        return false;
    if (overwrittenByOther(side, content))
        return true;
    for (const QString& removed : m_removed[1 - side]) {
        if (isAtOrBelow(content.origin, removed))
            return true;
    }
    return false;
}

QSet<QString> SoakExpectation::replacedSourceContents(int source) const
{
    QSet<QString> digests;
    for (auto it = m_start[source].constBegin(); it != m_start[source].constEnd(); ++it) {
        for (const QString& written : m_written[source]) {
            if (isAtOrBelow(it.key(), written)) {
                digests.insert(it.value());
                break;
            }
        }
    }
    return digests;
}

QStringList SoakExpectation::lost(int mode, const TreeView& diskAfter, const TreeView& cloudAfter) const
{
    const QSet<QString> present[2] = {digestsOf(diskAfter), digestsOf(cloudAfter)};
    static const char* const sideNames[2] = {"disk", "cloud"};
    QStringList lines;
    for (int side = 0; side < 2; ++side) {
        for (auto it = m_files[side].constBegin(); it != m_files[side].constEnd(); ++it) {
            const bool replaced = replacedByOther(Side(side), it.value());
            bool need[2] = {false, false};
            if (mode == SyncFolder::BidirectionalMode) {
                need[Local] = need[Cloud] = !replaced;
            } else {
                // A one-way folder carries its source side over and removes
                // nothing. The source keeps all its newest contents and
                // what it wrote in the round reaches the target; the target
                // keeps what the source did not write over (at the place the
                // content came from or where it is now). A target may keep
                // its own version of a file from earlier rounds, so older
                // source contents need not be there.
                const int source = mode == SyncFolder::UploadMode ? Local : Cloud;
                // A target file with the bytes of a source file the source
                // wrote over or renamed is a copy of that old version (the
                // target may have renamed it on its own): it may go too.
                const bool copyOfReplaced = side != source && replacedSourceContents(source).contains(it->digest);
                if (side == source) {
                    // Written again with the bytes it had at the round's
                    // start, it is the version the last sync saw: a version
                    // is its content. Like a file the round left alone, it
                    // need not reach a target that removed it (a two-way
                    // folder's removal takes such a file in the cloud too).
                    const bool sameAsAtStart = m_start[source].value(it.key()) == it->digest;
                    need[side] = true;
                    need[1 - side] = it->origin.isEmpty() && !sameAsAtStart;
                } else {
                    // A source item written or renamed onto the target's
                    // place wins too: the place the content holds or came
                    // from, under the target's name or the disk's. A
                    // one-way folder never carries the other device's
                    // rename over (the source keeps its name), and one in
                    // case only leaves the place the same: the source's
                    // "Photos/a" is the target's "PHOTOS/a".
                    need[side] = !copyOfReplaced && !overwrittenByOther(Side(side), it.value())
                        && !sourceTookPlace(1 - side, it.key(), it.value());
                }
            }
            for (int where = 0; where < 2; ++where) {
                if (need[where] && !present[where].contains(it->digest))
                    lines << QStringLiteral("%1 content of %2 \"%3\" (%4) is missing on the %5")
                                 .arg(it->origin.isEmpty() ? QStringLiteral("new") : QStringLiteral("kept"),
                                      QLatin1String(sideNames[side]), it.key(), it->digest.left(8),
                                      QLatin1String(sideNames[where]));
            }
        }
    }
    return lines;
}
