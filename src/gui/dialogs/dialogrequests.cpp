#include "gui/dialogs/dialogrequests.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"

DialogRequests::DialogRequests(QuorvelUnthreaded* client) : m_client(client) {}

DialogRequests::~DialogRequests()
{
    releaseAll();
}

void DialogRequests::add(QuorvelRequest* request)
{
    if (request)
        m_requests.append(request);
}

void DialogRequests::releaseAnswered()
{
    for (int i = m_requests.size() - 1; i >= 0; --i) {
        QuorvelRequest* request = m_requests.at(i);
        if (!request) {
            m_requests.removeAt(i);
            continue;
        }
        // Still listed: its answer has not been delivered yet.
        if (m_client && m_client->getRequests().contains(request))
            continue;
        request->deleteLater();
        m_requests.removeAt(i);
    }
}

void DialogRequests::releaseAll()
{
    // Not aborted: an abort is reported by the client as a failure to every
    // listener of that answer. A released request leaves the client's list,
    // so its late answer is dropped by the client.
    for (const QPointer<QuorvelRequest>& request : qAsConst(m_requests)) {
        if (request)
            request->deleteLater();
    }
    m_requests.clear();
}

int DialogRequests::outstanding() const
{
    int count = 0;
    for (const QPointer<QuorvelRequest>& request : m_requests)
        count += request ? 1 : 0;
    return count;
}
