/*
 * Sets up what a transfer test needs and turns signal-driven transfers into calls that return when
 * the transfer has ended. start() must succeed before any helper that uses the managers. An upload
 * or download then creates a request, watch() ties its signals to an Outcome, and spinUntil runs
 * the event loop until that Outcome is marked finished. The same loop lets the emulator answer, so
 * a helper that blocked the thread would stall both sides. Byte, MD5 and file helpers supply the
 * content and the checks, and FileSizeLimit makes local writes fail.
 */
#ifndef TRANSFERFIXTURE_H
#define TRANSFERFIXTURE_H

// A signed-in emulator session with both transfer managers pointed at it,
// and helpers that run one upload or download to its end.

#include "../apioperations/emulatorsession.h"
#include "spinuntil.h"

#include "foundation/encryption/encryption.h"
#include "api/download/downloadmanager.h"
#include "api/download/quorveldownloadrequest.h"
#include "api/upload/quorveluploadrequest.h"
#include "api/upload/uploadmanager.h"
#include "cloud/cloudfileinfo.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <csignal>
#include <sys/resource.h>

inline QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Fills whole 32-bit words first, then the tail byte by byte. For 2001 bytes that is 500 words and
// one single byte at index 2000; for 0 bytes neither step writes anything. The size is cast to
// int, so it must stay below 2 GiB.
inline QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(bytes.data());
    QRandomGenerator::global()->fillRange(words, bytes.size() / 4);
    for (int i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}


// While it lives, no file of this process may grow beyond the limit:
// writes fail with EFBIG, as on a full disk (SIGXFSZ is ignored meanwhile).
// Needs no mount and no privilege, so it runs wherever the tests run.
class FileSizeLimit
{
public:
    // Lowers the soft limit and leaves the hard one as it was, so the destructor can raise it
    // again without privilege.
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Ignored before the limit drops, because the default action of SIGXFSZ ends the process
        // instead of letting the write return EFBIG.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(bytes);
        // A test should check isActive() before it expects writes to fail.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor's order: the limit goes back while the signal is still
        // ignored.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_active; }

private:
    struct rlimit m_previous;
    void (*m_previousHandler)(int);
    bool m_active = false;
};

// What became of one transfer.
struct Outcome
{
    // The wait in upload() and download() ends on this flag, whether the transfer succeeded or
    // not.
    bool finished = false;       // success/uploadComplete or failed arrived
    bool ok = false;
    bool internetConnectionLost = false;
    bool driveWriteLocked = false;
    bool authenticationFailure = false;
    QString errorCode;
    QString md5;                 // download: the MD5 reported with success
    bool renameFailed = false;
    std::unique_ptr<CloudFileInfo> info;  // upload: the stored document
};

class TransferFixture
{
public:
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir local;
    // Both managers come from getInstance() and are not owned here; they are null until start()
    // has set them.
    UploadManager* uploads = nullptr;
    DownloadManager* downloads = nullptr;

    bool start()
    {
        if (!local.isValid() || !session.start())
            return false;
        EmulatorSession::forgetEverything();
        client = session.newClient();
        if (!session.signIn(*client))
            return false;
        uploads = UploadManager::getInstance();
        downloads = DownloadManager::getInstance();
        // The casts give both pointers the one base type that the braced list needs to be deduced.
        for (NetworkManager* manager : { static_cast<NetworkManager*>(uploads),
                                         static_cast<NetworkManager*>(downloads) }) {
            manager->setHost(session.emu.baseUrl().toString());
            manager->setUserAgent(QStringLiteral("tst_transfers"));
            manager->setCredentials(session.user, session.digest());
            manager->setSpeedLimit(0, true, false);
        }
        return true;
    }

    QString user() const { return session.user; }
    QString rootId() const { return session.emu.rootFolderId(session.user); }

    // Replaces an existing file of that name. A failed open or a short write gives a null string;
    // the file is closed on return, so its bytes can be read through the path.
    QString writeLocal(const QString& name, const QByteArray& bytes)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // An empty result can mean an empty file or one that could not be opened; found tells them
    // apart.
    static QByteArray readLocal(const QString& path, bool* found = nullptr)
    {
        QFile file(path);
        const bool ok = file.open(QIODevice::ReadOnly);
        if (found)
            *found = ok;
        return ok ? file.readAll() : QByteArray();
    }

    // Connects to a request's outcome.
    static void watch(QuorvelRequest* request, Outcome* outcome)
    {
        // The lambdas keep the bare Outcome pointer for as long as the request lives, so the
        // Outcome must outlive the request's signals. This one also takes ownership of the
        // delivered info.
        QObject::connect(request, &QuorvelRequest::uploadComplete, [outcome](CloudFileInfo* info) {
            outcome->finished = true;
            outcome->ok = true;
            outcome->info.reset(info);
        });
        QObject::connect(request, qOverload<QString, bool>(&QuorvelRequest::success),
                         [outcome](const QString& md5, bool renameFailed) {
                             outcome->finished = true;
                             // The success signal can still report a failed rename. That counts as
                             // finished but not ok, and errorCode stays empty.
                             outcome->ok = !renameFailed;
                             outcome->md5 = md5;
                             outcome->renameFailed = renameFailed;
                         });
        QObject::connect(request, &QuorvelRequest::failed,
                         [outcome](bool lost, bool locked, bool auth, const QString& code) {
                             outcome->finished = true;
                             outcome->ok = false;
                             outcome->internetConnectionLost = lost;
                             outcome->driveWriteLocked = locked;
                             outcome->authenticationFailure = auth;
                             outcome->errorCode = code;
                         });
    }

    // Starts an upload of a local file into the root folder.
    QPointer<QuorvelRequest> startUpload(const QString& path, const QString& name, bool encrypted,
                                         Outcome* outcome, CloudFileInfo* info = nullptr)
    {
        if (!info)
            info = new CloudFileInfo;
        // Overwrites the flag in an info the caller passed, so the encrypted argument decides.
        info->setEncrypted(encrypted);
        QPointer<QuorvelRequest> request = uploads->createNewRequest(path, name, rootId(), info);
        if (request)
            watch(request, outcome);
        return request;
    }

    // True means the upload ended within 120 seconds, not that it succeeded; callers check
    // outcome->ok as well. A request that was not created gives false at once.
    bool upload(const QString& path, const QString& name, bool encrypted, Outcome* outcome,
                CloudFileInfo* info = nullptr)
    {
        QPointer<QuorvelRequest> request = startUpload(path, name, encrypted, outcome, info);
        return request && spinUntil([outcome]() { return outcome->finished; }, 120000);
    }

    // The document's listing, as the sync engine would hand it over.
    CloudFileInfo* listed(const QString& cloudName, const QString& localName, bool encrypted,
                          int streams = 1) const
    {
        // The id and MD5 are looked up under the cloud name, while the info carries the local one.
        // For an encrypted a.bin the tests pass a.bin.cse as cloudName. The caller owns the
        // returned info.
        const QString path = QStringLiteral("vmos://") + cloudName;
        auto* info = new CloudFileInfo;
        info->setId(session.emu.documentId(session.user, path));
        info->setFolderId(rootId());
        info->setName(localName);
        info->setMd5(session.emu.fileMd5(session.user, path));
        info->setEncrypted(encrypted);
        info->setNrStreams(streams);
        return info;
    }

    // The info must not be null, as its folder and document ids are read here. The tests keep it
    // alive until the download has ended.
    QPointer<QuorvelRequest> startDownload(const QString& target, CloudFileInfo* info, Outcome* outcome)
    {
        QPointer<QuorvelRequest> request = downloads->createNewRequest(target, info->folderId(), info->id(), info);
        if (request)
            watch(request, outcome);
        return request;
    }

    bool download(const QString& target, CloudFileInfo* info, Outcome* outcome)
    {
        QPointer<QuorvelRequest> request = startDownload(target, info, outcome);
        return request && spinUntil([outcome]() { return outcome->finished; }, 120000);
    }

    // No staging file of any download is left in the local folder.
    bool noStagingLeft() const
    {
        // Without QDir::Hidden, entryList would leave out names that start with a dot. Subfolders
        // are not searched.
        const QStringList left = QDir(local.path()).entryList({ QStringLiteral("*.parts_downloading_qvs") },
                                                              QDir::Files | QDir::Hidden);
        if (!left.isEmpty())
            qWarning() << "staging files left:" << left;
        return left.isEmpty();
    }
};

#endif // TRANSFERFIXTURE_H
