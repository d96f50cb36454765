#include "api/download/quorveldownloadrequest.h"

#include "api/download/stagedflush.h"
#include "api/download/writerfence.h"
#include "foundation/encryption/encryption.h"
#include "foundation/utils/utility.h"
#include "foundation/utils/wholewrite.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");
// The longest file name most Linux file systems take, in bytes.
const int kNameMax = 255;

} // namespace

QuorvelDownloadRequest::QuorvelDownloadRequest(const QString& action, const QString& filePath,
                                               const QString& folderId,
                                               const QString& documentId,
                                               const QStringList& streamNames, QObject* parent)
    : QuorvelRequest(action, nullptr, parent),
      folderId_(folderId),
      documentId_(documentId)
{
    setFilePath(filePath);
    // No file name until open(): nothing may ever remove the target itself.
    file.setFileName(QString());
    stagingFile = stagingPath(filePath);
    for (const QString& name : streamNames)
        addStream(name);
    if (streams.isEmpty())
        streams.append(QStringLiteral("1"));
}

QuorvelDownloadRequest::~QuorvelDownloadRequest()
{
    abortRequest();
}

// ---- Names ---------------------------------------------------------------------

QString QuorvelDownloadRequest::stagingPath(const QString& target)
{
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = target.left(slash + 1);
    const QString name = target.mid(slash + 1);
    const int suffixBytes = kStagingSuffix.toUtf8().size();
    if (name.toUtf8().size() + suffixBytes <= kNameMax)
        return target + kStagingSuffix;
    // Too long with the suffix: a shortened stem plus a digest of the whole
    // name, so two long names that begin alike do not share a staging file.
    const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    QString stem = name;
    while (!stem.isEmpty() && stem.toUtf8().size() + 1 + digest.size() + suffixBytes > kNameMax) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.at(stem.size() - 1).isHighSurrogate())
            stem.chop(1);
    }
    return folder + stem + QLatin1Char('~') + digest + kStagingSuffix;
}

bool QuorvelDownloadRequest::isLeftoverStaging(const QString& path)
{
    return path.endsWith(kStagingSuffix) && StagingPlace::isLeftover(path);
}

namespace {

// Whether one of the path's parts between slashes is "..". Asked three
// times for every file that comes down: the parts are looked at in place.
bool hasParentPart(const QString& path)
{
    int start = 0;
    while (start <= path.size()) {
        int end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        if (end - start == 2 && path.at(start) == QLatin1Char('.') && path.at(start + 1) == QLatin1Char('.'))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool QuorvelDownloadRequest::isSafeTarget(const QString& target)
{
    if (target.isEmpty() || hasParentPart(target))
        return false;
    const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    return !name.isEmpty() && name != QLatin1String(".") && Utility::isSafePathComponent(name);
}

// ---- Streams -------------------------------------------------------------------

bool QuorvelDownloadRequest::hasMoreStreams() const
{
    return !streams.isEmpty();
}

QString QuorvelDownloadRequest::takeNextStream()
{
    currentStream = streams.isEmpty() ? QString() : streams.takeFirst();
    return currentStream;
}

void QuorvelDownloadRequest::addStream(const QString& stream)
{
    if (streams.isEmpty() && stream != QLatin1String("1"))
        streams.append(QStringLiteral("1"));
    if (streams.contains(stream))
        return;
    streams.append(stream);
    // Stream names are numbers: "10" comes after "9", not after "1".
    std::stable_sort(streams.begin(), streams.end(), [](const QString& a, const QString& b) {
        bool okA = false;
        bool okB = false;
        const qlonglong numberA = a.toLongLong(&okA);
        const qlonglong numberB = b.toLongLong(&okB);
        if (okA && okB)
            return numberA < numberB;
        if (okA != okB)
            return okA;
        return a < b;
    });
}

QString QuorvelDownloadRequest::folderId() const { return folderId_; }
QString QuorvelDownloadRequest::documentId() const { return documentId_; }
QString QuorvelDownloadRequest::currentStreamName() const { return currentStream; }
void QuorvelDownloadRequest::setExpectedMd5(const QString& md5) { expectedMd5 = md5.toLower(); }
bool QuorvelDownloadRequest::streamsKnown() const { return streamsKnown_; }
void QuorvelDownloadRequest::setStreamsKnown(bool known) { streamsKnown_ = known; }
QString QuorvelDownloadRequest::integrityError() const { return integrityError_; }
// Unencrypted, the bytes written are the bytes received: one hash serves.
QString QuorvelDownloadRequest::md5Hex() const { return encrypted ? writtenHash.hex() : receivedHash.hex(); }

void QuorvelDownloadRequest::fail(const QString& reason)
{
    if (integrityError_.isEmpty()) {
        qWarning() << "QuorvelDownloadRequest:" << reason << filePath_;
        integrityError_ = reason;
    }
}

// The error texts of a disk (or quota, or file-size limit) that takes no
// more bytes: the file's error text is made from errno when the write fails.
bool QuorvelDownloadRequest::isDiskFullText(const QString& text)
{
    for (int code : {ENOSPC, EFBIG, EDQUOT}) {
        if (text == QString::fromLocal8Bit(std::strerror(code)))
            return true;
    }
    return false;
}

void QuorvelDownloadRequest::failWrite()
{
    failWrite(file.errorString());
}

void QuorvelDownloadRequest::failWrite(const QString& reason)
{
    fail(QStringLiteral("Write failed: ") + (isDiskFullText(reason) ? diskFullText() + QStringLiteral(": ") : QString())
         + reason);
}

void QuorvelDownloadRequest::beginStream()
{
    streamStart = file.isOpen() ? file.pos() : 0;
    streamReceived = 0;
    streamFinished = false;
    receivedAtStreamStart = receivedHash;
    writtenAtStreamStart = writtenHash;
    if (decrypter)
        decrypter->resetStream();
}

bool QuorvelDownloadRequest::finishStream()
{
    if (streamFinished)
        return integrityError_.isEmpty();
    onReadyRead(true);
    streamFinished = true;
    if (reply_) {
        const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() != streamReceived)
            fail(QStringLiteral("Stream incomplete"));
    }
    return integrityError_.isEmpty();
}

// ---- The staging file ----------------------------------------------------------

bool QuorvelDownloadRequest::mayOpen() const
{
    if (!isSafeTarget(filePath_)) {
        qWarning() << "openDownloadFile: refused target->" << filePath_;
        return false;
    }
    if (QFileInfo(filePath_).isDir()) {
        qWarning() << "openDownloadFile: a folder stands at the target->" << filePath_;
        return false;
    }
    return true;
}

bool QuorvelDownloadRequest::open()
{
    if (file.isOpen())
        return true;
    if (opening_ || !mayOpen())
        return false;
    MadeStaging made(stagingFile);
    return made.make() == 0 && adopt(made);
}

void QuorvelDownloadRequest::openInBackground(std::function<void(bool opened)> then)
{
    if (file.isOpen()) {
        then(true);
        return;
    }
    if (opening_ || !mayOpen()) {
        then(false);
        return;
    }
    opening_ = true;
    auto made = std::make_shared<MadeStaging>(stagingFile);
    MadeStaging::makeInBackground(made, this, [this, made, then = std::move(then)](int error) {
        opening_ = false;
        // Aborted meanwhile: its outcome is delivered, and the file made
        // goes with `made`.
        if (aborted)
            return;
        then(error == 0 && adopt(*made));
    });
}

bool QuorvelDownloadRequest::adopt(MadeStaging& made)
{
    // Opened again by its name, which the file keeps for the request's
    // later steps (removal, rename); it must still be the file made.
    place.takeFrom(made.place());
    ::close(made.takeDescriptor());
    file.setFileName(stagingFile);
    if (!file.open(QIODevice::WriteOnly) || !place.isFile(file.handle())) {
        qDebug() << "openDownloadFile: Problem opening->" << filePath_;
        file.close();
        file.setFileName(QString());
        place.remove();
        return false;
    }
    receivedHash.reset();
    writtenHash.reset();
    beginStream();
    if (encrypted) {
        delete decrypter;
        decrypter = new Crypto(1);
        if (!decrypter->initiate_decrypt(Crypto::passphrase())) {
            removeStaging();
            return false;
        }
    }
    return true;
}

bool QuorvelDownloadRequest::writeOut(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (!WholeWrite::write(file, bytes)) {
        failWrite();
        return false;
    }
    if (encrypted)
        writtenHash.addData(bytes);
    return true;
}

void QuorvelDownloadRequest::onReadyRead(bool lastRead)
{
    if (!file.isOpen() || file.fileName().isEmpty() || !reply_ || !integrityError_.isEmpty())
        return;
    if (!encrypted) {
        readPlain();
        return;
    }
    QByteArray received = reply_->readAll();
    streamReceived += received.size();
    receivedHash.addData(received);
    QByteArray out;
    if (decrypter)
        decrypter->decrypt_data(received, out, lastRead);
    if (!decrypter || decrypter->hasFailed()) {
        fail(QStringLiteral("Decryption failed"));
        return;
    }
    writeOut(out);
}

void QuorvelDownloadRequest::readPlain()
{
    // One buffer for the whole transfer: at this size a new array per read
    // is a new mapping, and its first touch faults in every page of it.
    while (integrityError_.isEmpty()) {
        const qint64 available = reply_->bytesAvailable();
        if (available <= 0)
            return;
        const int want = int(qMin<qint64>(available, kReadChunk));
        if (readBuffer.size() < want)
            readBuffer.resize(want);
        const qint64 got = reply_->read(readBuffer.data(), want);
        if (got <= 0)
            return;
        const QByteArray received = QByteArray::fromRawData(readBuffer.constData(), int(got));
        streamReceived += got;
        receivedHash.addData(received);
        if (!writeOut(received))
            return;
    }
}

bool QuorvelDownloadRequest::close()
{
    return closeStaging(nullptr);
}

bool QuorvelDownloadRequest::closeStaging(int* flushLater)
{
    if (file.fileName().isEmpty())
        return false;
    onReadyRead(true);
    qDebug() << "Close()->" << file.fileName();
    // A full disk may only show when the buffered rest reaches it, or when
    // the flush makes the file durable.
    if (file.isOpen()) {
        if (!WholeWrite::flush(file)) {
            failWrite();
        } else if (flushLater) {
            *flushLater = ::dup(file.handle());
            if (*flushLater < 0)
                failWrite(QString::fromLocal8Bit(std::strerror(errno)));
        } else if (fsync(file.handle()) != 0) {
            failWrite(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    file.close();
    return true;
}

void QuorvelDownloadRequest::removeStaging()
{
    file.close();
    // Only the file this request made: where it is now, or else by its
    // exact name.
    if (!stagingFile.isEmpty() && file.fileName() == stagingFile) {
        if (place.isHeld())
            place.remove();
        else
            QFile::remove(stagingFile);
    }
    file.setFileName(QString());
}

bool QuorvelDownloadRequest::rewindToStreamStart()
{
    streams.prepend(currentStream);
    currentStream.clear();
    receivedHash = receivedAtStreamStart;
    writtenHash = writtenAtStreamStart;
    streamReceived = 0;
    if (decrypter)
        decrypter->resetStream();
    if (!file.isOpen())
        return true;
    // What the interrupted stream wrote goes; the stream comes again whole.
    if (!WholeWrite::flush(file) || !file.resize(streamStart) || !file.seek(streamStart)) {
        failWrite();
        return false;
    }
    return true;
}

void QuorvelDownloadRequest::setBeforeReplace(std::function<bool(const QString& target)> hook)
{
    beforeReplace_ = std::move(hook);
}

bool QuorvelDownloadRequest::commit(bool* renameFailed)
{
    if (!streamFinished && reply_)
        finishStream();
    close();
    return checkStaged() && replaceTarget(renameFailed);
}

bool QuorvelDownloadRequest::dropStaged(const QString& reason)
{
    fail(reason);
    file.setFileName(stagingFile);
    removeStaging();
    return false;
}

bool QuorvelDownloadRequest::checkStaged()
{
    if (integrityError_.isEmpty() && !expectedMd5.isEmpty() && receivedHash.hex() != expectedMd5)
        fail(otherVersionText());
    if (!integrityError_.isEmpty()) {
        file.setFileName(stagingFile);
        removeStaging();
        return false;
    }
    if (!isSafeTarget(filePath_) || QFileInfo(stagingFile).absolutePath() != QFileInfo(filePath_).absolutePath())
        return dropStaged(QStringLiteral("Target refused"));
    return true;
}

namespace {

// The file at a path, not followed through a link, as far as a write shows
// on it: which file it is, its size and its time of change.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    struct timespec modified = {};

    bool sameFile(const FileState& other) const { return device == other.device && inode == other.inode; }
    bool sameVersion(const FileState& other) const
    {
        return sameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// False when there is no file of that name.
bool fileState(const QString& path, FileState* state)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *state = FileState{ info.st_dev, info.st_ino, info.st_mode, info.st_size, info.st_mtim };
    return true;
}

// Moves from onto to unless a file of that name is there (then EEXIST).
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: the narrower check by hand.
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(source.constData(), target.constData());
}

// Swaps the two names in one step (EINVAL where the file system cannot).
int exchangeNames(const QString& one, const QString& other)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD, QFile::encodeName(other).constData(),
                       RENAME_EXCHANGE);
}

enum class Replaced { Done, WrittenMeanwhile, HeldForWriting, Failed };

// Puts the staging file in place of the target, which is to be the file
// judged (as it was then).
Replaced replaceJudgedFile(const QString& staging, const QString& target, const FileState& judged)
{
    // The two files swap names in one step, and the one that held the name
    // is looked at afterwards: a write between the check and the swap shows
    // on it, and it takes its name back to be judged again. Only the file
    // the check judged is ever removed, and only while no program can write
    // to it: one that holds it open for writing would write on into the
    // removed file. Anything but a file or a link (a folder in the way) is
    // never swapped: the rename fails on it.
    const bool swappable = S_ISREG(judged.mode) || S_ISLNK(judged.mode);
    if (!swappable || exchangeNames(staging, target) != 0) {
        if (swappable && errno != EINVAL && errno != ENOSYS)
            return Replaced::Failed;
        // A file system without the swap: one rename replaces the old file
        // (never removed before the new one is in place).
        return ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) == 0
                   ? Replaced::Done
                   : Replaced::Failed;
    }
    const WriterFence fence(staging);
    FileState displaced;
    if (fileState(staging, &displaced) && displaced.sameVersion(judged)
        && fence.covers(displaced.device, displaced.inode)) {
        ::unlink(QFile::encodeName(staging).constData());
        return Replaced::Done;
    }
    if (exchangeNames(staging, target) == 0)
        return fence.state() == WriterFence::State::HeldForWriting ? Replaced::HeldForWriting
                                                                   : Replaced::WrittenMeanwhile;
    // Cannot happen short of another program renaming in this folder at the
    // same moment. The file written meanwhile must not stay under the
    // staging name, which the next download of the file writes over: it
    // goes beside the target under a free name, as a new file of the folder.
    const int reason = errno;
    for (int n = 1; n <= 100; ++n) {
        const QString kept = target + (n == 1 ? QStringLiteral(".kept") : QStringLiteral(".kept-%1").arg(n));
        if (renameNoReplace(staging, kept) == 0) {
            qWarning() << "handleDownloadResponse: a file written during the replace is kept as" << kept << ":"
                       << strerror(reason);
            return Replaced::Done;
        }
    }
    qWarning() << "handleDownloadResponse: a file written during the replace is left as" << staging;
    return Replaced::Done;
}

} // namespace

namespace {

std::function<void(const QString&)>& afterPlaceHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

void QuorvelDownloadRequest::setAfterPlaceForTests(std::function<void(const QString& target)> hook)
{
    afterPlaceHook() = std::move(hook);
}

bool QuorvelDownloadRequest::replaceTarget(bool* renameFailed)
{
    *renameFailed = false;
    // The check before the rename may move a changed file aside; a file
    // another program writes under the name right after that is a new
    // version nobody has judged, and the rename must not replace it: it is
    // judged in turn (and kept aside as well when it is not the snapshot's).
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The disk moved the folder meanwhile, the staging file with it:
        // the download goes where the folder now is at the next run, and
        // its staging file goes now, wherever it went.
        if (!place.isBeside(filePath_))
            return dropStaged(folderMovedText());
        FileState before, after;
        const bool existedBefore = fileState(filePath_, &before);
        if (beforeReplace_ && !beforeReplace_(filePath_))
            return dropStaged(QStringLiteral("Target kept"));
        // The rename keeps the file: its state now is the state it is put
        // in place with.
        FileState staged;
        const bool stagedKnown = fileState(stagingFile, &staged);
        const bool existsAfter = fileState(filePath_, &after);
        int result = 0;
        if (!existsAfter) {
            place.prepareForTarget(-1);
            result = renameNoReplace(stagingFile, filePath_);
            if (result != 0 && errno == EEXIST)
                continue;
        } else if (!existedBefore || !before.sameFile(after)) {
            continue; // another file than the one the check saw
        } else {
            // Judged as it was before the check: a write since then, even
            // one the check did not see, sends it round again. The new
            // version keeps the permissions the user gave the old one.
            place.prepareForTarget(S_ISREG(before.mode) ? int(before.mode & 07777) : -1);
            const Replaced replaced = replaceJudgedFile(stagingFile, filePath_, before);
            if (replaced == Replaced::WrittenMeanwhile)
                continue;
            if (replaced == Replaced::HeldForWriting) {
                // A program may still write to the file: it stays as it is,
                // and the download comes again with the folder's retry.
                return dropStaged(QStringLiteral("Target open for writing"));
            }
            result = replaced == Replaced::Done ? 0 : -1;
        }
        if (result != 0) {
            qWarning() << "handleDownloadResponse: Failed renamed tmp file:" << strerror(errno);
            *renameFailed = true;
            file.setFileName(stagingFile);
            removeStaging();
            return true;
        }
        qDebug() << "handleDownloadResponse: Successfully renamed tmp file";
        place.release();
        file.setFileName(QString());
        if (stagedKnown)
            emit placed(qint64(staged.size),
                        qint64(staged.modified.tv_sec) * 1000 + staged.modified.tv_nsec / 1000000);
        if (afterPlaceHook())
            afterPlaceHook()(filePath_);
        return true;
    }
    // The name never came to rest: the file there stays, and the download
    // comes again with the next look at the folder.
    return dropStaged(QStringLiteral("Target kept"));
}

void QuorvelDownloadRequest::sendDownloadSuccess()
{
    bool renameFailed = false;
    if (!commit(&renameFailed)) {
        emit failed(false, false, false, integrityError_);
        return;
    }
    emit success(md5Hex(), renameFailed);
}

void QuorvelDownloadRequest::commitInBackground()
{
    if (!streamFinished && reply_)
        finishStream();
    int flushFd = -1;
    closeStaging(&flushFd);
    if (flushFd < 0)
        fail(QStringLiteral("Write failed: the staging file is not open"));
    if (!checkStaged()) {
        if (flushFd >= 0)
            ::close(flushFd);
        emit failed(false, false, false, integrityError_);
        deleteLater();
        return;
    }
    emit flushing();
    // Aborted or deleted while the flush runs: the abort removed the
    // staging file, and nothing below runs for a deleted request.
    StagedFlush::flush(flushFd, this, [this](int error) {
        if (aborted)
            return;
        bool renameFailed = false;
        if (error != 0) {
            failWrite(QString::fromLocal8Bit(std::strerror(error)));
            file.setFileName(stagingFile);
            removeStaging();
            emit failed(false, false, false, integrityError_);
        } else if (!replaceTarget(&renameFailed)) {
            emit failed(false, false, false, integrityError_);
        } else {
            emit success(md5Hex(), renameFailed);
        }
        deleteLater();
    });
}

// ---- Pause, resume, abort ------------------------------------------------------

void QuorvelDownloadRequest::deleteDevice()
{
}

void QuorvelDownloadRequest::abortRequest()
{
    if (aborted)
        return;
    aborted = true;
    abortReply(true);
    // Only the staging file is ours to remove; the target, which may hold
    // an older version of the document, stays as it is.
    if (file.fileName() == stagingFile)
        removeStaging();
    file.close();
    file.setFileName(QString());
}

void QuorvelDownloadRequest::pauseRequest()
{
    if (paused || aborted)
        return;
    paused = true;
    abortReply(true);
    if (!currentStream.isEmpty())
        rewindToStreamStart();
    currentStream.clear();
}

void QuorvelDownloadRequest::resumeRequest()
{
    if (!paused || aborted)
        return;
    QMutexLocker locker(&mutex);
    paused = false;
}
