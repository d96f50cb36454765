/*
 * Converts a sync folder to and from XML. Reading builds a new folder from the attributes, settles
 * absent or conflicting settings, inserts the database row, then attaches the parsed snapshot and
 * copies its id to that row. Writing goes either through a stream writer, which escapes by itself,
 * or through AttributeText, where the caller picks the escaping call for free text. The full forms
 * nest the snapshot inside the element, while the configuration form carries only its folder id
 * and is built under the folder's mutex.
 */
#include "records/syncfolder/syncfolder.h"

#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"

#include <QDomElement>
#include <QDomNode>
#include <QMutexLocker>
#include <QXmlStreamWriter>

// The two XML forms of a sync folder: the "syncfolder" element of the legacy
// user file (read at the import, written by nobody in the running client)
// and the self-closing element of this device's configuration document,
// which other devices read and act on.

namespace {

// Whole seconds and no zone. Reader and writers share this pattern, so changing it would leave
// times already stored unreadable to fromXml.
const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only the exact text "true" reads as true.
bool readBool(const QDomElement& element, const char* name, const char* fallback)
{
    // The fallback counts only when the attribute is absent: upload="" or upload="1" reads as
    // false even though the fallback for upload is "true".
    return element.attribute(name, fallback) == QLatin1String("true");
}

// A missing or malformed integer reads as -1.
int readInt(const QDomElement& element, const char* name)
{
    // toInt rejects trailing text, so "12x" gives -1 just as an absent attribute does. A stored
    // "-1" cannot be told apart from either.
    bool ok = false;
    const int value = element.attribute(name).toInt(&ok);
    return ok ? value : -1;
}

// name="value" pairs joined as the hand-built forms write them: each one
// blank, the name, "=" and the value between double quotes.
class AttributeText
{
public:
    void add(const char* name, const QString& value)
    {
        // The value goes in unescaped, so this is for text that cannot hold a quote, "<" or "&":
        // numbers, booleans, formatted times and fixed words. Names, paths and ids belong in
        // addText.
        m_text += QLatin1Char(' ') + QLatin1String(name) + QLatin1String("=\"") + value + QLatin1Char('"');
    }
    // Any text: escaped for a double-quoted attribute.
    void addText(const char* name, const QString& value) { add(name, Utility::escapeXmlAttribute(value)); }
    void addBool(const char* name, bool value) { add(name, boolText(value)); }
    void addInt(const char* name, int value) { add(name, QString::number(value)); }
    const QString& text() const { return m_text; }

private:
    // Starts with a blank once anything is added, so it can follow the tag name directly.
    QString m_text;
};

// Folds three flags into one word, the first set flag winning: backup and overwrite both true give
// "backup".
const char* conflictPolicy(bool backup, bool overwrite, bool ignore)
{
    if (backup)
        return "backup";
    if (overwrite)
        return "overwrite";
    if (ignore)
        return "ignore";
    return "none";
}

} // namespace

SyncFolder* SyncFolder::fromXml(const QDomElement& element, bool withEntries)
{
    const QString name = element.attribute("name");
    const QString localPath = element.attribute("path");
    // The second attribute name is tried when the first is absent and also when it is present but
    // empty.
    QString cloudPath = element.attribute("cloudPath");
    if (cloudPath.isEmpty())
        cloudPath = element.attribute("icloudPath");
    const bool upload = readBool(element, "upload", "true");
    const bool download = readBool(element, "download", "false");
    const bool editable = readBool(element, "editable", "false");
    const bool overwrite = readBool(element, "overwrite", "false");
    const bool backup = readBool(element, "backup", "true");
    const bool ignore = readBool(element, "ignore", "false");
    const bool hotsync = readBool(element, "hotsync", "false");
    const bool quorvelFolder = readBool(element, "quorvelfolder", "false");
    const bool favoriteFolder = readBool(element, "favoritefolder", "false");
    const int syncMethod = readInt(element, "folderSyncMode");
    const int folderMode = readInt(element, "folderSyncType");
    const int folderType = readInt(element, "foldertype");

    // One sign is enough: the type number, the scheme anywhere in the cloud path, or the flag.
    // Without one the favorite attributes are not read, and the ids stay empty and the type -1.
    const bool favorite = folderType == 2 || cloudPath.contains("Favorites://") || favoriteFolder;
    QString favoriteId, webShareId, sharingUsername;
    int favoriteType = -1;
    if (favorite) {
        favoriteId = element.attribute("favoriteId");
        webShareId = element.attribute("webShareId");
        sharingUsername = element.attribute("sharingUsername");
        favoriteType = readInt(element, "favoritetype");
    }
    const bool stopped = readBool(element, "stopped", "false");

    SyncFolder* folder = new SyncFolder(localPath, cloudPath, nullptr);
    folder->setName(name);

    // The mode is first derived from the two flags: upload off gives download mode whatever
    // "download" says, upload alone gives upload mode, both give bidirectional. An explicit
    // folderSyncType within the range then replaces it; a missing one leaves the derived mode.
    folder->setFolderMode(!upload ? DownloadMode : !download ? UploadMode : BidirectionalMode);
    if (folderMode >= UploadMode && folderMode <= BidirectionalMode)
        folder->setFolderMode(folderMode);

    // Any other number, -1 for a missing one included, falls back on "hotsync": false sets 0, true
    // leaves the mode the constructor chose.
    if (syncMethod == 0 || syncMethod == 1)
        folder->setFolderSyncMode(syncMethod);
    else if (!hotsync)
        folder->setFolderSyncMode(0);

    // "quorvelfolder" wins over every favorite sign. The flag below follows the resolved type, not
    // the "favoritefolder" attribute.
    folder->setFolderType(quorvelFolder ? 1 : favorite ? 2 : 0);
    folder->m_favoriteFlag = folder->m_folderType == 2;
    folder->setEditable(editable);
    folder->setOverwrite(overwrite);
    folder->setBackup(backup);
    folder->setIgnore(ignore);
    folder->setInactivated(stopped);

    folder->setFavoriteId(favoriteId);
    folder->setWebShareId(webShareId);
    folder->setSharingUsername(sharingUsername);
    folder->setFavoriteType(favoriteType);
    // Has to come after the mode was chosen above, since it overrides it: a read favorite is
    // download only, even if the element says folderSyncType bidirectional.
    if (folder->favoriteType() == ReadFavorite)
        folder->setFolderMode(DownloadMode);

    if (element.attribute("hasSynchronized") == QLatin1String("true")) {
        folder->setLastSync(QDateTime::fromString(element.attribute("lastSync"), timeFormat));
        folder->setSyncState(6);
    } else {
        folder->setHasSynchronized(false);
        folder->setSyncState(0);
    }

    folder->setConfirmed(true);
    folder->insertIntoDB();

    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || node.toElement().tagName() != QLatin1String("snapshot"))
            continue;
        Snapshot* snapshot = Snapshot::fromXml(node.toElement(), withEntries);
        // The folder owns its snapshot, so the one being replaced is freed first. With several
        // "snapshot" children the last one stays; with none the constructor's does.
        delete folder->m_snapshot;
        folder->m_snapshot = snapshot;
    }

    // The row was written with the constructor's empty snapshot. Give it the
    // imported snapshot's cloud id and creation time, or the entries just
    // stored under that id would never be found again from the row.
    Snapshot* snapshot = folder->m_snapshot;
    // A row id of -1 means there is no row to update, and an empty cloud id would add nothing to
    // it.
    if (snapshot && folder->m_rowId != -1 && !snapshot->folderId().isEmpty()) {
        SyncFolderDBFacade::updateSFFolderId(folder->m_rowId, snapshot->folderId());
        if (snapshot->created().isValid())
            SyncFolderDBFacade::updateSFCreated(folder->m_rowId, snapshot->created());
    }
    return folder;
}

QString SyncFolder::writeXml(QXmlStreamWriter* writer)
{
    // The result is an empty string on both paths; the output goes to the writer alone.
    if (!writer)
        return QString();
    // The stream writer escapes the values itself.
    writer->writeStartElement("syncfolder");
    writer->writeAttribute("name", m_name);
    writer->writeAttribute("path", m_localPath);
    writer->writeAttribute("cloudPath", m_cloudPath);
    writer->writeAttribute("hasSynchronized", boolText(m_hasSynchronized));
    writer->writeAttribute("stopped", boolText(m_inactivated));
    writer->writeAttribute("folderSyncMode", QString::number(m_syncMethod));
    writer->writeAttribute("folderSyncType", QString::number(m_folderMode));
    writer->writeAttribute("upload", boolText(m_upload));
    writer->writeAttribute("remove", boolText(m_remove));
    writer->writeAttribute("download", boolText(m_download));
    writer->writeAttribute("overwrite", boolText(m_overwrite));
    writer->writeAttribute("backup", boolText(m_backup));
    writer->writeAttribute("ignore", boolText(m_ignore));
    writer->writeAttribute("hotsync", boolText(m_hotsync));
    writer->writeAttribute("foldertype", QString::number(m_folderType));
    writer->writeAttribute("favoritefolder", boolText(m_favoriteFlag));
    if (m_hasSynchronized)
        writer->writeAttribute("lastSync", lastSync().toString(timeFormat));
    if (m_folderType == 2) {
        writer->writeAttribute("favoriteId", m_favoriteId);
        writer->writeAttribute("favoritetype", QString::number(m_favoriteType));
        writer->writeAttribute("sharingUsername", m_sharingUsername);
        writer->writeAttribute("webShareId", m_webShareId);
    }
    // Child elements must follow the last attribute, as the stream writer accepts attributes only
    // directly after the start tag.
    if (m_snapshot)
        m_snapshot->writeXml(writer);
    writer->writeEndElement();
    return QString();
}

QString SyncFolder::toXml()
{
    AttributeText attributes;
    attributes.addText("name", m_name);
    attributes.addText("path", m_localPath);
    attributes.addText("cloudPath", m_cloudPath);
    attributes.addBool("hasSynchronized", m_hasSynchronized);
    attributes.addBool("stopped", m_inactivated);
    attributes.addBool("upload", m_upload);
    attributes.addBool("remove", m_remove);
    attributes.addBool("download", m_download);
    attributes.addBool("overwrite", m_overwrite);
    attributes.addBool("backup", m_backup);
    attributes.addBool("ignore", m_ignore);
    attributes.addBool("hotsync", m_hotsync);
    attributes.addBool("favoritefolder", m_favoriteFlag);
    // Goes by the favorite flag, where writeXml and toConfigXml go by folder type 2.
    if (m_favoriteFlag)
        attributes.addInt("favoritetype", m_favoriteType);
    if (m_hasSynchronized)
        attributes.add("lastSync", lastSync().toString(timeFormat));

    QString text = "<syncfolder" + attributes.text() + " >\n";
    if (m_snapshot)
        text += "  " + m_snapshot->toXml();
    return text + "</syncfolder>";
}

QString SyncFolder::toConfigXml() const
{
    // ResetCache swaps the snapshot under this same mutex and deletes the old one afterwards, so
    // the id has to be copied out while the lock is held.
    QMutexLocker locker(&m_mutex);
    const QString folderId = m_snapshot ? m_snapshot->folderId() : QString();

    // Other devices act on this element: every value is escaped for the
    // attribute, so no name can end an attribute or add one.
    AttributeText attributes;
    attributes.addText("name", m_name);
    attributes.addText("path", m_localPath);
    attributes.addBool("hasSynchronized", m_hasSynchronized);
    attributes.addBool("upload", m_upload);
    attributes.addBool("download", m_download);
    attributes.addBool("hotsync", m_hotsync);
    attributes.addBool("quorvelfolder", m_folderType == 1);
    attributes.addBool("favoritefolder", m_folderType == 2);
    attributes.add("conflict", conflictPolicy(m_backup, m_overwrite, m_ignore));
    attributes.addText("cloudPath", m_cloudPath);
    // A folder without a snapshot, or whose snapshot has no cloud id yet, is written as
    // "notSynced", so the attribute is never empty.
    attributes.addText("folderId", folderId.isEmpty() ? QStringLiteral("notSynced") : folderId);
    attributes.addInt("folderSyncMode", m_syncMethod);
    // The same number that writeXml stores as "folderSyncType", the name fromXml looks for.
    attributes.addInt("folderMode", m_folderMode);
    attributes.addInt("foldertype", m_folderType);
    attributes.addBool("inactivated", m_inactivated);
    // Left out before the first sync, so a reader has to look at "hasSynchronized" first.
    if (m_hasSynchronized)
        attributes.add("lastSync", lastSync().toString(timeFormat));
    if (m_folderType == 2) {
        attributes.addText("favoriteId", m_favoriteId);
        attributes.addInt("favoritetype", m_favoriteType);
        attributes.addText("webShareId", m_webShareId);
        attributes.addText("sharingUsername", m_sharingUsername);
    }
    return "<syncfolder" + attributes.text() + " />";
}
