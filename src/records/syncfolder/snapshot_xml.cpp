#include "records/syncfolder/snapshot.h"

#include "foundation/utils/utility.h"

#include <QDomElement>
#include <QDomNode>
#include <QXmlStreamWriter>

// The snapshot forms of the legacy user file. Both forms carry the same
// elements; the short form abbreviates the entry attributes. Reading stores
// every entry that has a cloud id in the database, which is the only store
// afterwards.
//
// Escaping. The long form was built as text with Utility::escapeXml applied
// once, so the parser already gives back the original value. The short form
// went through a stream writer on top of escapeXml, so its escaped values
// need one more unescapeXml after parsing. Entry values are therefore
// unescaped again only when they were read from a short attribute name;
// unescaping long values as well would turn a name such as "a&amp;b" into
// "a&b". The "snapshot" element has the same names in both forms: its path
// and name are unescaped again unless its first entry shows the long form.

namespace {

const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";
const char* const dummyDownloadSuffix = ".parts_downloading_qvs";

// Value of an attribute by its long name, else by its short name, else the
// default. Escaped values are passed as escaped = true.
QString attribute(const QDomElement& element, const QString& longName, const QString& shortName,
                  const QString& fallback = QString(), bool escaped = false)
{
    if (element.hasAttribute(longName))
        return element.attribute(longName);
    if (element.hasAttribute(shortName)) {
        const QString value = element.attribute(shortName);
        return escaped ? Utility::unescapeXml(value) : value;
    }
    return fallback;
}

bool hasEither(const QDomElement& element, const QString& longName, const QString& shortName)
{
    return element.hasAttribute(longName) || element.hasAttribute(shortName);
}

QDateTime readTime(const QString& text)
{
    return QDateTime::fromString(text, timeFormat);
}

bool isKnown(const QString& value)
{
    return !value.isEmpty() && value != QLatin1String("unavailable");
}

// One attribute of the long form: a blank, the name, "=" and the quoted
// value. Values that may hold any text are escaped for the attribute, so a
// double quote in a name cannot end it.
QString longAttribute(const QString& name, const QString& value)
{
    return " " + name + "=\"" + value + "\"";
}

QString escaped(const QString& value)
{
    return Utility::escapeXmlAttribute(value);
}

} // namespace

// ---- Reading ----

Snapshot* Snapshot::fromXml(const QDomElement& element, bool withEntries)
{
    const QDomElement first = element.firstChildElement();
    const bool longForm = first.hasAttribute("name") || first.hasAttribute("path");
    const auto text = [&](const char* name) {
        const QString value = element.attribute(name);
        return longForm ? value : Utility::unescapeXml(value);
    };
    const QString path = text("path");
    const QString name = text("name");
    Snapshot* snapshot = new Snapshot(path, QString(), name);
    snapshot->m_created = readTime(element.attribute("created"));
    snapshot->setFolderId(element.attribute("folderId"));

    if (withEntries) {
        snapshot->m_files = element.attribute("files").toLongLong();
        snapshot->m_bytes = element.attribute("bytes").toLongLong();
        snapshot->m_bytesDocuments = element.attribute("bytesDocuments").toLongLong();
        snapshot->m_bytesPictures = element.attribute("bytesPictures").toLongLong();
        snapshot->m_bytesMusic = element.attribute("bytesMusic").toLongLong();
        snapshot->m_bytesVideo = element.attribute("bytesVideo").toLongLong();
        snapshot->m_bytesOther = element.attribute("bytesOther").toLongLong();
    }

    SnapshotEntry* root = snapshot->m_root;
    root->setLoaded(true);
    SnapshotEntry::storeCloudId(root, snapshot->m_folderId);

    if (withEntries) {
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isElement())
                SnapshotEntry::fromXml(root, node.toElement());
        }
    }
    return snapshot;
}

void SnapshotEntry::fromXml(SnapshotEntry* parent, const QDomElement& element)
{
    if (!parent)
        return;

    if (element.tagName() == QLatin1String("folder")) {
        const QString path = attribute(element, "path", "p", QString(), true);
        const QString name = attribute(element, "name", "n", QString(), true);
        SnapshotEntry* entry = new SnapshotEntry(parent, path, name);
        entry->m_folderId = attribute(element, "folderId", "fid");
        entry->m_checksum = attribute(element, "checksum", "c");
        entry->m_loaded = true;
        addChild(parent, entry);
        if (hasEither(element, "skip", "sk")) {
            entry->m_skip = true;
            return;
        }
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isElement())
                fromXml(entry, node.toElement());
        }
        return;
    }

    if (element.tagName() != QLatin1String("file"))
        return;

    const QString name = attribute(element, "name", "n", QString(), true);
    const qint64 size = attribute(element, "size", "s", "0").toLongLong();
    const QDateTime modified = readTime(attribute(element, "modified", "m"));
    SnapshotEntry* entry = new SnapshotEntry(parent, name, size, modified);
    entry->m_loaded = true;
    entry->m_checksum = attribute(element, "checksum", "c");
    entry->m_skip = hasEither(element, "skip", "sk");
    entry->m_tooLarge = hasEither(element, "tooLarge", "tl");

    // Without a synchronised size the file was never synchronised: it has
    // no cloud ids and gets no row.
    if (hasEither(element, "isize", "cs")) {
        entry->setDocumentId(attribute(element, "quorvelDocumentId", "cdid"));
        entry->m_folderId = attribute(element, "quorvelFolderId", "cfid");
        entry->m_iname = attribute(element, "iname", "cn", QString(), true);
        entry->m_isize = attribute(element, "isize", "cs").toLongLong();
        entry->m_imodified = readTime(attribute(element, "imodified", "cm"));
    }
    addChild(parent, entry);
}

// ---- Writing ----

bool SnapshotEntry::isWrittenToXml() const
{
    if (m_skip)
        return true;
    if (!isKnown(m_folderId) || !isKnown(m_checksum))
        return false;
    if (!isFile())
        return true;
    return isKnown(m_documentId) && (m_isize != -1 || m_tooLarge);
}

QString SnapshotEntry::toXml() const
{
    if (!isWrittenToXml())
        return QString();

    if (!isFile()) {
        QString text = "<folder" + longAttribute("path", escaped(m_path)) + longAttribute("name", escaped(m_name))
                       + longAttribute("folderId", escaped(m_folderId))
                       + longAttribute("checksum", escaped(m_checksum)) + " ";
        if (m_skip)
            text += "skip=\"true\"";
        text += ">\n";
        for (const SnapshotEntry* child : m_children)
            text += child->toXml();
        return text + "</folder>\n";
    }

    QString text = "<file" + longAttribute("name", escaped(m_name))
                   + longAttribute("size", QString::number(m_size))
                   + longAttribute("modified", m_modified.toString(timeFormat))
                   + longAttribute("quorvelFolderId", escaped(m_folderId))
                   + longAttribute("quorvelDocumentId", escaped(m_documentId))
                   + longAttribute("checksum", escaped(m_checksum)) + " ";
    if (m_skip)
        text += "skip=\"true\" ";
    if (m_tooLarge)
        text += "tooLarge=\"true\" ";
    if (m_isize != -1) {
        text += "iname=\"" + escaped(m_iname) + "\" ";
        text += "isize=\"" + QString::number(m_isize) + "\" ";
        text += "imodified=\"" + m_imodified.toString(timeFormat) + "\" ";
    }
    return text + "/>";
}

void SnapshotEntry::writeXml(QXmlStreamWriter* writer)
{
    if (!writer || !isWrittenToXml())
        return;

    if (!isFile()) {
        writer->writeStartElement("folder");
        writer->writeAttribute("n", Utility::escapeXml(m_name));
        writer->writeAttribute("p", Utility::escapeXml(m_path));
        writer->writeAttribute("fid", m_folderId);
        writer->writeAttribute("c", m_checksum);
        if (m_skip)
            writer->writeAttribute("sk", "t");
        for (SnapshotEntry* child : qAsConst(m_children))
            child->writeXml(writer);
        writer->writeEndElement();
        return;
    }

    // A staging name never becomes the synchronised name.
    if (m_iname.contains(dummyDownloadSuffix))
        m_iname = m_name;
    writer->writeStartElement("file");
    writer->writeAttribute("n", Utility::escapeXml(m_name));
    writer->writeAttribute("s", QString::number(m_size));
    writer->writeAttribute("m", m_modified.toString(timeFormat));
    writer->writeAttribute("cfid", m_folderId);
    writer->writeAttribute("cdid", m_documentId);
    writer->writeAttribute("c", m_checksum);
    if (m_skip)
        writer->writeAttribute("sk", "t");
    if (m_tooLarge)
        writer->writeAttribute("tl", "t");
    if (m_isize != -1) {
        writer->writeAttribute("cn", Utility::escapeXml(m_iname));
        writer->writeAttribute("cs", QString::number(m_isize));
        writer->writeAttribute("cm", m_imodified.toString(timeFormat));
    }
    writer->writeEndElement();
}

namespace {

// The totals written on "snapshot", recomputed from the tree.
struct XmlTotals {
    qint64 files = 0, documents = 0, pictures = 0, music = 0, video = 0, other = 0;
    qint64 bytes() const { return documents + pictures + music + video + other; }
};

XmlTotals totalsOf(const SnapshotEntry* root)
{
    XmlTotals totals;
    root->categoryTotals(totals.files, totals.documents, totals.pictures, totals.music, totals.video,
                         totals.other);
    return totals;
}

struct SnapshotAttribute {
    const char* name;
    QString value;
    bool escaped;
};

// The attributes of the "snapshot" element in their order, as raw values;
// the path, name and folder id are the ones the forms escape.
QList<SnapshotAttribute> snapshotAttributes(const Snapshot* snapshot)
{
    const SnapshotEntry* root = snapshot->rootEntry();
    const XmlTotals totals = totalsOf(root);
    return {
        {"path", snapshot->path(), true},
        {"created", snapshot->created().toString(timeFormat), false},
        {"files", QString::number(totals.files), false},
        {"bytes", QString::number(totals.bytes()), false},
        {"bytesDocuments", QString::number(totals.documents), false},
        {"bytesPictures", QString::number(totals.pictures), false},
        {"bytesMusic", QString::number(totals.music), false},
        {"bytesVideo", QString::number(totals.video), false},
        {"bytesOther", QString::number(totals.other), false},
        {"name", root->name(), true},
        {"folderId", root->folderId(), true},
    };
}

} // namespace

QString Snapshot::toXml() const
{
    QString text = "<snapshot";
    for (const SnapshotAttribute& attribute : snapshotAttributes(this))
        text += longAttribute(attribute.name, attribute.escaped ? escaped(attribute.value) : attribute.value);
    text += ">";
    for (int i = 0; i < m_root->childCount(); ++i)
        text += m_root->child(i)->toXml();
    return text + "</snapshot>";
}

void Snapshot::writeXml(QXmlStreamWriter* writer) const
{
    if (!writer)
        return;
    writer->writeStartElement("snapshot");
    // The stream writer escapes every value once more.
    for (const SnapshotAttribute& attribute : snapshotAttributes(this))
        writer->writeAttribute(attribute.name,
                               attribute.escaped ? Utility::escapeXml(attribute.value) : attribute.value);
    for (int i = 0; i < m_root->childCount(); ++i)
        m_root->child(i)->writeXml(writer);
    writer->writeEndElement();
}
