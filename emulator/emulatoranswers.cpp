/*
 * Turns the emulator's accounts, drives, folders, documents and changes into the XML and script
 * texts that a client receives. The helpers in the unnamed namespace write elements into a
 * QXmlStreamWriter of their caller; the public functions mostly set up that writer over a local
 * byte array and return the finished bytes. SOAP answers are then wrapped by soapEnvelope.
 * Prefixed names go out as plain text, so an enclosing element has to carry the matching xmlns
 * attributes, written by hand.
 */
#include "emulatoranswers.h"

#include "emulatormodel.h"
#include "httpserver.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace {
const char kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kVlmNs[] = "http://api.quorvel.example/ns/vlm";
const char kFsNs[] = "http://api.quorvel.example/ns/fs";
const char kAtomNs[] = "http://www.w3.org/2005/Atom";
const char kDcNs[] = "http://purl.org/dc/elements/1.1/";
const char kOsNs[] = "http://a9.com/-/spec/opensearch/1.1/";

QString l1(const char* s) { return QString::fromLatin1(s); }

// writeTextElement escapes &, < and > in the text, so a folder or document name may hold them. The
// element name is written as it stands.
void writeText(QXmlStreamWriter& w, const char* name, const QString& text)
{
    w.writeTextElement(l1(name), text);
}

// The client's clock as it sent it: written as is, with the same letters as
// service times, because the reader takes it as written.
QString clientTime(const QDateTime& t)
{
    // No toUTC here, unlike in atomTime: at UTC+2 a local 14:30 becomes 14:30:00Z, where atomTime
    // would write 12:30:00Z.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// Writes one folder and calls itself for the children. A positive depth counts down, so 1 gives
// the direct children, which are written with depth 0; a negative depth stays -1 and runs to the
// leaves. Children get declareNamespace false, because the prefix declared further out covers
// them.
void writeFolder(QXmlStreamWriter& w, const EmulatorModel& model, const EmuFolder& f, int depth,
                 bool declareNamespace)
{
    w.writeStartElement(l1("fs:folder"));
    if (declareNamespace)
        w.writeAttribute(l1("xmlns:fs"), l1(kFsNs));
    w.writeAttribute(l1("id"), f.id);
    w.writeAttribute(l1("name"), f.name);
    w.writeAttribute(l1("checksum"), EmulatorAnswers::atomTime(f.created));
    w.writeAttribute(l1("type"), l1("folder"));
    w.writeAttribute(l1("created"), EmulatorAnswers::atomTime(f.created));
    w.writeAttribute(l1("modified"), EmulatorAnswers::atomTime(f.modified));
    if (f.parentId.isEmpty())
        w.writeAttribute(l1("system"), l1("root"));
    else
        w.writeAttribute(l1("parentId"), f.parentId);
    if (f.link)
        w.writeAttribute(l1("link"), l1("true"));
    // A whole tree leaves out the contents of the links below its top.
    if (depth != 0 && !(f.link && depth < 0 && !declareNamespace)) {
        // A link met inside a whole tree (depth -1, declareNamespace false) does not get here. The
        // same link asked for as the top does, and so does one written with depth 1.
        const QList<EmuFolder*> children = model.childFolders(f.id);
        for (const EmuFolder* c : children)
            writeFolder(w, model, *c, depth < 0 ? -1 : depth - 1, false);
    }
    w.writeEndElement();
}

// Fills an atom:entry that the caller has opened and will close. The atom and dc prefixes must be
// declared on that element or further out.
void writeEntryBody(QXmlStreamWriter& w, const EmuDocument& doc, const QString& baseUrl)
{
    writeText(w, "atom:title", doc.name);
    writeText(w, "atom:id", QStringLiteral("urn:quorvel:document:") + doc.id);
    writeText(w, "atom:published", EmulatorAnswers::atomTime(doc.created));
    writeText(w, "atom:updated", EmulatorAnswers::atomTime(doc.modified));
    // An invalid time prints as an empty text, so without this test the element would hold the
    // lone letter Z.
    if (doc.clientCreated.isValid())
        writeText(w, "dc:client_created", clientTime(doc.clientCreated));
    if (doc.clientModified.isValid())
        writeText(w, "dc:client_modified", clientTime(doc.clientModified));
    writeText(w, "dc:folder", doc.folderId);
    writeText(w, "dc:document", doc.id);
    writeText(w, "dc:nrStreams", QString::number(doc.streamCount()));
    writeText(w, "dc:md5", doc.md5);
    // Both links carry every attribute: one reader takes size and type from
    // the "alternate" link and the address from the "enclosure" link, the
    // other takes all three from the last link.
    const QString href = EmulatorAnswers::downloadUrl(doc, baseUrl);
    for (const char* rel : { "alternate", "enclosure" }) {
        // Attributes written after writeEmptyElement still belong to that element. The writer
        // closes the tag itself at the next write, so no writeEndElement may follow for it.
        w.writeEmptyElement(l1("atom:link"));
        w.writeAttribute(l1("rel"), l1(rel));
        w.writeAttribute(l1("type"), doc.contentType);
        w.writeAttribute(l1("length"), QString::number(doc.size));
        w.writeAttribute(l1("href"), href);
    }
}

// <SOAP envelope><response><name>value</name></response></SOAP envelope>
QByteArray valueResponse(const char* response, const char* name, const QString& value)
{
    QByteArray inner;
    QXmlStreamWriter w(&inner);
    w.writeStartElement(l1(response));
    writeText(w, name, value);
    w.writeEndElement();
    return EmulatorAnswers::soapEnvelope(inner);
}

// Call it right after writeStartElement: attributes can be added only until the first child or
// text is written.
void declareAtom(QXmlStreamWriter& w)
{
    w.writeAttribute(l1("xmlns:atom"), l1(kAtomNs));
    w.writeAttribute(l1("xmlns:dc"), l1(kDcNs));
    w.writeAttribute(l1("xmlns:os"), l1(kOsNs));
}

void writeDrive(QXmlStreamWriter& w, const EmulatorModel& model, const EmuDrive& d)
{
    w.writeStartElement(l1("drive"));
    writeText(w, "driveId", d.id);
    writeText(w, "ownerId", d.ownerId);
    writeText(w, "folderId", d.rootFolderId);
    writeText(w, "name", d.name);
    writeText(w, "sysname", d.sysname);
    writeText(w, "system", d.system);
    writeText(w, "currentSize", QString::number(model.usedBytes(d.id)));
    writeText(w, "quotaLimit", QString::number(d.quotaLimit));
    writeText(w, "maxFileSize", QString::number(d.maxFileSize));
    writeText(w, "readLocked", d.readLocked ? l1("true") : l1("false"));
    writeText(w, "writeLocked", d.writeLocked ? l1("true") : l1("false"));
    writeText(w, "created", EmulatorAnswers::atomTime(d.created));
    w.writeEndElement();
}
} // namespace

namespace EmulatorAnswers {

// Converts to UTC first, so the Z is true whatever time zone the value was held in. Fractions of a
// second are dropped.
QString atomTime(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// baseUrl has to end with a slash, as nothing is put between it and "documents/". Folder 100003
// and document 100007 give documents/100003/100007/1 after the base.
QString downloadUrl(const EmuDocument& doc, const QString& baseUrl)
{
    return baseUrl + QStringLiteral("documents/") + doc.folderId + QLatin1Char('/') + doc.id + QStringLiteral("/1");
}

// The inner bytes go in unescaped, so they must be finished, well-formed UTF-8 XML without a
// declaration of their own. SOAP-ENV, vlm and fs are declared here; content that uses atom, dc or
// os has to declare them itself.
QByteArray soapEnvelope(const QByteArray& inner)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kSoapNs + "\" xmlns:vlm=\"" + kVlmNs
            + "\" xmlns:fs=\"" + kFsNs + "\"><SOAP-ENV:Body>" + inner
            + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

QByteArray soapFault(int number, int code, const QString& description)
{
    QByteArray inner;
    QXmlStreamWriter w(&inner);
    w.writeStartElement(l1("SOAP-ENV:Fault"));
    writeText(w, "faultcode", l1("SOAP-ENV:Server"));
    writeText(w, "faultstring", description);
    w.writeStartElement(l1("detail"));
    w.writeStartElement(l1("error"));
    w.writeAttribute(l1("number"), QString::number(number));
    w.writeAttribute(l1("code"), QString::number(code));
    w.writeAttribute(l1("description"), description);
    w.writeCharacters(description);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    return soapEnvelope(inner);
}

QByteArray errorPage(int status)
{
    const QByteArray title = QByteArray::number(status) + ' ' + HttpResponse::reasonPhrase(status);
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

// A bare fragment: without writeStartDocument there is no XML declaration, so it can be placed
// inside an envelope.
QByteArray driveElement(const EmulatorModel& model, const EmuDrive& d)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    writeDrive(w, model, d);
    return out;
}

QByteArray loginResponse(const EmulatorModel& model, const EmuAccount& account)
{
    QByteArray inner;
    QXmlStreamWriter w(&inner);
    w.writeStartElement(l1("vlm:loginResponse"));
    writeText(w, "userid", account.userId);
    writeText(w, "username", account.userName);
    writeText(w, "firstname", account.firstName);
    writeText(w, "lastname", account.lastName);
    writeText(w, "email", account.email);
    w.writeStartElement(l1("group"));
    w.writeAttribute(l1("id"), l1("17179869184"));
    w.writeEndElement();
    w.writeStartElement(l1("drives"));
    const QList<EmuDrive*> drives = model.drivesOf(account.userId);
    for (const EmuDrive* d : drives)
        writeDrive(w, model, *d);
    w.writeEndElement();
    w.writeEndElement();
    return soapEnvelope(inner);
}

QByteArray driveInfoResponse(const EmulatorModel& model, const EmuDrive& drive)
{
    return soapEnvelope("<vlm:getDriveInfoResponse>" + driveElement(model, drive) + "</vlm:getDriveInfoResponse>");
}

QByteArray listDrivesResponse(const EmulatorModel& model, const QString& userId)
{
    QByteArray drives;
    const QList<EmuDrive*> list = model.drivesOf(userId);
    for (const EmuDrive* d : list)
        drives += driveElement(model, *d);
    return soapEnvelope("<vlm:listDrivesResponse><drives>" + drives + "</drives></vlm:listDrivesResponse>");
}

QByteArray newFolderResponse(const QString& newFolderId)
{
    return valueResponse("vlm:newFolderResponse", "newFolderId", newFolderId);
}

// The action becomes part of an element name without escaping, so it must be a valid XML name:
// "deleteFolder" gives <vlm:deleteFolderResponse/>.
QByteArray emptyResponse(const QString& action)
{
    return soapEnvelope("<vlm:" + action.toUtf8() + "Response/>");
}

// For an id the model does not know, the answer holds the XML declaration and no element.
QByteArray folderListing(const EmulatorModel& model, const QString& folderId, int depth)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    if (const EmuFolder* f = model.folder(folderId))
        writeFolder(w, model, *f, depth, true);
    w.writeEndDocument();
    return out;
}

// Nests the folders of the chain. For root, A and B, the root and A are opened by hand and counted
// in open, writeFolder writes and closes B with its children, and the loop at the end closes A and
// the root.
QByteArray folderChainListing(const EmulatorModel& model, const QStringList& chainIds)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    int open = 0;
    for (int i = 0; i < chainIds.size(); ++i) {
        // An unknown id ends the chain early. The ancestors opened so far are still closed below,
        // so the answer stays well formed.
        const EmuFolder* f = model.folder(chainIds[i]);
        if (!f)
            break;
        if (i + 1 == chainIds.size()) {
            writeFolder(w, model, *f, 1, i == 0);
        } else {
            // An ancestor on the way: its attributes, and only the next folder.
            w.writeStartElement(l1("fs:folder"));
            if (i == 0)
                w.writeAttribute(l1("xmlns:fs"), l1(kFsNs));
            w.writeAttribute(l1("id"), f->id);
            w.writeAttribute(l1("name"), f->name);
            w.writeAttribute(l1("checksum"), atomTime(f->created));
            w.writeAttribute(l1("type"), l1("folder"));
            if (f->parentId.isEmpty())
                w.writeAttribute(l1("system"), l1("root"));
            ++open;
        }
    }
    while (open-- > 0)
        w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray getFolderXmlResponse(const EmulatorModel& model, const QString& folderId)
{
    QByteArray listing = folderListing(model, folderId, -1);
    // XML allows a declaration only at the very start of a document, and the envelope brings its
    // own. The cut goes through the first "?>", the 2 being its length.
    const int declEnd = listing.indexOf("?>");
    if (declEnd >= 0)
        listing.remove(0, declEnd + 2);
    return soapEnvelope("<vlm:getFolderXMLResponse>" + listing + "</vlm:getFolderXMLResponse>");
}

QByteArray documentEntry(const EmuDocument& doc, const QString& baseUrl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(l1("atom:entry"));
    declareAtom(w);
    writeEntryBody(w, doc, baseUrl);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void openFeed(QXmlStreamWriter& w)
{
    w.writeStartElement(l1("atom:feed"));
    declareAtom(w);
}

void writeFeedCounts(QXmlStreamWriter& w, int total, int startIndex, int itemsPerPage)
{
    writeText(w, "os:totalResults", QString::number(total));
    writeText(w, "os:startIndex", QString::number(startIndex));
    writeText(w, "os:itemsPerPage", QString::number(itemsPerPage));
}

// The page comes already cut from the caller, and the three counts are written as given, without a
// check against the number of entries.
QByteArray documentFeed(const QString& folderId, const QList<EmuDocument*>& page, int total, int startIndex,
                        int itemsPerPage, const QString& baseUrl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    openFeed(w);
    writeText(w, "atom:title", folderId);
    writeFeedCounts(w, total, startIndex, itemsPerPage);
    for (const EmuDocument* doc : page) {
        w.writeStartElement(l1("atom:entry"));
        writeEntryBody(w, *doc, baseUrl);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray streamFeed(const EmuDocument& doc, const QString& baseUrl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(l1("atom:feed"));
    declareAtom(w);
    w.writeStartElement(l1("atom:entry"));
    writeText(w, "dc:stream", QStringLiteral("1"));
    // clientTime does no conversion, so the service's UTC time is turned into local time first and
    // reads like a clock time sent by the client: at UTC+2, 12:30 UTC is written as 14:30:00Z.
    writeText(w, "atom:updated", clientTime(doc.clientModified.isValid() ? doc.clientModified
                                                                        : doc.modified.toLocalTime()));
    w.writeEmptyElement(l1("atom:link"));
    w.writeAttribute(l1("rel"), l1("enclosure"));
    w.writeAttribute(l1("type"), doc.contentType);
    w.writeAttribute(l1("length"), QString::number(doc.size));
    w.writeAttribute(l1("href"), downloadUrl(doc, baseUrl));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// With stream ends 100, 250 and 300 the entries are stream 3 with length 50, then stream 2 with
// length 150. A document with a single stream gives a feed without entries.
QByteArray appendStreamFeed(const EmuDocument& doc, const QString& baseUrl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(l1("atom:feed"));
    declareAtom(w);
    for (int n = doc.streamCount(); n >= 2; --n) {
        qint64 offset = 0, length = 0;
        doc.streamRange(n, &offset, &length);
        w.writeStartElement(l1("atom:entry"));
        writeText(w, "dc:stream", QString::number(n));
        w.writeEmptyElement(l1("atom:link"));
        w.writeAttribute(l1("rel"), l1("enclosure"));
        w.writeAttribute(l1("length"), QString::number(length));
        w.writeAttribute(l1("href"), downloadUrl(doc, baseUrl));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray createPortsResponse(const QString& portUri)
{
    return valueResponse("vlm:createPortsResponse", "portURI", portUri);
}

// The ending of the action picks the form: addFolder, removeFolder and replaceFolder become
// updateFolderTree, anything else updateFolderEntry.
QByteArray changeMessage(const EmuChange& c, const QString& baseUrl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    if (c.action.endsWith(QLatin1String("Folder"))) {
        w.writeStartElement(l1("updateFolderTree"));
        w.writeAttribute(l1("xmlns:fs"), l1(kFsNs));
        w.writeAttribute(l1("action"), c.action);
        w.writeAttribute(l1("childFolderId"), c.itemId);
        w.writeAttribute(l1("folderId"), c.folderId);
        w.writeAttribute(l1("client"), c.clientId);
        w.writeAttribute(l1("moving"), c.moving ? l1("1") : l1("0"));
        // The reader takes the name from the descendant with the folder's id.
        w.writeEmptyElement(l1("fs:folder"));
        w.writeAttribute(l1("id"), c.itemId);
        w.writeAttribute(l1("name"), c.name);
        w.writeAttribute(l1("parentId"), c.folderId);
        // This closes updateFolderTree; the fs:folder inside is an empty element and has no end
        // tag to write.
        w.writeEndElement();
        return out;
    }
    w.writeStartElement(l1("updateFolderEntry"));
    w.writeAttribute(l1("action"), c.action);
    w.writeAttribute(l1("documentId"), c.itemId);
    w.writeAttribute(l1("folderId"), c.folderId);
    w.writeAttribute(l1("client"), c.clientId);
    w.writeAttribute(l1("replacing"), l1("false"));
    // The Atom entry must be the first child node.
    w.writeStartElement(l1("atom:entry"));
    declareAtom(w);
    if (c.document) {
        // Works on a copy, as the snapshot is shared and const. In a move from folder 10 to 20
        // both changes hold a snapshot taken after the move, with folder 20, yet the removeEntry
        // change must name folder 10, in dc:folder and in the links. So folder and name come from
        // the change.
        EmuDocument doc = *c.document;
        doc.folderId = c.folderId;
        doc.name = c.name;
        writeEntryBody(w, doc, baseUrl);
    } else {
        writeText(w, "atom:title", c.name);
        writeText(w, "dc:folder", c.folderId);
        writeText(w, "dc:document", c.itemId);
    }
    w.writeEndElement();
    w.writeEndElement();
    return out;
}

QByteArray pollTimeoutMessage()
{
    return "<error code=\"408\" description=\"No changes\"/>";
}

// Each message becomes one script call, and a closing call with an empty text and 204 follows even
// when the list is empty.
QByteArray pollAnswer(const QList<QByteArray>& messages)
{
    QByteArray out;
    for (QByteArray m : messages) {
        // A string in single quotes: the reader drops every backslash after
        // unwrapping, so escaping the quotes leaves the XML as it was.
        m.replace('\\', "");
        // Must come after the backslashes are removed; the other way round, that step would strip
        // the escapes added here and a quote in a name would end the script string.
        m.replace('\'', "\\'");
        // A raw line break inside a quoted script string is a syntax error.
        m.replace('\n', ' ');
        out += "COM_XMLFS.handleServerMessage('" + m + "', 200, 'application/xml; charset=UTF-8');";
    }
    out += "COM_XMLFS.handleServerMessage('', 204, '');";
    return out;
}

} // namespace EmulatorAnswers
