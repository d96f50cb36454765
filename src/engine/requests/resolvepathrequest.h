#ifndef RESOLVEPATHREQUEST_H
#define RESOLVEPATHREQUEST_H

#include <QObject>
#include <QString>
#include <QStringList>

class CloudDrive;
class CloudPath;
class GetFolderTree;
class QuorvelUnthreaded;

// Turns a cloud path ("vmos://Documents/Music") into the cached folder that
// bears it: fetches the drive's folder tree when its root is not cached, then
// walks the path one level at a time through CloudFolderCache.
//
// Ends with exactly one signal. pathResolved carries the request's own
// CloudPath: status 1 with the deepest folder when every level exists, 0 when
// a level is missing (the folder is the deepest one found), 2 when a segment
// is ".acl" and 3 when the drive refuses a segment's name; those last two
// stop the walk. The receiver deletes the request (deleteLater), which frees
// the CloudPath.
class ResolvePathRequest : public QObject
{
    Q_OBJECT

public:
    explicit ResolvePathRequest(const QString& cloudPath);
    ~ResolvePathRequest() override;

    void execute(QuorvelUnthreaded* client);
    CloudPath* result() const { return cloudPath; }

    // How many lookups exist right now; lets the tests of their holders show
    // that each one is freed once its answer is taken.
    static int liveCount();

signals:
    void pathResolved(CloudPath* result);
    void pathResolveFailed(bool internetConnectionLost, bool driveNotFound);

private slots:
    void onFolderTree(GetFolderTree* req);
    void onFoldersXMLFailed(bool internetConnectionLost);

private:
    void resolveSegments();

    CloudPath* cloudPath = nullptr;
    CloudDrive* drive = nullptr;
    QString path;
    QString current;
    QStringList segments;
    int index = 0;
    QuorvelUnthreaded* client = nullptr;
    GetFolderTree* tree = nullptr;
    QString sysname;
    QString rootFolderId;
};

#endif // RESOLVEPATHREQUEST_H
