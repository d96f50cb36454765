#ifndef DIALOGREQUESTS_H
#define DIALOGREQUESTS_H

#include <QList>
#include <QPointer>

class QuorvelRequest;
class QuorvelUnthreaded;

// The requests a dialog sent through the client. The client never frees a
// request it has answered; the dialog releases each one once the client has
// let go of it (answered or failed), and at its end releases the ones still
// out, whose answers then reach nobody.
class DialogRequests
{
public:
    explicit DialogRequests(QuorvelUnthreaded* client);
    ~DialogRequests();
    DialogRequests(const DialogRequests&) = delete;
    DialogRequests& operator=(const DialogRequests&) = delete;

    void add(QuorvelRequest* request);
    // Releases (deferred) every request the client no longer lists.
    void releaseAnswered();
    void releaseAll();
    int outstanding() const;

private:
    QPointer<QuorvelUnthreaded> m_client;
    QList<QPointer<QuorvelRequest>> m_requests;
};

#endif // DIALOGREQUESTS_H
