// Faults to inject and the log of the requests served.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

// Queues faults for coming requests and gives access to the log of served ones. The methods that
// queue a fault append a Fault record to d->faults, through addFault unless they set a field it
// has no parameter for, and a count of zero or less queues nothing. Records keep the order of the
// calls until clearFaults empties the list. The log methods read or empty d->log, with matches
// deciding which entries requestCount counts.
void QuorvelEmulator::addFault(FaultKind kind, const QString& match, int count, int status, const QString& errorCode,
                               const QByteArray& body, int delay)
{
    if (count > 0)
        d->faults.append(Fault{ kind, match, count, status, errorCode, body, delay, {}, false });
}

void QuorvelEmulator::failNext(const QString& match, int count, int status, const QString& errorCode,
                               const QByteArray& body)
{
    addFault(FaultKind::Fail, match, count, status, errorCode, body, 0);
}

void QuorvelEmulator::failAfterNext(const QString& match, int count, int status)
{
    addFault(FaultKind::FailAfter, match, count, status, QString(), QByteArray(), 0);
}

void QuorvelEmulator::failNextSparing(const QString& sparedClient, const QString& match, int count, int status)
{
    // addFault has no parameter for the spared client, so the record is built here. Its fields are
    // filled by position: a member added to Fault ahead of sparedClient would shift the values.
    if (count > 0)
        d->faults.append(Fault{ FaultKind::Fail, match, count, status, QString(), QByteArray(), 0, {}, false,
                                sparedClient });
}

void QuorvelEmulator::cutNext(const QString& match, int count)
{
    addFault(FaultKind::Cut, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::dropNext(const QString& match, int count)
{
    addFault(FaultKind::Drop, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::delayNext(const QString& match, int count, int milliseconds)
{
    addFault(FaultKind::Delay, match, count, 0, QString(), QByteArray(), milliseconds);
}

void QuorvelEmulator::betweenNext(const QString& match, int count, int milliseconds,
                                  std::function<bool(const QByteArray&, const QByteArray&)> which,
                                  std::function<void()> meanwhile)
{
    // This method bypasses addFault, so it has to repeat the check on the count.
    if (count <= 0)
        return;
    Fault fault{ FaultKind::Between, match, count, 0, QString(), QByteArray(), milliseconds, {}, false };
    fault.which = std::move(which);
    fault.meanwhile = std::move(meanwhile);
    d->faults.append(fault);
}

void QuorvelEmulator::answerLateNext(const QString& match, int count, int milliseconds)
{
    addFault(FaultKind::Late, match, count, 0, QString(), QByteArray(), milliseconds);
}

void QuorvelEmulator::paceNext(const QString& match, int count, int milliseconds)
{
    addFault(FaultKind::Pace, match, count, 0, QString(), QByteArray(), milliseconds);
}

void QuorvelEmulator::corruptNext(const QString& match, int count)
{
    addFault(FaultKind::Corrupt, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::withholdNext(const QString& match, int count)
{
    addFault(FaultKind::Withhold, match, count, 0, QString(), QByteArray(), 0);
}

void QuorvelEmulator::spoilNext(const QString& match, int count,
                                std::function<QByteArray(const QByteArray&)> rewrite, bool halfLength)
{
    if (count <= 0)
        return;
    d->faults.append(Fault{ FaultKind::Spoil, match, count, 0, QString(), QByteArray(), 0, std::move(rewrite), halfLength });
}

void QuorvelEmulator::clearFaults()
{
    d->faults.clear();
}

void QuorvelEmulator::setChangeLogLimit(int changes)
{
    d->model.setChangeLimit(changes);
}

void QuorvelEmulator::setIdleTimeout(int milliseconds)
{
    // Kept in d as well, because either listener may still be null, and then the stored value is
    // all that holds the setting.
    d->idleTimeout = milliseconds;
    for (HttpListener* listener : { d->api, d->web }) {
        if (listener)
            listener->setIdleTimeout(milliseconds);
    }
}

QString QuorvelEmulator::putFileStreams(const QString& userName, const QString& path,
                                        const QList<QByteArray>& streams)
{
    QByteArray all;
    QList<qint64> ends;
    for (const QByteArray& stream : streams) {
        all += stream;
        // Each entry is the offset just past its stream: streams of 3 and 5 bytes give 3 and 8,
        // and an empty stream repeats the offset before it.
        ends.append(all.size());
    }
    const QString id = putFile(userName, path, all);
    // An empty id ends here before setStreams is tried.
    if (id.isEmpty() || !d->model.setStreams(id, ends))
        return QString();
    stateChanged();
    return id;
}

QList<QuorvelEmulator::Request> QuorvelEmulator::requests() const
{
    return d->log;
}

int QuorvelEmulator::requestCount(const QString& match) const
{
    return int(std::count_if(d->log.cbegin(), d->log.cend(), [&](const Request& r) {
        // Entries without a user name are not counted, even when their path or operation matches.
        return !r.userName.isEmpty() && matches(match, r.operation, r.path);
    }));
}

int QuorvelEmulator::acceptedConnections() const
{
    return d->api ? d->api->acceptedConnections() : 0;
}

void QuorvelEmulator::clearRequests()
{
    d->log.clear();
}

void QuorvelEmulator::setRecordRequests(bool record)
{
    d->recordRequests = record;
    // Turning recording off also empties the log, so requestCount falls to 0 at once.
    if (!record)
        d->log.clear();
}

bool QuorvelEmulator::matches(const QString& match, const QString& operation, const QByteArray& path) const
{
    // A leading slash makes the pattern a plain byte prefix: "/v1/doc" matches "/v1/documents/12"
    // too. Otherwise the operation name must be equal, including case.
    if (match.startsWith(QLatin1Char('/')))
        return path.startsWith(match.toUtf8());
    return match == operation;
}
