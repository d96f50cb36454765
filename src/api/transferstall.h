#ifndef TRANSFERSTALL_H
#define TRANSFERSTALL_H

#include <QString>

#include <functional>

class QNetworkReply;
class QObject;

// How long a request on the wire may go without a byte moving either way
// before it is given up: one rule for the sync downloads, the update
// package, every request of an upload (token, segments, plain posts, the
// checks and renames around them) and the API client's other requests, so
// that a service that stops sending, or never answers what it was sent,
// ends each of them the same way instead of holding it for ever.
//
// The clock starts when the request is sent and starts again with every
// byte sent (its body going out) or received (its answer coming in): a
// slow transfer that moves is never given up, only one that stands still.
namespace TransferStall {

// The limit a run starts with: a minute without a byte either way.
constexpr int kDefaultTimeoutMs = 60000;

// Milliseconds, kDefaultTimeoutMs unless set.
int timeout();
void setTimeout(int milliseconds);

// After this long without a byte a request is named as waiting for the
// service's answer (a quarter of the limit: 15 s by default).
int waitingNoticeAfter();

// Arms the rule on a reply: after waitingNoticeAfter() without a byte,
// waiting(true) runs (while `context` lives), and waiting(false) when a
// byte moves again or the reply ends after that; after timeout() the reply
// is marked as given up, the log names `what`, and the reply is aborted,
// which ends it with QNetworkReply::OperationCanceledError.
void watch(QNetworkReply* reply, const QString& what, QObject* context = nullptr,
           std::function<void(bool waiting)> waiting = {});

// Whether the rule gave this reply up (rather than a lost connection or
// an abort of the client's own).
bool isGivenUp(const QNetworkReply* reply);

// The failure text a request given up this way carries.
QString givenUpText();

} // namespace TransferStall

#endif // TRANSFERSTALL_H
