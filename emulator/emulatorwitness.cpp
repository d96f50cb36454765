#include "emulatorwitness.h"

#include "emulatormodel.h"

namespace {
// A few looks per item are enough to find the last one before a request
// whose body was still arriving while the client looked again.
const int kLooksPerItem = 8;
// Past this many items the looks start again, and past this many changes
// handed to a client the oldest deliveries are let go (and read as told):
// a missing record never excuses a loss, it only fails to prove a window.
const int kMaxItems = 100000;
const int kMaxDeliveries = 20000;

QString key(const QString& clientId, const char* kind, const QString& id, const QString& name = QString())
{
    QString k = clientId + QLatin1Char('\n') + QLatin1String(kind) + QLatin1Char('\n') + id;
    if (!name.isNull())
        k += QLatin1Char('\n') + name;
    return k;
}
} // namespace

void EmulatorWitness::remember(const QString& k, const Look& look)
{
    if (m_looks.size() >= kMaxItems && !m_looks.contains(k))
        m_looks.clear();
    QList<Look>& list = m_looks[k];
    list.append(look);
    if (list.size() > kLooksPerItem)
        list.removeFirst();
}

void EmulatorWitness::listed(const QString& clientId, const QString& folderId, const QString& nameQuery,
                             const QList<EmuDocument*>& documents)
{
    const EventStamp at = EventStamp::now();
    if (nameQuery.isNull()) {
        remember(key(clientId, "folder", folderId), Look{ at, QStringLiteral("folder"), folderId, QString() });
    } else {
        QString showed;
        for (const EmuDocument* doc : documents) {
            if (doc->name == nameQuery)
                showed = doc->md5;
        }
        remember(key(clientId, "name", folderId, nameQuery), Look{ at, QStringLiteral("name"), folderId, showed });
    }
    for (const EmuDocument* doc : documents)
        remember(key(clientId, "document", doc->id), Look{ at, QStringLiteral("document"), doc->id, doc->md5 });
}

void EmulatorWitness::lookedUp(const QString& clientId, const EmuDocument& document)
{
    remember(key(clientId, "document", document.id),
             Look{ EventStamp::now(), QStringLiteral("document"), document.id, document.md5 });
}

void EmulatorWitness::delivered(const QString& clientId, const QList<qint64>& sequences)
{
    if (sequences.isEmpty())
        return;
    const EventStamp at = EventStamp::now();
    QMap<qint64, Delivery>& mine = m_deliveries[clientId];
    for (qint64 sequence : sequences) {
        if (!mine.contains(sequence)) {
            mine.insert(sequence, Delivery{ at, EventStamp() });
            m_unread[clientId].append(sequence);
        }
    }
    while (mine.size() > kMaxDeliveries) {
        m_forgottenUpTo[clientId] = qMax(m_forgottenUpTo.value(clientId), mine.firstKey());
        mine.erase(mine.begin());
    }
}

void EmulatorWitness::polledAgain(const QString& clientId, const EventStamp& at)
{
    QList<qint64>& unread = m_unread[clientId];
    QMap<qint64, Delivery>& mine = m_deliveries[clientId];
    for (int i = unread.size() - 1; i >= 0; --i) {
        const auto it = mine.find(unread.at(i));
        if (it == mine.end()) {
            unread.removeAt(i);  // let go of
        } else if (it->handed.isBefore(at)) {
            it->read = at;
            unread.removeAt(i);
        }
    }
}

const EmulatorWitness::Look* EmulatorWitness::latestBefore(const QString& k, const EventStamp& moment) const
{
    const auto it = m_looks.constFind(k);
    if (it == m_looks.constEnd())
        return nullptr;
    for (int i = it->size() - 1; i >= 0; --i) {
        if (it->at(i).at.isBefore(moment))
            return &it->at(i);
    }
    return nullptr;
}

EmulatorWitness::Look EmulatorWitness::lastLookBefore(const QString& clientId, const EmuTakenVersion& version,
                                                      const EventStamp& moment) const
{
    // The latest of the three: a later look could have shown the version,
    // so an earlier one never stands for what the client knew.
    Look best;
    const Look* candidates[] = { latestBefore(key(clientId, "document", version.documentId), moment),
                                 latestBefore(key(clientId, "folder", version.folderId), moment),
                                 latestBefore(key(clientId, "name", version.folderId, version.name), moment) };
    for (const Look* look : candidates) {
        if (look && (!best.at.isValid() || best.at.order < look->at.order))
            best = *look;
    }
    if (best.at.isValid() && best.of == QLatin1String("folder"))
        best.showed.clear();  // a folder look shows the document only when it was there then
    return best;
}

EventStamp EmulatorWitness::readAt(const QString& clientId, qint64 sequence) const
{
    // A delivery no longer on record reads as read before anything else: a
    // forgotten record must never pass for "not told".
    if (sequence <= m_forgottenUpTo.value(clientId))
        return EventStamp{ 1, 0 };
    const auto it = m_deliveries.constFind(clientId);
    return it == m_deliveries.constEnd() ? EventStamp() : it->value(sequence).read;
}
