#include "api/quorvelrequest.h"

#include "foundation/encryption/encryption.h"
#include "api/requestbody.h"
#include "api/throttleddevice.h"
#include "api/transferstall.h"
#include "foundation/utils/constants.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QNetworkReply>

namespace {

// The API base URL a request is assumed to go to; only shown in its log line.
QString defaultHost()
{
    return QStringLiteral("https://") + QV_API_HOST + QV_API_PATH;
}

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");
const QString kEncryptedSuffix = QStringLiteral(".cse");

const QHash<QString, int>& actionCodes()
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("login"), 1},
        {QStringLiteral("POPMESSAGE"), 2},
        {QStringLiteral("getFolderXML"), 3},
        {QStringLiteral("queryFolder"), 4},
        {QStringLiteral("getFolderListing"), 5},
        {QStringLiteral("newFolder"), 6},
        {QStringLiteral("moveFolder"), 7},
        {QStringLiteral("moveFile"), 8},
        {QStringLiteral("upload"), 9},
        {QStringLiteral("uploadAdvanced"), 10},
        {QStringLiteral("uploadToFavorite"), 11},
        {QStringLiteral("createDocument"), 12},
        {QStringLiteral("getDriveInfo"), 13},
        {QStringLiteral("GET"), 14},
        {QStringLiteral("modifyFolder"), 15},
        {QStringLiteral("renameDocument"), 16},
        {QStringLiteral("download"), 17},
        {QStringLiteral("deleteFolder"), 18},
        {QStringLiteral("deleteDocument"), 19},
        {QStringLiteral("getStreams"), 20},
        {QStringLiteral("getAppendStreams"), 21},
        {QStringLiteral("createPorts"), 22},
        {QStringLiteral("sendPortURI"), 23},
        {QStringLiteral("downloadupdate"), 24},
        {QStringLiteral("getFavorites"), 25},
        {QStringLiteral("getFavItem"), 26},
        {QStringLiteral("updateFavoritePassword"), 27},
        {QStringLiteral("getConfigXml"), 28},
        {QStringLiteral("getAllConfigXml"), 29},
        {QStringLiteral("getFolderDeviceList"), 30},
        {QStringLiteral("saveDocument"), 31},
        {QStringLiteral("fetchLifeStream"), 32},
        {QStringLiteral("createAccount"), 33},
        {QStringLiteral("verifyUsername"), 34},
        {QStringLiteral("followWebshare"), 35},
        {QStringLiteral("unFollowWebshare"), 36},
        {QStringLiteral("createWebshare"), 37},
        {QStringLiteral("webshareList"), 38},
        {QStringLiteral("listDrives"), 39},
        {QStringLiteral("checkDeviceName"), 40},
        {QStringLiteral("checkDeviceTaken"), 41},
        {QStringLiteral("webshareInvite"), 42},
        {QStringLiteral("queryUserDB"), 43},
        {QStringLiteral("getAvatar"), 44},
        {QStringLiteral("deleteLifeStream"), 45},
    };
    return codes;
}

// Whatever a reply aborted in silence still says belongs to nobody. It is
// freed only after anything its abort queued naming it: a reply freed first
// (a flush of deferred deletions runs ahead of queued calls) left such a
// call reading freed memory.
void freeAbortedReply(QNetworkReply* reply)
{
    reply->blockSignals(true);
    QMetaObject::invokeMethod(reply, &QObject::deleteLater, Qt::QueuedConnection);
}

} // namespace

QuorvelRequest::QuorvelRequest(const QString& actionName, QNetworkReply* reply, QObject* parent)
    : QObject(parent),
      reply_(reply),
      actionName_(actionName),
      host_(defaultHost()),
      hash(new QCryptographicHash(QCryptographicHash::Md5))
{
    setRequestType(actionName);
    // The change channel is polled without pause; its requests would flood
    // the log.
    if (requestType_ != 23)
        qDebug() << "QuorvelRequest: " << actionName << " : Host->" << host_;
}

QuorvelRequest::~QuorvelRequest()
{
    // Not the body's owner: a request freed while its reply still sends
    // (its holder gone) left Qt's network thread reading a freed body. The
    // body goes once every reply that carried it is gone.
    RequestBody::retire(throttledDevice_);
    delete decrypter;
    delete hash;
}

int QuorvelRequest::actionCode(const QString& actionName)
{
    return actionCodes().value(actionName, 0);
}

void QuorvelRequest::setRequestType(const QString& actionName)
{
    requestType_ = actionCode(actionName);
}

int QuorvelRequest::requestType() const { return requestType_; }
QString QuorvelRequest::actionName() const { return actionName_; }
QString QuorvelRequest::tag() const { return tag_; }
void QuorvelRequest::setTag(const QString& tag) { tag_ = tag; }
QString QuorvelRequest::filePath() const { return filePath_; }

void QuorvelRequest::setFilePath(const QString& path)
{
    filePath_ = path;
    file.setFileName(path);
}

QNetworkReply* QuorvelRequest::reply() const { return reply_; }
void QuorvelRequest::setReply(QNetworkReply* reply) { reply_ = reply; }
void QuorvelRequest::clearReply() { reply_ = nullptr; }
bool QuorvelRequest::hasReply(QNetworkReply* reply) const { return reply_ == reply; }
bool QuorvelRequest::isRunning() const { return reply_ && reply_->isRunning(); }
ThrottledDevice* QuorvelRequest::throttledDevice() const { return throttledDevice_; }
void QuorvelRequest::setThrottledDevice(ThrottledDevice* device) { throttledDevice_ = device; }
bool QuorvelRequest::isFavorite() const { return favorite; }
void QuorvelRequest::setFavorite(bool value) { favorite = value; }
SnapshotEntry* QuorvelRequest::snapshotEntry() const { return snapshotEntry_; }
void QuorvelRequest::setSnapshotEntry(SnapshotEntry* entry) { snapshotEntry_ = entry; }
bool QuorvelRequest::isEncrypted() const { return encrypted; }
void QuorvelRequest::setEncrypted(bool value) { encrypted = value; }
QString QuorvelRequest::checksum() const { return checksum_; }
void QuorvelRequest::setChecksum(const QString& value) { checksum_ = value; }
bool QuorvelRequest::isAborted() const { return aborted; }
QString QuorvelRequest::host() const { return host_; }

QString QuorvelRequest::md5Hex() const
{
    return QString::fromLatin1(hash->result().toHex());
}

void QuorvelRequest::abortReply(bool silence)
{
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    if (!reply)
        return;
    if (silence) {
        // The listeners are cut, not the reply's signals: the abort itself
        // reaches Qt's network thread as a signal of the reply, and a reply
        // whose signals were blocked kept its connection busy for good (six
        // such, and every later request to the service waited for ever).
        QObject::disconnect(reply, nullptr, this, nullptr);
        QObject::disconnect(reply, &QNetworkReply::errorOccurred, nullptr, nullptr);
        // Nor does its access manager report the end: that report is queued
        // with the reply's address, and arrived after the reply was freed.
        QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
        if (reply->manager())
            QObject::disconnect(reply, nullptr, reply->manager(), nullptr);
    }
    reply->abort();
    if (silence)
        freeAbortedReply(reply);
}

void QuorvelRequest::deleteDevice()
{
    RequestBody::retire(throttledDevice_);
    throttledDevice_ = nullptr;
}

void QuorvelRequest::abortRequest()
{
    if (aborted)
        return;
    aborted = true;
    if (reply_) {
        reply_->abort();
        // Whatever the reply still says after the abort belongs to nobody.
        // Freed at once, before the request: holders that watch for a reply
        // dropped unanswered tell it by the reply going while its request
        // is still there.
        reply_->blockSignals(true);
        reply_->deleteLater();
        if (requestType_ == 9 && throttledDevice_)
            throttledDevice_->abort();
    }
    reply_ = nullptr;
}

void QuorvelRequest::watchAnswer(QNetworkReply* reply)
{
    if (!reply)
        return;
    // A new reply has waited for nothing yet (one before it may have).
    emit waitingForAnswer(false);
    TransferStall::watch(reply, actionName_ + QStringLiteral(" ") + reply->url().path(), this,
                         [this](bool waiting) { emit waitingForAnswer(waiting); });
}

void QuorvelRequest::pauseRequest()
{
    qDebug() << "QuorvelRequest::pauseRequest()->Call abortRequest()";
    abortRequest();
}

void QuorvelRequest::resumeRequest()
{
    qDebug() << "QuorvelRequest::resumeRequest()";
}

bool QuorvelRequest::open()
{
    return false;
}

bool QuorvelRequest::close()
{
    return false;
}

void QuorvelRequest::onReadyRead(bool lastRead)
{
    Q_UNUSED(lastRead);
}

void QuorvelRequest::onReadyRead()
{
    onReadyRead(false);
}

void QuorvelRequest::sendSuccess(const QString& text)
{
    emit success(text, false);
}

void QuorvelRequest::emitSuccess()
{
    emit success();
}

void QuorvelRequest::sendFailed(bool internetConnectionLost, bool driveWriteLocked,
                                bool authenticationFailure, const QString& errorCode)
{
    emit failed(internetConnectionLost, driveWriteLocked, authenticationFailure, errorCode);
}

void QuorvelRequest::sendDownloadFailed(bool internetConnectionLost, bool driveWriteLocked,
                                        bool authenticationFailure, const QString& errorCode)
{
    file.close();
    if (!file.fileName().isEmpty())
        QFile::remove(file.fileName());
    file.setFileName(QString());
    emit failed(internetConnectionLost, driveWriteLocked, authenticationFailure, errorCode);
}

void QuorvelRequest::sendDownloadSuccess()
{
    close();
    QString suffix = kStagingSuffix;
    const QString current = file.fileName();
    if (current.contains(kEncryptedSuffix))
        suffix = kEncryptedSuffix + kStagingSuffix;
    QString target = current;
    target.remove(suffix);

    bool failure = false;
    if (current.isEmpty() || target.isEmpty() || target == current) {
        // Nothing to rename (no staging name): never delete the file that was
        // written, and say that it did not get its final name.
        failure = true;
    } else if (file.rename(target)) {
        qDebug() << "handleDownloadResponse: Successfully renamed tmp file";
    } else if (QFile::remove(target)) {
        if (file.rename(target)) {
            qDebug() << "handleDownloadResponse: Successfully renamed tmp file after remove";
        } else {
            qWarning() << "handleDownloadResponse: Failed renamed tmp file";
            failure = true;
        }
    } else {
        qWarning() << "handleDownloadResponse: Failed remove old file";
        failure = true;
    }
    file.setFileName(QString());
    emit success(md5Hex(), failure);
}
