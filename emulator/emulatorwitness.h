#ifndef EMULATORWITNESS_H
#define EMULATORWITNESS_H

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "eventstamp.h"

struct EmuDocument;
struct EmuTakenVersion;

// What each client (by its "X-Client-Id") was shown, and when: the item
// queries of folders and the answers that carry a document's current
// version, and the changes the change channel handed it. The service has
// no conditional upload or removal, so a client's change may take a version
// another device stored a moment after the client last looked; these
// records let a test tell such a version from one the client had seen or
// been told of. Kept in memory only, for a bounded number of items.
class EmulatorWitness
{
public:
    struct Look
    {
        EventStamp at;     // invalid: no look before the moment asked about
        QString of;        // "document", "folder" or "name"
        QString itemId;    // the document, or the folder (for "folder" and "name")
        QString showed;    // the MD5 the look showed for the document, empty when none
    };

    // An item query of a folder: the documents it answered. A query for one
    // title (nameQuery) shows that name only, not the whole folder.
    void listed(const QString& clientId, const QString& folderId, const QString& nameQuery,
                const QList<EmuDocument*>& documents);
    // An answer that carried this document's current version.
    void lookedUp(const QString& clientId, const EmuDocument& document);
    // A change channel answer handed these changes to the client.
    void delivered(const QString& clientId, const QList<qint64>& sequences);

    // The client's last look before the moment that could have shown the
    // version: at the document itself, at its folder's items, or at its name.
    Look lastLookBefore(const QString& clientId, const EmuTakenVersion& version, const EventStamp& moment) const;
    // When the change channel first handed the change to the client; an
    // invalid stamp when it never did.
    EventStamp deliveredAt(const QString& clientId, qint64 sequence) const;

private:
    void remember(const QString& key, const Look& look);
    const Look* latestBefore(const QString& key, const EventStamp& moment) const;

    // "client\ndocument\n<id>", "client\nfolder\n<id>", "client\nname\n<folder>\n<name>":
    // the most recent looks, oldest first.
    QHash<QString, QList<Look>> m_looks;
    QHash<QString, QMap<qint64, EventStamp>> m_deliveries;  // client -> sequence -> first delivery
    QHash<QString, qint64> m_forgottenUpTo;  // client -> the last sequence whose delivery was let go
};

#endif // EMULATORWITNESS_H
