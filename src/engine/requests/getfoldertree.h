#ifndef GETFOLDERTREE_H
#define GETFOLDERTREE_H

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class CloudFolder;
class QuorvelRequest;
class QuorvelUnthreaded;

// Fetches a drive's whole folder tree into CloudFolderCache, following the
// folders that the service flags as links: one getFolderXML at a time, the
// root first, then each link folder found, parents before their descendants.
// Ends with exactly one of its two signals.
class GetFolderTree : public QObject
{
    Q_OBJECT

public:
    // Most folders that one tree fetches; a service whose links lead to ever
    // new links stops there with a failure.
    static const int defaultFetchLimit = 1000;

    GetFolderTree(const QString& sysname, const QString& folderId, QObject* parent = nullptr);
    ~GetFolderTree() override;

    void execute(QuorvelUnthreaded* client);
    void setFetchLimit(int limit) { fetchLimit = limit; }
    int fetchCount() const { return fetched.size(); }

signals:
    // The tree and every linked subtree below it are in the folder cache.
    void folderTree(GetFolderTree* tree);
    void foldersXMLFailed(bool internetConnectionLost);

private slots:
    void onFoldersXML(CloudFolder* folder);
    void onFoldersXMLFailed(bool internetConnectionLost);

private:
    void collectLinkFolders(CloudFolder* folder);
    void fetch(const QString& folderId);
    void watchForDrop();
    // Whether the client has handled the request this tree waits for: the
    // client's answer signals name no request, and the one in flight is
    // still in its list until its answer is being handled.
    bool ownRequestAnswered() const;
    void releaseRequest();
    void end();

    QString rootFolderId;
    QString sysname;
    QString currentFolderId;
    QuorvelUnthreaded* client = nullptr;
    // Ids of link folders still to be fetched, first in first out.
    QStringList pending;
    QSet<QString> fetched;
    QPointer<QuorvelRequest> request;
    bool ended = false;
    int fetchLimit = defaultFetchLimit;
};

#endif // GETFOLDERTREE_H
