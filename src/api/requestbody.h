#ifndef REQUESTBODY_H
#define REQUESTBODY_H

class QIODevice;
class QNetworkReply;

// The lifetime of a request body (an upload's device). The network access
// manager reads a body until its reply is destroyed, not only until the
// reply finished: a read it queued before an abort, or before the answer
// came, still arrives afterwards and reads the device. A body deleted while
// such a reply lives was read after it was freed. So a body is kept for
// every reply that carried it (a segment sent again after a pause carries
// its device on a second reply while the first one may still be on its way
// to deletion) and is deleted only once its owner retired it and the last
// of those replies is gone.
namespace RequestBody {

// `reply` carries `body`: the body lives at least as long as the reply.
void keepFor(QIODevice* body, QNetworkReply* reply);
// The owner is done with `body`: it is deleted as soon as no reply that
// carried it lives (at once, deferred, when none does).
void retire(QIODevice* body);

} // namespace RequestBody

#endif // REQUESTBODY_H
