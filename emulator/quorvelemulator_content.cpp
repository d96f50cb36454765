// Accounts, folders, files, shares and drives as tests and the demo set them
// up and read them back.
#include "quorvelemulator_parts.h"

using namespace EmulatorParts;

namespace {
// Joins a stored change with what the witness knows of the client that made it. The MD5 is empty
// when the change carries no document.
QuorvelEmulator::Change publicChange(const EmuChange& c, const EmulatorWitness& witness)
{
    QuorvelEmulator::Change out{ c.sequence, c.action, c.folderId, c.itemId, c.name, c.clientId,
                                 c.document ? c.document->md5 : QString(), c.takenMd5s, {}, c.request };
    // Each taken version gets two facts about the client: its last look, bounded by the arrival of
    // the change's request, and when it read the news of the change that stored the version, found
    // by storedSequence.
    for (const EmuTakenVersion& t : c.taken) {
        const EmulatorWitness::Look look = witness.lastLookBefore(c.clientId, t, c.request);
        EventStamp told = witness.readAt(c.clientId, t.storedSequence);
        if (!told.isBefore(c.request))
            told = EventStamp();  // read only after the request had arrived
        out.taken.append(QuorvelEmulator::Change::Taken{ t.md5, t.documentId, t.stored, t.storedBy, t.storedSequence,
                                                         look.at, look.of, look.itemId, look.showed, told });
    }
    return out;
}
} // namespace

// The model is given the digest hash of name and password, not the password itself; handle() later
// passes that secret to the digest check. Returns an empty string if the model creates no account.
QString QuorvelEmulator::addAccount(const QString& userName, const QString& password, const QString& firstName,
                                    const QString& lastName, qint64 quotaPerDrive)
{
    stateChanged();
    EmuAccount* a = d->model.addAccount(userName, digestHa1(userName, password).toLatin1(), firstName, lastName,
                                        userName + QStringLiteral("@quorvel.example"), quotaPerDrive);
    return a ? a->userId : QString();
}

QString QuorvelEmulator::userId(const QString& userName) const
{
    EmuAccount* a = d->model.accountByName(userName);
    return a ? a->userId : QString();
}

// An unknown user leads to a lookup with an empty user id; if no drive comes back, the result is
// an empty string rather than an error.
QString QuorvelEmulator::driveId(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? drive->id : QString();
}

QString QuorvelEmulator::rootFolderId(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? drive->rootFolderId : QString();
}

QString QuorvelEmulator::resolveFolder(const QString& userName, const QString& path, QString* driveIdOut,
                                       QStringList* segments) const
{
    const int scheme = path.indexOf(QStringLiteral("://"));
    // Covers a missing separator (-1) as well as an empty drive name (0). The outputs stay
    // untouched in both cases.
    if (scheme <= 0)
        return QString();
    EmuDrive* drive = d->model.driveBySysname(userId(userName), path.left(scheme));
    if (!drive)
        return QString();
    if (driveIdOut)
        *driveIdOut = drive->id;
    const QStringList parts = path.mid(scheme + 3).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments)
        *segments = parts;
    EmuFolder* f = d->model.folderAtPath(drive->id, parts);
    return f ? f->id : QString();
}

// Creates each missing folder along the path and returns the id of the last one. If a step fails,
// the folders made before it remain.
QString QuorvelEmulator::makeFolder(const QString& userName, const QString& path)
{
    stateChanged();
    QString drive;
    QStringList parts;
    // The returned id is ignored on purpose: the folder usually does not exist yet, and only the
    // drive and the segments are needed. For a path without a known drive, the drive id stays
    // empty and the lookup below ends the call.
    resolveFolder(userName, path, &drive, &parts);
    EmuDrive* dr = d->model.drive(drive);
    if (!dr)
        return QString();
    QString current = dr->rootFolderId;
    for (const QString& name : parts) {
        QString next;
        const EmuStatus s = d->model.createFolder(current, name, QString::fromLatin1(kSeedClientId), &next);
        // A folder that exists already is as good as a new one. The loop relies on createFolder()
        // filling in the id in both cases, since the next level is created under it.
        if (s != EmuStatus::Ok && s != EmuStatus::Exists)
            return QString();
        current = next;
    }
    return current;
}

// Stores a file under the seed client id and creates missing parent folders first. Those folders
// remain even if storing the file then fails.
QString QuorvelEmulator::putFile(const QString& userName, const QString& path, const QByteArray& content,
                                 const QDateTime& clientModified)
{
    stateChanged();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // Refuses a path without a slash and one that ends in a slash, which has no file name.
    if (slash < 0 || slash + 1 >= path.size())
        return QString();
    const QString parent = makeFolder(userName, path.left(slash + 1));
    if (parent.isEmpty())
        return QString();
    QDateTime clock;
    if (clientModified.isValid()) {
        // Keeps the digits of date and time and only relabels them as UTC, without converting:
        // 14:30 in a zone two hours ahead becomes 14:30 UTC. An invalid time leaves the clock
        // invalid.
        clock = QDateTime(clientModified.date(), clientModified.time(), Qt::UTC);
    }
    QString id;
    const EmuStatus s = d->model.putDocument(parent, path.mid(slash + 1), content, QString(), clock, clock, true,
                                             QString::fromLatin1(kSeedClientId), &id);
    return s == EmuStatus::Ok ? id : QString();
}

// A rename is a move into the folder the item is already in, so moveItem() does the work and its
// rules apply.
bool QuorvelEmulator::renameItem(const QString& userName, const QString& path, const QString& newName)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && moveItem(userName, path, path.left(slash + 1), newName);
}

// Moves a folder or a file, whichever the path names. The new parent must exist already; unlike
// putFile(), this creates no folders.
bool QuorvelEmulator::moveItem(const QString& userName, const QString& path, const QString& newParentPath,
                               const QString& newName)
{
    stateChanged();
    const QString seed = QString::fromLatin1(kSeedClientId);
    const QString parent = folderId(userName, newParentPath);
    if (parent.isEmpty())
        return false;
    // The folder is looked up first, so if a folder and a file share the path, the folder is
    // moved. The call then returns the folder's result and does not fall back to the file.
    const QString folder = folderId(userName, path);
    if (!folder.isEmpty())
        return d->model.moveFolder(folder, parent, newName, seed) == EmuStatus::Ok;
    const QString document = documentId(userName, path);
    return !document.isEmpty() && d->model.moveDocument(document, parent, newName, seed) == EmuStatus::Ok;
}

// Uses the same order as moveItem(): a folder wins over a file of the same path. Returns false if
// the path names neither, or if the model refuses.
bool QuorvelEmulator::removeItem(const QString& userName, const QString& path)
{
    stateChanged();
    const QString seed = QString::fromLatin1(kSeedClientId);
    const QString folder = folderId(userName, path);
    if (!folder.isEmpty())
        return d->model.deleteFolder(folder, seed) == EmuStatus::Ok;
    const QString document = documentId(userName, path);
    return !document.isEmpty() && d->model.deleteDocument(document, seed) == EmuStatus::Ok;
}

// Creates one folder whose name skips the model's name check. The name is passed whole and not
// split at slashes, which is why parent and name are separate arguments. The parent is only looked
// up, not created.
QString QuorvelEmulator::makeFolderNamed(const QString& userName, const QString& parentPath,
                                         const QString& name)
{
    stateChanged();
    const QString parent = resolveFolder(userName, parentPath, nullptr, nullptr);
    QString id;
    // The check is a switch on the whole model, so it must be turned on again before this method
    // returns. Nothing between the two calls may return early, or later requests would go
    // unchecked.
    d->model.setNameCheck(false);
    const EmuStatus s = d->model.createFolder(parent, name, QString::fromLatin1(kSeedClientId), &id);
    d->model.setNameCheck(true);
    return s == EmuStatus::Ok ? id : QString();
}

// The file counterpart of makeFolderNamed(), with the same switch around a single model call. It
// passes no client times.
QString QuorvelEmulator::putFileNamed(const QString& userName, const QString& parentPath,
                                      const QString& name, const QByteArray& content)
{
    stateChanged();
    const QString parent = resolveFolder(userName, parentPath, nullptr, nullptr);
    QString id;
    d->model.setNameCheck(false);
    const EmuStatus s = d->model.putDocument(parent, name, content, QString(), QDateTime(), QDateTime(),
                                             true, QString::fromLatin1(kSeedClientId), &id);
    d->model.setNameCheck(true);
    return s == EmuStatus::Ok ? id : QString();
}

// Sets the flag directly on the folder object held by the model. Returns false if the path does
// not lead to a folder.
bool QuorvelEmulator::setLinkFolder(const QString& userName, const QString& path, bool link)
{
    EmuFolder* folder = d->model.folder(resolveFolder(userName, path, nullptr, nullptr));
    if (!folder)
        return false;
    folder->link = link;
    return true;
}

QString QuorvelEmulator::folderId(const QString& userName, const QString& path) const
{
    return resolveFolder(userName, path, nullptr, nullptr);
}

// Finds the parent folder first and then the name after the last slash within it. The parent keeps
// its slash for the same reason as in putFile().
QString QuorvelEmulator::documentId(const QString& userName, const QString& path) const
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    const QString parent = resolveFolder(userName, path.left(slash + 1), nullptr, nullptr);
    EmuDocument* doc = parent.isEmpty() ? nullptr : d->model.documentByName(parent, path.mid(slash + 1));
    return doc ? doc->id : QString();
}

QByteArray QuorvelEmulator::fileContent(const QString& userName, const QString& path, bool* found) const
{
    return d->model.content(documentId(userName, path), found);
}

QString QuorvelEmulator::fileMd5(const QString& userName, const QString& path) const
{
    EmuDocument* doc = d->model.document(documentId(userName, path));
    return doc ? doc->md5 : QString();
}

// Looks for a document first and a folder second, the reverse of moveItem() and removeItem(). This
// matters only if both exist under one path.
QString QuorvelEmulator::lastClientId(const QString& userName, const QString& path) const
{
    if (EmuDocument* doc = d->model.document(documentId(userName, path)))
        return doc->clientId;
    if (EmuFolder* f = d->model.folder(folderId(userName, path)))
        return f->clientId;
    return QString();
}

// Lists everything below a folder, with paths relative to it and a slash after folder names. A
// folder "a" holding "b.txt" gives "a/" and "a/b.txt". The starting folder itself is not listed,
// and a path that does not resolve gives the same empty list as an empty folder.
QStringList QuorvelEmulator::tree(const QString& userName, const QString& path) const
{
    QStringList result;
    // Declared as std::function because the lambda calls itself by name, which a variable declared
    // with auto could not do in its own initializer.
    std::function<void(const QString&, const QString&)> walk = [&](const QString& id, const QString& prefix) {
        const QList<EmuFolder*> folders = d->model.childFolders(id);
        for (const EmuFolder* f : folders) {
            result.append(prefix + f->name + QLatin1Char('/'));
            walk(f->id, prefix + f->name + QLatin1Char('/'));
        }
        const QList<EmuDocument*> docs = d->model.documentsIn(id);
        for (const EmuDocument* doc : docs)
            result.append(prefix + doc->name);
    };
    const QString start = folderId(userName, path);
    if (!start.isEmpty())
        walk(start, QString());
    // Makes the result independent of the order in which the model returns folders and documents,
    // so two trees can be compared directly.
    result.sort();
    return result;
}

QList<QuorvelEmulator::Change> QuorvelEmulator::changes(const QString& userName) const
{
    QList<Change> result;
    const QString id = userId(userName);
    for (const EmuChange& c : d->model.changes()) {
        if (c.userId == id)
            result.append(publicChange(c, d->witness));
    }
    return result;
}

// Covers the changes of all users, unlike changes(). The given sequence itself is left out: with
// 7, the result starts at the first change above 7, so a caller can pass the last sequence it has
// seen.
QList<QuorvelEmulator::Change> QuorvelEmulator::changesSince(qint64 sequence) const
{
    QList<Change> result;
    for (const EmuChange& c : d->model.changes()) {
        if (c.sequence > sequence)
            result.append(publicChange(c, d->witness));
    }
    return result;
}

QString QuorvelEmulator::createWebShare(const QString& owner, const QString& path, const QString& name,
                                       const QString& access, const QString& password)
{
    stateChanged();
    EmuWebShare share;
    share.ownerId = userId(owner);
    share.name = name;
    share.access = access;
    share.password = password;
    share.visibility = QStringLiteral("private");
    const QString folder = folderId(owner, path);
    const QString document = documentId(owner, path);
    // Must stay ahead of the lines below: once it has passed, an empty folder id means that a
    // document id was found, and that document is then dereferenced.
    if (share.ownerId.isEmpty() || (folder.isEmpty() && document.isEmpty()))
        return QString();
    // A shared file records its parent folder as well as its own id; a shared folder leaves the
    // document id empty. That is how the two kinds of share differ. If both exist under the path,
    // the folder is shared.
    share.folderId = folder.isEmpty() ? d->model.document(document)->folderId : folder;
    share.documentId = folder.isEmpty() ? document : QString();
    return d->model.addWebShare(share)->id;
}

// Passes the share's own password along, so the favorite is added as by a user who knows it.
// Returns an empty string for an unknown share or user.
QString QuorvelEmulator::followWebShare(const QString& userName, const QString& webShareId)
{
    stateChanged();
    const EmuWebShare* share = d->model.webShare(webShareId);
    const QString uid = userId(userName);
    if (!share || uid.isEmpty())
        return QString();
    return d->model.addFavorite(uid, share->id, share->password)->id;
}

bool QuorvelEmulator::dropFollow(const QString& userName, const QString& favoriteId)
{
    // removeFavorite() is given only the id, so this is where the favorite is checked to belong to
    // the user.
    if (!d->model.favoriteOf(userId(userName), favoriteId))
        return false;
    stateChanged();
    d->model.removeFavorite(favoriteId);
    return true;
}

// Only the owner of the share can invite. All checks come before stateChanged(), so a refused
// invitation schedules neither a save nor a delivery.
bool QuorvelEmulator::inviteToWebShare(const QString& owner, const QString& webShareId,
                                       const QString& userName, const QString& message)
{
    const EmuWebShare* share = d->model.webShare(webShareId);
    const QString uid = userId(userName);
    if (!share || uid.isEmpty() || share->ownerId != userId(owner))
        return false;
    stateChanged();
    d->model.addInvite(EmuInvite{ uid, share->id, message, QDateTime::currentDateTimeUtc() });
    return true;
}

int QuorvelEmulator::invitationCount(const QString& userName) const
{
    return d->model.invitesFor(userId(userName)).size();
}

void QuorvelEmulator::setAlertText(const QByteArray& text)
{
    d->alertText = text;
}

void QuorvelEmulator::setVersionDocument(const QByteArray& document)
{
    d->versionDocument = document;
}

// Built on the secure address because handle() answers 404 over plain HTTP for everything but the
// alive check.
QUrl QuorvelEmulator::versionDocumentUrl() const
{
    return secureWebSiteUrl().resolved(QUrl(QStringLiteral("sync/versions.xml")));
}

// Keeps the bytes under the file name and returns the address to fetch them from. The path
// replaces that of the base address and begins with the prefix that the route table maps to
// updatePackage.
QUrl QuorvelEmulator::setUpdatePackage(const QString& fileName, const QByteArray& bytes)
{
    d->updatePackages.insert(fileName, bytes);
    QUrl url = secureWebSiteUrl();
    url.setPath(QStringLiteral("/sync/packages/") + fileName);
    return url;
}

// An unknown user or drive is silently ignored, here and in the quota and size setters below, so a
// misspelled name shows only in the later behaviour.
void QuorvelEmulator::setWriteLocked(const QString& userName, const QString& sysname, bool locked)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->writeLocked = locked;
}

void QuorvelEmulator::setQuota(const QString& userName, const QString& sysname, qint64 quotaLimit)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->quotaLimit = quotaLimit;
}

void QuorvelEmulator::setMaxFileSize(const QString& userName, const QString& sysname, qint64 bytes)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->maxFileSize = bytes;
}

// Sets the limit to what the drive uses at this moment, so no room is left: with 300 bytes stored,
// the limit becomes 300. The limit is a fixed number and does not follow later changes in use.
void QuorvelEmulator::fillQuota(const QString& userName, const QString& sysname)
{
    stateChanged();
    if (EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname))
        drive->quotaLimit = d->model.usedBytes(drive->id);
}

// Zero stands for an empty drive and also for an unknown user or drive.
qint64 QuorvelEmulator::usedBytes(const QString& userName, const QString& sysname) const
{
    EmuDrive* drive = d->model.driveBySysname(userId(userName), sysname);
    return drive ? d->model.usedBytes(drive->id) : 0;
}

qint64 QuorvelEmulator::entriesVisited() const
{
    return d->model.entriesVisited();
}
