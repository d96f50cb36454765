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

QString scan(QXmlStreamReader& reader, qint64 size, const Bounds& bounds)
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
        case QXmlStreamReader::StartElement:
            if (++depth > bounds.depth)
                return QStringLiteral("nested deeper than %1 levels").arg(bounds.depth);
            if (++elements > bounds.elements)
                return QStringLiteral("more than %1 elements").arg(bounds.elements);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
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
bool parseText(const Text& text, Kind kind, QDomDocument* document, QString* why)
{
    *document = QDomDocument();
    QString refusal = check(text, kind);
    if (refusal.isNull()) {
        QString error;
        int line = 0;
        int column = 0;
        if (document->setContent(text, false, &error, &line, &column))
            return true;
        // The streaming read took it; the tree builder did not.
        refusal = QStringLiteral("not well formed: %1 (line %2, column %3)").arg(error).arg(line).arg(column);
        *document = QDomDocument();
    }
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
    QXmlStreamReader reader(text);
    return scan(reader, text.size(), boundsOf(kind));
}

QString check(const QString& text, Kind kind)
{
    QXmlStreamReader reader(text);
    return scan(reader, text.size(), boundsOf(kind));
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
