/*
 * Builds CloudFileInfo records from the XML a cloud service sends. Each parser allocates a record
 * and writes into it through the setters; elements it does not know are skipped, and a value that
 * never appears keeps its default. Change notifications and client-time listings share
 * applyClientTimesEntry, while streams and plain Atom entries have loops of their own because they
 * treat times and links differently. Document titles pass through setNameFromTitle, which may also
 * mark the record encrypted.
 */
#include "cloud/cloudfileinfo.h"

#include <QDomElement>
#include <QDomNode>

#include "cloud/cloudxml.h"

namespace {

// Applies the service's Atom link attributes: all three, empty when absent.
void applyLink(CloudFileInfo* info, const QDomElement& link)
{
    // toLongLong() yields 0 for a missing or non-numeric length, so a size of 0 can also mean that
    // none was given.
    info->setSize(link.attribute(QStringLiteral("length")).toLongLong());
    info->setContentType(link.attribute(QStringLiteral("type")));
    info->setHref(link.attribute(QStringLiteral("href")));
}

// The document entry as change notifications and the client-time listings
// carry it: client times win over the Atom times of the same kind, Atom times
// are UTC. With readIds the entry's folder and document ids are read too.
void applyClientTimesEntry(CloudFileInfo* info, const QDomNode& entry, bool readIds)
{
    // The two flags make the result independent of the order of the children. If
    // dc:client_modified comes first, a later atom:updated is skipped; if it comes second, it
    // overwrites the Atom time.
    bool clientCreated = false;
    bool clientModified = false;
    for (QDomNode node = entry.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        // toElement() is null for text and comment nodes, which may stand between the elements.
        if (child.isNull())
            continue;
        // The comparison includes the namespace prefix as written, so the same element under
        // another prefix would not match.
        const QString name = child.nodeName();
        if (name == QLatin1String("atom:title")) {
            info->setNameFromTitle(child.text());
        } else if (name == QLatin1String("atom:published")) {
            if (!clientCreated)
                info->setCreated(CloudXml::timeUtcToLocal(child.text()));
        } else if (name == QLatin1String("atom:updated")) {
            if (!clientModified)
                info->setModified(CloudXml::timeUtcToLocal(child.text()));
        } else if (name == QLatin1String("dc:client_created")) {
            info->setCreated(CloudXml::timeAsWritten(child.text()));
            clientCreated = true;
        } else if (name == QLatin1String("dc:client_modified")) {
            info->setModified(CloudXml::timeAsWritten(child.text()));
            clientModified = true;
        } else if (name == QLatin1String("dc:md5")) {
            info->setMd5(child.text());
        } else if (name == QLatin1String("dc:nrStreams")) {
            info->setNrStreams(child.text().toInt());
        } else if (name == QLatin1String("atom:link")) {
            // The rel attribute is not looked at here, unlike in fromAtomEntry. With several links
            // the last one decides size, type and href together.
            applyLink(info, child);
        } else if (readIds && name == QLatin1String("dc:folder")) {
            info->setFolderId(child.text());
        } else if (readIds && name == QLatin1String("dc:document")) {
            info->setId(child.text());
        }
    }
}

} // namespace

// "not set" is a real, non-empty string, so isEmpty() does not detect an href or folder id that
// was never supplied.
CloudFileInfo::CloudFileInfo()
    : m_contentType(QStringLiteral("text/xml"))
    , m_href(QStringLiteral("not set"))
    , m_folderId(QStringLiteral("not set"))
{
}

void CloudFileInfo::setNameFromTitle(const QString& title)
{
    static const QString encryptedSuffix = QStringLiteral(".cse");
    // Only the text from the last dot on is compared, and case matters: "a.txt.cse" becomes
    // "a.txt", while "a.CSE" stays whole. Without any dot the index is -1 and the title is taken
    // unchanged.
    const int dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && title.mid(dot) == encryptedSuffix) {
        // Only the ending goes: "data.cse2.cse" is the file "data.cse2".
        m_encrypted = true;
        setName(title.left(dot));
    } else {
        setName(title);
    }
}

CloudFileInfo* CloudFileInfo::fromPortsXML(const QDomElement& element)
{
    CloudFileInfo* info = new CloudFileInfo;
    info->setAction(element.attribute(QStringLiteral("action")));
    info->setId(element.attribute(QStringLiteral("documentId")));
    info->setFolderId(element.attribute(QStringLiteral("folderId")));
    info->setClient(element.attribute(QStringLiteral("client")));
    info->setResumeUpload(element.attribute(QStringLiteral("replacing")) == QLatin1String("true"));
    // The ids were already taken from the attributes above, so readIds is false and the entry
    // cannot replace them. An element without children passes a null node, and the loop simply
    // does not run.
    applyClientTimesEntry(info, element.firstChild(), false);
    return info;
}

CloudFileInfo* CloudFileInfo::fromFavoritePortsXML(const QDomElement& element)
{
    const QString favoriteId = element.attribute(QStringLiteral("favoriteId"));
    const QString folderId = element.attribute(QStringLiteral("folderId"));
    const QString documentId = element.attribute(QStringLiteral("documentId"));
    const QString action = element.attribute(QStringLiteral("action"));
    const QString name = element.attribute(QStringLiteral("name"), QStringLiteral("unknown"));
    const QString href = element.attribute(QStringLiteral("href"), QStringLiteral("not set"));
    const qint64 length = element.attribute(QStringLiteral("length")).toLongLong();

    CloudFileInfo* info = new CloudFileInfo;
    // Set directly, not through setNameFromTitle, so the ".cse" rule applies only if the entry
    // below brings a title.
    info->setName(name);
    info->setHref(href);
    info->setSize(length);
    info->setClient(element.attribute(QStringLiteral("client")));
    // This has to follow the name, href and size from the attributes: a title or link in the entry
    // is meant to replace them.
    if (element.hasChildNodes())
        applyClientTimesEntry(info, element.firstChild(), false);
    info->setFavorite(true);
    info->setFavoriteId(favoriteId);
    info->setAction(action);
    info->setFolderId(folderId);
    info->setId(documentId);
    return info;
}

// The stream name is taken verbatim, without the ".cse" rule.
CloudFileInfo* CloudFileInfo::fromStreamXML(const QDomNode& node)
{
    CloudFileInfo* info = new CloudFileInfo;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement child = n.toElement();
        if (child.isNull())
            continue;
        const QString name = child.nodeName();
        if (name == QLatin1String("dc:stream"))
            info->setName(child.text());
        else if (name == QLatin1String("atom:updated"))
            info->setModified(CloudXml::timeAsWritten(child.text()));
        else if (name == QLatin1String("atom:link"))
            applyLink(info, child);
    }
    return info;
}

CloudFileInfo* CloudFileInfo::fromAtomEntry(const QDomElement& entry)
{
    CloudFileInfo* info = new CloudFileInfo;
    for (QDomNode n = entry.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement child = n.toElement();
        if (child.isNull())
            continue;
        const QString name = child.nodeName();
        if (name == QLatin1String("atom:title")) {
            info->setNameFromTitle(child.text());
        } else if (name == QLatin1String("atom:updated")) {
            // Both times go through timeAsWritten here, and client times are not considered;
            // fromAtomEntryClientTimes is the variant that prefers them.
            info->setModified(CloudXml::timeAsWritten(child.text()));
        } else if (name == QLatin1String("atom:published")) {
            info->setCreated(CloudXml::timeAsWritten(child.text()));
        } else if (name == QLatin1String("dc:folder")) {
            info->setFolderId(child.text());
        } else if (name == QLatin1String("dc:md5")) {
            info->setMd5(child.text());
        } else if (name == QLatin1String("dc:document")) {
            info->setId(child.text());
        } else if (name == QLatin1String("dc:nrStreams")) {
            info->setNrStreams(child.text().toInt());
        } else if (name == QLatin1String("atom:link")) {
            // The data is spread over two links: "alternate" supplies size and type, "enclosure"
            // the href. Links with another rel are ignored, so they cannot overwrite either.
            const QString rel = child.attribute(QStringLiteral("rel"));
            if (rel == QLatin1String("alternate")) {
                info->setSize(child.attribute(QStringLiteral("length")).toLongLong());
                info->setContentType(child.attribute(QStringLiteral("type")));
            } else if (rel == QLatin1String("enclosure")) {
                info->setHref(child.attribute(QStringLiteral("href")));
            }
        }
    }
    return info;
}

CloudFileInfo* CloudFileInfo::fromAtomEntryClientTimes(const QDomElement& entry)
{
    CloudFileInfo* info = new CloudFileInfo;
    // There are no attributes to take the ids from in this form, hence readIds is true.
    applyClientTimesEntry(info, entry, true);
    return info;
}
