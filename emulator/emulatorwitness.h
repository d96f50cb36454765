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
// version, and the changes the change channel handed it and the client read
// (it polls again only once it has read an answer). The service has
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
    // The client polled again at this moment: it has read every answer
    // handed to it before.
    void polledAgain(const QString& clientId, const EventStamp& at);

    // The client's last look before the moment that could have shown the
    // version: at the document itself, at its folder's items, or at its name.
    Look lastLookBefore(const QString& clientId, const EmuTakenVersion& version, const EventStamp& moment) const;
    // When the client had read the change channel's answer that first
    // handed it the change: its next poll. An answer on its way, or one the
    // client is still reading, tells it nothing yet -- a request it sent
    // meanwhile may arrive after the answer went out. Invalid when never.
    EventStamp readAt(const QString& clientId, qint64 sequence) const;

private:
    void remember(const QString& key, const Look& look);
    const Look* latestBefore(const QString& key, const EventStamp& moment) const;

    // "client\ndocument\n<id>", "client\nfolder\n<id>", "client\nname\n<folder>\n<name>":
    // the most recent looks, oldest first.
    QHash<QString, QList<Look>> m_looks;
    struct Delivery
    {
        EventStamp handed;  // the first answer that carried the change
        EventStamp read;    // the client's next poll after it (invalid: none yet)
    };
    QHash<QString, QMap<qint64, Delivery>> m_deliveries;  // client -> sequence
    QHash<QString, QList<qint64>> m_unread;                // client -> sequences handed, not read yet
    QHash<QString, qint64> m_forgottenUpTo;  // client -> the last sequence whose delivery was let go
};

#endif // EMULATORWITNESS_H
