#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace GuardedXml {

namespace {

constexpr qint64 MiB = 1024 * 1024;

// No answer of the service nests anywhere near this deep: an Atom entry sits
// three levels down, a folder tree as deep as the folders it lists.
constexpr int kServiceDepth = 256;

struct KindBounds
{
    Kind kind;
    Bounds bounds;
};

// A page holds at most 1000 documents (~20 elements and 2 KiB each); a folder
// listing holds one element per subfolder. A legacy settings file nests its
// snapshot as deep as the folders on the disk: a path of at most 4096 bytes
// has at most 2048 levels.
const KindBounds kKinds[] = {
    { Kind::Answer,         { 16 * MiB,   200000,  kServiceDepth } },
    { Kind::Listing,        { 64 * MiB,   500000,  kServiceDepth } },
    { Kind::ChannelMessage, { 16 * MiB,   200000,  kServiceDepth } },
    { Kind::DeviceDocument, { 4 * MiB,    50000,   kServiceDepth } },
    { Kind::UpdateOffer,    { 1 * MiB,    10000,   kServiceDepth } },
    { Kind::LegacySettings, { 1024 * MiB, 50000000, 2100 } },
};

// White space as the tree parser judges it (any Unicode space), looked at in
// place: a listing has some twenty runs of text per document.
bool onlySpaces(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Builds the tree as the streaming read goes, one element at a time, so
// that a text is tokenised once: the refusals are the same as a read that
// keeps no tree, and a text refused half way leaves nothing behind (the
// caller empties the document). The tree is the one QDomDocument's own
// parser makes: white-space-only text between elements is dropped, CDATA,
// comments, processing instructions and the XML declaration are kept.
class TreeBuilder
{
public:
    explicit TreeBuilder(QDomDocument* document) : m_document(document)
    {
        if (m_document) {
            // An empty QDomDocument has no body until it makes its first node.
            m_document->createComment(QString());
            m_parent = *m_document;
        }
    }

    // The declaration in the form the tree parser gives it back.
    void declaration(const QXmlStreamReader& reader)
    {
        if (!m_document || reader.documentVersion().isEmpty())
            return;
        QString data = QStringLiteral("version='%1'").arg(reader.documentVersion());
        if (!reader.documentEncoding().isEmpty())
            data += QStringLiteral(" encoding='%1'").arg(reader.documentEncoding());
        if (reader.isStandaloneDocument())
            data += QStringLiteral(" standalone='yes'");
        m_parent.appendChild(m_document->createProcessingInstruction(QStringLiteral("xml"), data));
    }

    void startElement(const QXmlStreamReader& reader)
    {
        if (!m_document)
            return;
        flushText();
        QDomElement element = m_document->createElement(reader.qualifiedName().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        m_parent.appendChild(element);
        m_parent = element;
    }

    void endElement()
    {
        if (!m_document)
            return;
        flushText();
        m_parent = m_parent.parentNode();
    }

    void characters(const QXmlStreamReader& reader)
    {
        if (!m_document)
            return;
        if (reader.isCDATA()) {
            flushText();
            m_parent.appendChild(m_document->createCDATASection(reader.text().toString()));
        } else {
            // The reader may give one run of text in several pieces (around
            // a character reference): white space is judged on the whole run.
            m_text += reader.text();
        }
    }

    void other(const QXmlStreamReader& reader)
    {
        if (!m_document)
            return;
        flushText();
        if (reader.tokenType() == QXmlStreamReader::Comment)
            m_parent.appendChild(m_document->createComment(reader.text().toString()));
        else if (reader.tokenType() == QXmlStreamReader::ProcessingInstruction)
            m_parent.appendChild(m_document->createProcessingInstruction(
                reader.processingInstructionTarget().toString(), reader.processingInstructionData().toString()));
    }

private:
    void flushText()
    {
        if (m_text.isEmpty())
            return;
        if (!onlySpaces(m_text) && m_parent.isElement())
            m_parent.appendChild(m_document->createTextNode(m_text));
        m_text.clear();
    }

    QDomDocument* m_document;
    QDomNode m_parent;
    QString m_text;
};

QString scan(QXmlStreamReader& reader, qint64 size, const Bounds& bounds, TreeBuilder& builder)
{
    if (size == 0)
        return QStringLiteral("empty");
    if (size > bounds.bytes)
        return QStringLiteral("larger than %1 bytes").arg(bounds.bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return QStringLiteral("declares a document type");
        case QXmlStreamReader::StartDocument:
            builder.declaration(reader);
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > bounds.depth)
                return QStringLiteral("nested deeper than %1 levels").arg(bounds.depth);
            if (++elements > bounds.elements)
                return QStringLiteral("more than %1 elements").arg(bounds.elements);
            builder.startElement(reader);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            builder.endElement();
            break;
        case QXmlStreamReader::Characters:
            builder.characters(reader);
            break;
        case QXmlStreamReader::EntityReference:
            // Only a declared entity is reported so, and a declaration needs
            // the document type refused above.
            return QStringLiteral("not well formed: refers to the entity %1").arg(reader.name().toString());
        default:
            builder.other(reader);
            break;
        }
    }
    if (reader.hasError())
        return QStringLiteral("not well formed: %1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    if (elements == 0)
        return QStringLiteral("holds no element");
    return QString();
}

template <typename Text>
QString checkText(const Text& text, Kind kind, QDomDocument* document)
{
    QXmlStreamReader reader(text);
    TreeBuilder builder(document);
    return scan(reader, text.size(), boundsOf(kind), builder);
}

template <typename Text>
bool parseText(const Text& text, Kind kind, QDomDocument* document, QString* why)
{
    *document = QDomDocument();
    const QString refusal = checkText(text, kind, document);
    if (refusal.isNull())
        return true;
    *document = QDomDocument();
    if (why)
        *why = refusal;
    return false;
}

} // namespace

Bounds boundsOf(Kind kind)
{
    for (const KindBounds& entry : kKinds) {
        if (entry.kind == kind)
            return entry.bounds;
    }
    return kKinds[0].bounds;
}

QString check(const QByteArray& text, Kind kind)
{
    return checkText(text, kind, nullptr);
}

QString check(const QString& text, Kind kind)
{
    return checkText(text, kind, nullptr);
}

bool parse(const QByteArray& text, Kind kind, QDomDocument* document, QString* why)
{
    return parseText(text, kind, document, why);
}

bool parse(const QString& text, Kind kind, QDomDocument* document, QString* why)
{
    return parseText(text, kind, document, why);
}

} // namespace GuardedXml
