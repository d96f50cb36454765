#ifndef EMULATORANSWERS_H
#define EMULATORANSWERS_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QDateTime;

class EmulatorModel;
struct EmuAccount;
struct EmuChange;
struct EmuDocument;
struct EmuDrive;
struct EmuFolder;

// The service's answer documents. The client reads them without namespace
// processing, so the prefixes (SOAP-ENV, vlm, fs, atom, dc, os) are part of
// the format; the namespace names only keep the documents well formed.
class QXmlStreamWriter;

namespace EmulatorAnswers {

// <SOAP-ENV:Envelope ...><SOAP-ENV:Body>inner</SOAP-ENV:Body></SOAP-ENV:Envelope>
QByteArray soapEnvelope(const QByteArray& inner);
// A SOAP fault with exactly one "error" element carrying number, code and description.
QByteArray soapFault(int number, int code, const QString& description);
// An error page whose title begins with the status number.
QByteArray errorPage(int status);

QByteArray loginResponse(const EmulatorModel& model, const EmuAccount& account);
QByteArray driveElement(const EmulatorModel& model, const EmuDrive& drive);
QByteArray driveInfoResponse(const EmulatorModel& model, const EmuDrive& drive);
QByteArray listDrivesResponse(const EmulatorModel& model, const QString& userId);
QByteArray newFolderResponse(const QString& newFolderId);
QByteArray emptyResponse(const QString& action);

// An fs:folder element. depth 0 lists no child folders, 1 the direct ones,
// -1 the whole subtree.
QByteArray folderListing(const EmulatorModel& model, const QString& folderId, int depth);
// The listing of a folder found by path: the drive's root and each folder
// on the way (ids from the root down), every one showing only the next,
// and the last showing its direct children.
QByteArray folderChainListing(const EmulatorModel& model, const QStringList& chainIds);
QByteArray getFolderXmlResponse(const EmulatorModel& model, const QString& folderId);

// The Atom entry of a document, as its own document (upload answer).
QByteArray documentEntry(const EmuDocument& doc, const QString& baseUrl);
// Opens an Atom feed element with the namespaces every feed declares. The
// caller adds its own attributes, then the counts, then the entries.
void openFeed(QXmlStreamWriter& w);
// A feed's three counts, after its title if it has one.
void writeFeedCounts(QXmlStreamWriter& w, int total, int startIndex, int itemsPerPage);
// The Atom feed of a queryFolder answer.
QByteArray documentFeed(const QString& folderId, const QList<EmuDocument*>& page, int total, int startIndex,
                        int itemsPerPage, const QString& baseUrl);
// The stream listing of a document (getStreams).
QByteArray streamFeed(const EmuDocument& doc, const QString& baseUrl);
// The streams appended after the first (getAppendStreams): one entry per
// stream, newest first, as the service lists them.
QByteArray appendStreamFeed(const EmuDocument& doc, const QString& baseUrl);

// The change channel: the createPorts answer, one change as the channel
// reports it ("updateFolderTree" or "updateFolderEntry"), the message that
// ends a poll without changes ("error"), and the script text of a poll
// answer, one handleServerMessage call per message.
QByteArray createPortsResponse(const QString& portUri);
QByteArray changeMessage(const EmuChange& change, const QString& baseUrl);
QByteArray pollTimeoutMessage();
QByteArray pollAnswer(const QList<QByteArray>& messages);

QString downloadUrl(const EmuDocument& doc, const QString& baseUrl);
QString atomTime(const QDateTime& t);

} // namespace EmulatorAnswers

#endif // EMULATORANSWERS_H
