#ifndef GUARDEDXML_H
#define GUARDEDXML_H

#include <QByteArray>
#include <QString>

class QDomDocument;

// Every XML text that comes from outside the process (the service's
// answers, the change channel, documents other devices put in the Devices
// folder, the version document, settings files an older version left) is
// parsed here and nowhere else. QDomDocument recurses once per level while
// it builds, walks and frees its tree, so a text nested a few ten thousand
// levels deep overflows the stack; and a text it reads only in part still
// gives a document. So each text passes one streaming read: it is refused
// when it is larger than its kind ever is, holds more elements than that, is
// nested deeper than any real one, declares a document type (the only way to
// entities and their bombs), or is not well formed to its very end. The tree
// is built by that same read, an element only once it is within the bounds,
// without recursion, and is thrown away whole when the text is refused
// later on: a caller gets the whole tree or none.
namespace GuardedXml {

enum class Kind {
    Answer,          // a service answer about one thing: a sign-in, a drive, an upload, an error
    Listing,         // one page of a folder's documents, or a folder with its subfolders
    ChannelMessage,  // what one poll of the change channel brings
    DeviceDocument,  // a device's folder set, read from the Devices folder
    UpdateOffer,     // the document that lists the client's releases
    LegacySettings,  // a settings file of an older version, snapshot included
};

struct Bounds
{
    qint64 bytes;     // in bytes of the text as received (characters for a QString)
    qint64 elements;
    int depth;        // levels of elements, the document element being 1
};

// The most a real text of that kind holds.
Bounds boundsOf(Kind kind);

// Why the text is refused, or a null string when it may be parsed.
QString check(const QByteArray& text, Kind kind);
QString check(const QString& text, Kind kind);

// The check, then the parse (without namespace processing: every reader
// here names elements by their prefixed names). False, with the document
// left empty and the reason in `why`, when the text is refused.
bool parse(const QByteArray& text, Kind kind, QDomDocument* document, QString* why = nullptr);
bool parse(const QString& text, Kind kind, QDomDocument* document, QString* why = nullptr);

} // namespace GuardedXml

#endif // GUARDEDXML_H
