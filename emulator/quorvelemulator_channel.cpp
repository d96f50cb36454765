// The change channel: long polls that wait for changes and the delivery of
// the changes each port has not seen.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

// The save and delivery timers fire from the event loop, after the current call has returned.
// Callers may therefore call this before they make their change, as most of the setup methods do,
// and the change is still included.
void QuorvelEmulator::stateChanged()
{
    // Written a moment after the first unsaved change, not after the last:
    // a steady stream of requests never holds the save off for good.
    if (!d->saveTimer.isActive())
        d->saveTimer.start();
    // Starting a running timer restarts it, so changes in quick succession are delivered together.
    // With no poll waiting there is nothing to wake: the next poll() looks for pending changes
    // itself.
    if (!d->polls.isEmpty())
        d->deliverTimer.start();
}

// poll() reads this value when it parks a request, so polls that already wait keep the timeout
// they started with.
void QuorvelEmulator::setPollTimeout(int milliseconds)
{
    d->pollTimeout = milliseconds;
}

// Counts only entries whose connection still exists. Entries of clients that went away stay in the
// list until deliverChanges() or their own timeout removes them.
int QuorvelEmulator::waitingPolls() const
{
    return int(std::count_if(d->polls.cbegin(), d->polls.cend(), [](const Private::Poll& p) { return !p.connection.isNull(); }));
}

void QuorvelEmulator::forgetPorts()
{
    d->ports.clear();
    d->portOrder.clear();
    // The list is emptied before any answer goes out, because finish() emits requestHandled and a
    // slot may call back into this object. The timeout timers of these polls still fire, find no
    // entry with their serial and do nothing.
    const QList<Private::Poll> waiting = d->polls;
    d->polls.clear();
    for (const Private::Poll& p : waiting) {
        if (p.connection)
            finish(p.connection, restError(EmuStatus::NotFound), p.logIndex, QStringLiteral("ports"));
    }
}

void QuorvelEmulator::forgetHistory()
{
    // Must come before the log is emptied: the waiting polls get their 404 here, and finish()
    // writes that status to the log entries their indexes point at.
    forgetPorts();
    d->model.forgetChanges();
    d->witness = EmulatorWitness();
    if (d->auth)
        d->auth->forgetNonces();
    d->uploadTokens = QHash<QString, Private::UploadToken>();
    d->uploadTokenUses.clear();
    d->signOnTokens = QHash<QString, QString>();
    // The list holds the only paths used here to find the stored upload files, so they are removed
    // from disk before it is replaced.
    for (const Private::Upload& upload : qAsConst(d->uploads))
        QFile::remove(upload.file);
    d->uploads = QHash<QString, Private::Upload>();
    d->log = QList<Request>();
}

// Hands out what a port has not seen and moves its cursor, so a caller must send what it gets: a
// second call does not return it again. With the cursor at 5 and changes 6 to 8, of which 6 and 8
// concern the port, a port without favorites gets two messages and its cursor becomes 8. An
// unknown token gives an empty list.
QList<QByteArray> QuorvelEmulator::takeChanges(const QString& token, const QString& clientId)
{
    QList<QByteArray> messages;
    auto it = d->ports.find(token);
    if (it == d->ports.end())
        return messages;
    const QString base = baseUrl().toString();
    QList<qint64> handed;
    for (auto change = d->model.changesAfter(it->cursor); change != d->model.changes().cend(); ++change) {
        const EmuChange& c = *change;
        // A change counts only if it belongs to the port's user and to a drive the port listed.
        // Messages about favorites are added separately below, and their sequences are not
        // reported to the witness.
        if (c.userId == it->userId && it->driveIds.contains(c.driveId)) {
            messages.append(EmulatorAnswers::changeMessage(c, base));
            handed.append(c.sequence);
        }
        if (it->favorites)
            messages.append(EmulatorShares::channelMessages(d->model, it->userId, c, base));
    }
    // Set to the last sequence of the model, not to the last one that matched, so that changes of
    // no interest to this port are not examined again.
    it->cursor = d->model.lastSequence();
    // The answer goes out now; the client knows of them once it polls again.
    d->witness.delivered(clientId, handed);
    return messages;
}

// Answers at once when the port has unseen changes, otherwise parks the connection. A parked poll
// ends in one of three ways: deliverChanges() finds something for it, its timeout passes, or
// forgetPorts() refuses it.
void QuorvelEmulator::poll(HttpConnection* connection, const HttpRequest& request, const QString& userId, int logIndex)
{
    const QString token = pathSegments(request.path(), 3).value(0);
    const auto port = d->ports.constFind(token);
    // A port of another user gets the same 404 as one that does not exist, so the answer does not
    // tell the two apart.
    if (port == d->ports.cend() || port->userId != userId) {
        finish(connection, restError(EmuStatus::NotFound), logIndex, QStringLiteral("ports"));
        return;
    }
    const QString clientId = QString::fromUtf8(request.header("X-Client-Id"));
    // A client polls again only once it has read the last answer.
    d->witness.polledAgain(clientId, request.started);
    // Comes after polledAgain(), because this call reports a new delivery to the witness, and that
    // one has not been read yet.
    const QList<QByteArray> messages = takeChanges(token, clientId);
    if (!messages.isEmpty()) {
        finish(connection, answer(200, "text/javascript; charset=utf-8", EmulatorAnswers::pollAnswer(messages)),
               logIndex, QStringLiteral("ports"));
        return;
    }
    QPointer<HttpConnection> guard(connection);
    // Positions in the list shift as polls come and go, and one client may poll many times, so the
    // timeout finds its entry by this number alone.
    const quint64 serial = d->nextPollSerial++;
    d->polls.append(Private::Poll{ guard, token, logIndex, clientId, serial });
    // The timer is not cancelled when changes answer the poll first; it then finds no matching
    // serial. The entry is removed before finish() runs, so that no other path can answer the same
    // poll again.
    QTimer::singleShot(d->pollTimeout, this, [this, guard, logIndex, serial] {
        for (int i = 0; i < d->polls.size(); ++i) {
            if (d->polls[i].serial == serial) {
                d->polls.removeAt(i);
                if (guard)
                    finish(guard, answer(200, "text/javascript; charset=utf-8",
                                         EmulatorAnswers::pollAnswer({ EmulatorAnswers::pollTimeoutMessage() })),
                           logIndex, QStringLiteral("ports"));
                return;
            }
        }
    });
}

// Works on a copy and puts back the polls that have nothing to receive. They keep their serial, so
// their original timeout still applies. If two polls wait on one port, the first takes all the
// messages and the second goes on waiting.
void QuorvelEmulator::deliverChanges()
{
    const QList<Private::Poll> waiting = d->polls;
    d->polls.clear();
    for (const Private::Poll& p : waiting) {
        if (!p.connection)
            continue; // the client went away
        const QList<QByteArray> messages = takeChanges(p.token, p.clientId);
        if (messages.isEmpty()) {
            d->polls.append(p);
            continue;
        }
        finish(p.connection, answer(200, "text/javascript; charset=utf-8", EmulatorAnswers::pollAnswer(messages)),
               p.logIndex, QStringLiteral("ports"));
    }
}
