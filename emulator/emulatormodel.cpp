/*
 * Keeps the emulated service's accounts, drives, folders, documents, web shares, favorites and
 * invites in memory, the document bytes in one file per document, and the rest in state.json,
 * which open reads and save writes. Shared pointers in maps keyed by id own the items; the raw
 * pointers handed out last only until the item is erased. m_children and m_usedBytes are derived
 * from the items, so an item is taken out of them before its name, parent or size changes and put
 * back afterwards. Operations on folders and documents check first, then change, and record a
 * numbered entry in m_changes. None of them calls save.
 */
#include "emulatormodel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {
QDateTime nowUtc()
{
    // Whole seconds: the answers carry no fractions.
    QDateTime t = QDateTime::currentDateTimeUtc();
    // Takes off the millisecond part: 12:00:05.730 becomes 12:00:05.000.
    return t.addMSecs(-t.time().msec());
}

// Accepts only 0 to 9, where QChar::isDigit would also take the digits of other scripts. An empty
// text is no number. Ids become file names, and this test keeps slashes and dots out of them.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

EmulatorModel::EmulatorModel() = default;
EmulatorModel::~EmulatorModel() = default;

bool EmulatorModel::open(const QString& dataFolder)
{
    QDir dir(dataFolder);
    // mkpath creates missing parents, so this makes the data folder too, and it also succeeds when
    // the folder is already there.
    if (!dir.mkpath(QStringLiteral("documents")))
        return false;
    // Has to be set before load, which builds the path of the state file from it. Being absolute,
    // it survives a change of the working directory.
    m_dataFolder = dir.absolutePath();
    return load();
}

namespace {
// An invalid time is stored as an empty text, and timeFrom turns that back into an invalid time,
// so "not given" survives saving and loading.
QString timeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QDateTime timeFrom(const QJsonValue& v)
{
    return v.toString().isEmpty() ? QDateTime() : QDateTime::fromString(v.toString(), Qt::ISODate);
}
} // namespace

namespace {

// The ends 100, 250 and 300 become "100,250,300"; a document without recorded streams gives an
// empty text.
QString streamEndsText(const QList<qint64>& ends)
{
    QStringList parts;
    for (qint64 end : ends)
        parts.append(QString::number(end));
    return parts.join(QLatin1Char(','));
}

QList<qint64> streamEndsFrom(const QString& text)
{
    QList<qint64> ends;
    // Splitting an empty text would otherwise give one empty part, read as a stream end of 0;
    // skipping empty parts gives an empty list.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ends.append(part.toLongLong());
    return ends;
}

} // namespace

// Writes the whole state anew each time. The change log, the derived indexes and the version
// stamps of documents are not in it, so they do not outlast the process. Fails when open has not
// set a data folder.
bool EmulatorModel::save() const
{
    if (m_dataFolder.isEmpty())
        return false;
    QJsonArray accounts, drives, folders, documents;
    for (const auto& a : m_accounts) {
        accounts.append(QJsonObject{ { "userId", a->userId }, { "userName", a->userName },
                                     { "secret", QString::fromLatin1(a->secret) }, { "firstName", a->firstName },
                                     { "lastName", a->lastName }, { "email", a->email } });
    }
    for (const auto& d : m_drives) {
        // Sizes and limits are stored as decimal text, since a JSON number read as a double is
        // exact only up to 9007199254740992 (2 to the power of 53). load expects text as well: a
        // bare number there would read as 0.
        drives.append(QJsonObject{ { "id", d->id }, { "ownerId", d->ownerId }, { "sysname", d->sysname },
                                   { "system", d->system }, { "name", d->name }, { "rootFolderId", d->rootFolderId },
                                   { "quotaLimit", QString::number(d->quotaLimit) },
                                   { "maxFileSize", QString::number(d->maxFileSize) },
                                   { "readLocked", d->readLocked }, { "writeLocked", d->writeLocked },
                                   { "created", timeText(d->created) } });
    }
    for (const auto& f : m_folders) {
        folders.append(QJsonObject{ { "id", f->id }, { "driveId", f->driveId }, { "parentId", f->parentId },
                                    { "name", f->name }, { "created", timeText(f->created) },
                                    { "modified", timeText(f->modified) }, { "clientId", f->clientId } });
    }
    for (const auto& x : m_documents) {
        documents.append(QJsonObject{ { "id", x->id }, { "driveId", x->driveId }, { "folderId", x->folderId },
                                      { "name", x->name }, { "contentType", x->contentType }, { "md5", x->md5 },
                                      { "size", QString::number(x->size) }, { "created", timeText(x->created) },
                                      { "modified", timeText(x->modified) },
                                      { "clientCreated", timeText(x->clientCreated) },
                                      { "clientModified", timeText(x->clientModified) },
                                      { "clientId", x->clientId }, { "streamEnds", streamEndsText(x->streamEnds) } });
    }
    QJsonArray shares, favorites, invites;
    for (const auto& w : m_webShares) {
        shares.append(QJsonObject{ { "id", w->id }, { "ownerId", w->ownerId }, { "name", w->name },
                                   { "description", w->description }, { "password", w->password },
                                   { "access", w->access }, { "visibility", w->visibility },
                                   { "created", timeText(w->created) }, { "folderId", w->folderId },
                                   { "documentId", w->documentId } });
    }
    for (const auto& f : m_favorites) {
        favorites.append(QJsonObject{ { "id", f->id }, { "userId", f->userId }, { "webShareId", f->webShareId },
                                      { "password", f->password }, { "created", timeText(f->created) } });
    }
    for (const EmuInvite& i : m_invites) {
        invites.append(QJsonObject{ { "userId", i.userId }, { "webShareId", i.webShareId },
                                    { "message", i.message }, { "created", timeText(i.created) } });
    }
    const QJsonObject root{ { "nextId", QString::number(m_nextId) }, { "accounts", accounts }, { "drives", drives },
                            { "folders", folders }, { "documents", documents }, { "webShares", shares },
                            { "favorites", favorites }, { "invites", invites } };
    // The accounts' secrets are in it: readable by the owner only.
    const QString path = m_dataFolder + QStringLiteral("/state.json");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // the previous state.json as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any byte is written, so the secrets do not lie in a more widely readable file
    // until the commit.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A failed write returns -1 and commit is then not reached; the temporary file is dropped with
    // the object.
    return file.write(QJsonDocument(root).toJson()) >= 0 && file.commit();
}

// A missing state file is a first start and counts as success. A file that cannot be read or holds
// no JSON object fails before anything is cleared, so the model stays as it was.
bool EmulatorModel::load()
{
    QFile file(m_dataFolder + QStringLiteral("/state.json"));
    if (!file.exists())
        return true;
    QJsonParseError error;
    // A file that cannot be opened gives an empty document, so this failure and a parse error both
    // end in the test below.
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                             : QJsonDocument();
    if (!doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    m_accounts.clear();
    m_drives.clear();
    m_folders.clear();
    m_documents.clear();
    m_webShares.clear();
    m_favorites.clear();
    m_nextId = root.value(QStringLiteral("nextId")).toString().toLongLong();
    // Ids are the model's numbers; anything else in the file is not used.
    auto validId = [](const QJsonObject& o, const char* key) { return isDigits(o.value(QLatin1String(key)).toString()); };
    for (const QJsonValue& v : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        // An item with an unusable id is passed over instead of failing the whole load. References
        // to it from other items are kept and simply find nothing when looked up.
        if (!validId(o, "userId"))
            continue;
        auto a = std::make_shared<EmuAccount>();
        a->userId = o.value(QStringLiteral("userId")).toString();
        a->userName = o.value(QStringLiteral("userName")).toString();
        a->secret = o.value(QStringLiteral("secret")).toString().toLatin1();
        a->firstName = o.value(QStringLiteral("firstName")).toString();
        a->lastName = o.value(QStringLiteral("lastName")).toString();
        a->email = o.value(QStringLiteral("email")).toString();
        // If an id occurs twice in the file, insert replaces the earlier item and the later one
        // stays. The same goes for the other maps below.
        m_accounts.insert(a->userId, a);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("drives")).toArray()) {
        const QJsonObject o = v.toObject();
        if (!validId(o, "id"))
            continue;
        auto d = std::make_shared<EmuDrive>();
        d->id = o.value(QStringLiteral("id")).toString();
        d->ownerId = o.value(QStringLiteral("ownerId")).toString();
        d->sysname = o.value(QStringLiteral("sysname")).toString();
        d->system = o.value(QStringLiteral("system")).toString();
        d->name = o.value(QStringLiteral("name")).toString();
        d->rootFolderId = o.value(QStringLiteral("rootFolderId")).toString();
        d->quotaLimit = o.value(QStringLiteral("quotaLimit")).toString().toLongLong();
        d->maxFileSize = o.value(QStringLiteral("maxFileSize")).toString().toLongLong();
        d->readLocked = o.value(QStringLiteral("readLocked")).toBool();
        d->writeLocked = o.value(QStringLiteral("writeLocked")).toBool();
        d->created = timeFrom(o.value(QStringLiteral("created")));
        m_drives.insert(d->id, d);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("folders")).toArray()) {
        const QJsonObject o = v.toObject();
        if (!validId(o, "id"))
            continue;
        auto f = std::make_shared<EmuFolder>();
        f->id = o.value(QStringLiteral("id")).toString();
        f->driveId = o.value(QStringLiteral("driveId")).toString();
        f->parentId = o.value(QStringLiteral("parentId")).toString();
        f->name = o.value(QStringLiteral("name")).toString();
        f->created = timeFrom(o.value(QStringLiteral("created")));
        f->modified = timeFrom(o.value(QStringLiteral("modified")));
        f->clientId = o.value(QStringLiteral("clientId")).toString();
        m_folders.insert(f->id, f);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("documents")).toArray()) {
        const QJsonObject o = v.toObject();
        if (!validId(o, "id"))
            continue;
        auto x = std::make_shared<EmuDocument>();
        x->id = o.value(QStringLiteral("id")).toString();
        x->driveId = o.value(QStringLiteral("driveId")).toString();
        x->folderId = o.value(QStringLiteral("folderId")).toString();
        x->name = o.value(QStringLiteral("name")).toString();
        x->contentType = o.value(QStringLiteral("contentType")).toString();
        x->md5 = o.value(QStringLiteral("md5")).toString();
        x->size = o.value(QStringLiteral("size")).toString().toLongLong();
        x->created = timeFrom(o.value(QStringLiteral("created")));
        x->modified = timeFrom(o.value(QStringLiteral("modified")));
        x->clientCreated = timeFrom(o.value(QStringLiteral("clientCreated")));
        x->clientModified = timeFrom(o.value(QStringLiteral("clientModified")));
        x->clientId = o.value(QStringLiteral("clientId")).toString();
        x->streamEnds = streamEndsFrom(o.value(QStringLiteral("streamEnds")).toString());
        m_documents.insert(x->id, x);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("webShares")).toArray()) {
        const QJsonObject o = v.toObject();
        if (!validId(o, "id"))
            continue;
        auto w = std::make_shared<EmuWebShare>();
        w->id = o.value(QStringLiteral("id")).toString();
        w->ownerId = o.value(QStringLiteral("ownerId")).toString();
        w->name = o.value(QStringLiteral("name")).toString();
        w->description = o.value(QStringLiteral("description")).toString();
        w->password = o.value(QStringLiteral("password")).toString();
        w->access = o.value(QStringLiteral("access")).toString();
        w->visibility = o.value(QStringLiteral("visibility")).toString();
        w->created = timeFrom(o.value(QStringLiteral("created")));
        w->folderId = o.value(QStringLiteral("folderId")).toString();
        w->documentId = o.value(QStringLiteral("documentId")).toString();
        m_webShares.insert(w->id, w);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("favorites")).toArray()) {
        const QJsonObject o = v.toObject();
        if (!validId(o, "id"))
            continue;
        auto f = std::make_shared<EmuFavorite>();
        f->id = o.value(QStringLiteral("id")).toString();
        f->userId = o.value(QStringLiteral("userId")).toString();
        f->webShareId = o.value(QStringLiteral("webShareId")).toString();
        f->password = o.value(QStringLiteral("password")).toString();
        f->created = timeFrom(o.value(QStringLiteral("created")));
        m_favorites.insert(f->id, f);
    }
    m_invites.clear();
    for (const QJsonValue& v : root.value(QStringLiteral("invites")).toArray()) {
        // Invites have no id of their own, so there is nothing to test and each one is taken.
        const QJsonObject o = v.toObject();
        m_invites.append(EmuInvite{ o.value(QStringLiteral("userId")).toString(),
                                    o.value(QStringLiteral("webShareId")).toString(),
                                    o.value(QStringLiteral("message")).toString(),
                                    timeFrom(o.value(QStringLiteral("created"))) });
    }
    // Never hand out an id twice, whatever the file said.
    auto highest = [](const auto& map, qint64 floor) {
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            floor = qMax(floor, it.key().toLongLong() + 1);
        return floor;
    };
    // The nested calls pass the largest value along: with nextId 100004 in the file and a document
    // 100050, the next id is 100051. A missing or unreadable nextId reads as 0 and is raised to
    // 100001.
    m_nextId = highest(m_accounts, highest(m_drives, highest(m_folders, highest(m_documents, qMax<qint64>(m_nextId, 100001)))));
    m_nextId = highest(m_webShares, highest(m_favorites, m_nextId));
    // Only now are the folders and documents complete; the indexes hold raw pointers to them.
    rebuildIndexes();
    return true;
}

// One counter serves accounts, drives, folders, documents, web shares and favorites, so an id
// names one item across all of them. The result is plain decimal text, as isDigits demands.
QString EmulatorModel::newId()
{
    return QString::number(m_nextId++);
}

// The file is named by the id alone, so a rename or move of the document leaves its bytes where
// they are.
QString EmulatorModel::blobPath(const QString& documentId) const
{
    // Ids are the model's own decimal numbers; anything else never becomes a path.
    if (!isDigits(documentId) || m_dataFolder.isEmpty())
        return QString();
    return m_dataFolder + QStringLiteral("/documents/") + documentId;
}

// Refuses empty names, the two directory names, control characters and the separators and
// wildcards listed below. "a.txt" and "..a" pass, "a/b" and ".." do not.
bool EmulatorModel::isAcceptableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Apart from tab, line feed and carriage return, characters below 0x20 cannot occur in XML
        // 1.0, the format the names are sent in.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("\\/*?\"<>|:").contains(c))
            return false;
    }
    return true;
}

// Makes an account with two drives and a root folder for each, or returns null when the user name
// is taken. If the next id is 100001, the account gets 100001, the first drive 100002 with root
// 100003, the second 100004 with root 100005. No change is recorded for any of this.
EmuAccount* EmulatorModel::addAccount(const QString& userName, const QByteArray& secret, const QString& firstName,
                                      const QString& lastName, const QString& email, qint64 quotaPerDrive)
{
    if (accountByName(userName))
        return nullptr;
    auto account = std::make_shared<EmuAccount>();
    account->userId = newId();
    account->userName = userName;
    account->secret = secret;
    account->firstName = firstName;
    account->lastName = lastName;
    account->email = email;
    m_accounts.insert(account->userId, account);

    // The sysname is what driveBySysname searches for and what folderPath puts before "://".
    const struct { const char* sysname; const char* system; const char* name; } kinds[] = {
        { "vmos", "home", "Quorvel" },
        { "lib", "library", "Library" },
    };
    for (const auto& k : kinds) {
        auto d = std::make_shared<EmuDrive>();
        d->id = newId();
        d->ownerId = account->userId;
        d->sysname = QString::fromLatin1(k.sysname);
        d->system = QString::fromLatin1(k.system);
        d->name = QString::fromLatin1(k.name);
        d->quotaLimit = quotaPerDrive;
        d->created = nowUtc();
        // A root has neither parent nor name. The empty parentId is what marks it as a root for
        // moveFolder, deleteFolder, folderPath and the listings.
        auto root = std::make_shared<EmuFolder>();
        root->id = newId();
        root->driveId = d->id;
        root->created = root->modified = d->created;
        d->rootFolderId = root->id;
        m_folders.insert(root->id, root);
        m_drives.insert(d->id, d);
        indexFolder(root.get());
    }
    return account.get();
}

// Compares case-sensitively, so "Ann" and "ann" can be two accounts. addAccount relies on this
// search to keep user names unique.
EmuAccount* EmulatorModel::accountByName(const QString& userName) const
{
    for (const auto& a : m_accounts) {
        if (a->userName == userName)
            return a.get();
    }
    return nullptr;
}

// Ignores case, unlike accountByName. addAccount does not compare addresses, so where two accounts
// share one, the first in the map's order is returned.
EmuAccount* EmulatorModel::accountByEmail(const QString& email) const
{
    for (const auto& a : m_accounts) {
        if (a->email.compare(email, Qt::CaseInsensitive) == 0)
            return a.get();
    }
    return nullptr;
}

EmuAccount* EmulatorModel::accountById(const QString& userId) const
{
    auto it = m_accounts.find(userId);
    return it == m_accounts.end() ? nullptr : it->get();
}

QList<EmuDrive*> EmulatorModel::drivesOf(const QString& userId) const
{
    QList<EmuDrive*> result;
    for (const auto& d : m_drives) {
        if (d->ownerId == userId)
            result.append(d.get());
    }
    return result;
}

EmuDrive* EmulatorModel::drive(const QString& driveId) const
{
    auto it = m_drives.find(driveId);
    return it == m_drives.end() ? nullptr : it->get();
}

EmuDrive* EmulatorModel::driveBySysname(const QString& userId, const QString& sysname) const
{
    for (const auto& d : m_drives) {
        if (d->ownerId == userId && d->sysname == sysname)
            return d.get();
    }
    return nullptr;
}

// Matches root folders only; the id of a folder further down gives null even when it lies on one
// of the user's drives.
EmuDrive* EmulatorModel::driveByRootFolder(const QString& userId, const QString& rootFolderId) const
{
    for (const auto& d : m_drives) {
        if (d->ownerId == userId && d->rootFolderId == rootFolderId)
            return d.get();
    }
    return nullptr;
}

// Reads the sum kept by indexDocument and unindexDocument instead of adding up documents, so it
// counts as one visited item. An unknown drive has 0 bytes.
qint64 EmulatorModel::usedBytes(const QString& driveId) const
{
    ++m_visited;
    return m_usedBytes.value(driveId);
}

EmuFolder* EmulatorModel::folder(const QString& folderId) const
{
    auto it = m_folders.find(folderId);
    return it == m_folders.end() ? nullptr : it->get();
}

EmuDocument* EmulatorModel::document(const QString& documentId) const
{
    auto it = m_documents.find(documentId);
    return it == m_documents.end() ? nullptr : it->get();
}

// Adds the ownership test to folder(): a folder on another user's drive gives null, just like one
// that does not exist, so the caller cannot tell the two apart.
EmuFolder* EmulatorModel::folderOf(const QString& userId, const QString& folderId) const
{
    EmuFolder* f = folder(folderId);
    if (!f)
        return nullptr;
    EmuDrive* d = drive(f->driveId);
    return d && d->ownerId == userId ? f : nullptr;
}

EmuDocument* EmulatorModel::documentOf(const QString& userId, const QString& documentId) const
{
    EmuDocument* doc = document(documentId);
    if (!doc)
        return nullptr;
    EmuDrive* d = drive(doc->driveId);
    return d && d->ownerId == userId ? doc : nullptr;
}

// The list is a copy, so a caller may remove the folders from the index while going through it, as
// removeTree does. m_visited grows by the number of children returned.
QList<EmuFolder*> EmulatorModel::childFolders(const QString& folderId) const
{
    const auto it = m_children.constFind(folderId);
    if (folderId.isEmpty() || it == m_children.cend())
        return {};
    m_visited += it->folders.size();
    return it->folders.values();
}

QList<EmuDocument*> EmulatorModel::documentsIn(const QString& folderId) const
{
    const auto it = m_children.constFind(folderId);
    if (it == m_children.cend())
        return {};
    m_visited += it->documents.size();
    return it->documents.values();
}

EmuFolder* EmulatorModel::childFolderByName(const QString& parentId, const QString& name) const
{
    // The name is looked up in the parent's index and the siblings are not walked, so this counts
    // as one visit.
    ++m_visited;
    const auto it = m_children.constFind(parentId);
    return parentId.isEmpty() || it == m_children.cend() ? nullptr : it->folders.value(name);
}

EmuDocument* EmulatorModel::documentByName(const QString& folderId, const QString& name) const
{
    ++m_visited;
    const auto it = m_children.constFind(folderId);
    return it == m_children.cend() ? nullptr : it->documents.value(name);
}

// Uses the folder's present parent and name, so set both before the call. Roots are left out; they
// would otherwise gather under the empty id. A second folder of the same name takes the place of
// the first in the index.
void EmulatorModel::indexFolder(EmuFolder* folder)
{
    if (!folder->parentId.isEmpty())
        m_children[folder->parentId].folders.insert(folder->name, folder);
}

// Call it before parentId or name changes, since the old values are what finds the entry.
void EmulatorModel::unindexFolder(const EmuFolder* folder)
{
    // Only the entry that is this folder: a state file written by hand may
    // hold two items of one name.
    const auto it = m_children.find(folder->parentId);
    if (it != m_children.end() && it->folders.value(folder->name) == folder)
        it->folders.remove(folder->name);
}

// Each call adds the size to the drive's sum, so a document must not be indexed twice without
// unindexDocument in between.
void EmulatorModel::indexDocument(EmuDocument* document)
{
    m_children[document->folderId].documents.insert(document->name, document);
    m_usedBytes[document->driveId] += document->size;
}

// Needs the folder, name and size the document was indexed with. If a size went from 300 to 500
// before this call, 500 would be taken off and 500 added again, leaving the drive's sum 200 too
// low.
void EmulatorModel::unindexDocument(const EmuDocument* document)
{
    const auto it = m_children.find(document->folderId);
    if (it != m_children.end() && it->documents.value(document->name) == document)
        it->documents.remove(document->name);
    // Stands outside the test above because indexDocument counts the size even of a document whose
    // place in the name index went to another of the same name.
    m_usedBytes[document->driveId] -= document->size;
}

void EmulatorModel::rebuildIndexes()
{
    m_children.clear();
    m_usedBytes.clear();
    // qAsConst keeps the loop from detaching, and so copying, a shared container.
    for (const auto& f : qAsConst(m_folders))
        indexFolder(f.get());
    for (const auto& d : qAsConst(m_documents))
        indexDocument(d.get());
}

QString EmulatorModel::folderPath(const QString& folderId) const
{
    QStringList names;
    EmuFolder* f = folder(folderId);
    EmuDrive* d = f ? drive(f->driveId) : nullptr;
    if (!d)
        return QString();
    while (f && !f->parentId.isEmpty()) {
        names.prepend(f->name);
        f = folder(f->parentId);
    }
    return d->sysname + QStringLiteral("://") + names.join(QLatin1Char('/'));
}

// Walks down from the drive's root, one name per segment. Empty segments are skipped, so a leading
// or doubled slash in the split path does no harm, and no segments at all give the root.
EmuFolder* EmulatorModel::folderAtPath(const QString& driveId, const QStringList& segments) const
{
    EmuDrive* d = drive(driveId);
    EmuFolder* f = d ? folder(d->rootFolderId) : nullptr;
    for (const QString& s : segments) {
        // Tested at the start of each round, so a name not found in the round before is not
        // followed any further.
        if (!f)
            return nullptr;
        if (s.isEmpty())
            continue;
        f = childFolderByName(f->id, s);
    }
    return f;
}

// Writes to status only when it returns false; the callers set it to Ok beforehand.
bool EmulatorModel::isWritable(const QString& driveId, EmuStatus* status) const
{
    EmuDrive* d = drive(driveId);
    if (!d) {
        *status = EmuStatus::NotFound;
        return false;
    }
    if (d->writeLocked) {
        *status = EmuStatus::WriteLocked;
        return false;
    }
    return true;
}

// Gives the first change numbered above sequence: with 5, 6 and 7 in the list, 6 leads to 7 and 7
// to the end. A number older than the trimmed list leads to its beginning. The iterator holds only
// until the list is changed again.
QList<EmuChange>::const_iterator EmulatorModel::changesAfter(qint64 sequence) const
{
    // The list is in the order of the sequence numbers.
    return std::upper_bound(m_changes.cbegin(), m_changes.cend(), sequence,
                            [this](qint64 wanted, const EmuChange& change) {
                                ++m_visited;
                                return wanted < change.sequence;
                            });
}

// The walk starts at the folder itself, so a folder counts as inside itself. It ends after the
// root, whose empty parentId finds no folder.
bool EmulatorModel::isInside(const QString& folderId, const QString& ancestorId) const
{
    for (EmuFolder* f = folder(folderId); f; f = folder(f->parentId)) {
        if (f->id == ancestorId)
            return true;
    }
    return false;
}

// Appends one change to the log, addressed to the owner of the drive. It reads the document as it
// is at the moment of the call, so callers alter a document before recording a new state, but
// record a deletion before erasing.
void EmulatorModel::record(const QString& driveId, const QString& action, const QString& folderId,
                           const QString& itemId, const QString& name, const QString& clientId, bool moving,
                           const QList<EmuTakenVersion>& taken)
{
    EmuChange c;
    // Numbers rise with each append, here and in addInvite, which keeps the list sorted for the
    // binary search in changesAfter.
    c.sequence = m_nextSequence++;
    c.time = nowUtc();
    EmuDrive* d = drive(driveId);
    c.userId = d ? d->ownerId : QString();
    c.driveId = driveId;
    c.action = action;
    c.folderId = folderId;
    c.itemId = itemId;
    c.name = name;
    c.clientId = clientId;
    c.moving = moving;
    c.taken = taken;
    for (const EmuTakenVersion& t : taken)
        c.takenMd5s.append(t.md5);
    c.request = m_requestStarted;
    if (action.endsWith(QLatin1String("Entry"))) {
        // A copy, so later renames or new versions do not alter what this change reports. If the
        // document is no longer in the model, the change has no snapshot.
        if (EmuDocument* doc = document(itemId))
            c.document = std::make_shared<const EmuDocument>(*doc);
    }
    m_changes.append(c);
    // Cuts back to half the limit rather than to the limit, so that not every later change has to
    // shift the list. With a limit of 1000, the 1001st change removes the oldest 501 and leaves
    // 500.
    if (m_changes.size() > m_changeLimit)
        m_changes.erase(m_changes.begin(), m_changes.begin() + (m_changes.size() - m_changeLimit / 2));
}

EmuStatus EmulatorModel::createFolder(const QString& parentId, const QString& name, const QString& clientId,
                                      QString* newIdOut)
{
    EmuFolder* parent = folder(parentId);
    if (!parent)
        return EmuStatus::NotFound;
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(parent->driveId, &status))
        return status;
    // The name check can be switched off here and in storeDocument; moveFolder and moveDocument
    // make it regardless.
    if (m_checkNames && !isAcceptableName(name))
        return EmuStatus::BadName;
    // The id of the folder already there is given out together with Exists, so the caller can go
    // on with it.
    if (EmuFolder* existing = childFolderByName(parentId, name)) {
        if (newIdOut)
            *newIdOut = existing->id;
        return EmuStatus::Exists;
    }
    auto f = std::make_shared<EmuFolder>();
    f->id = newId();
    f->driveId = parent->driveId;
    f->parentId = parentId;
    f->name = name;
    f->created = f->modified = nowUtc();
    f->clientId = clientId;
    m_folders.insert(f->id, f);
    indexFolder(f.get());
    record(f->driveId, QStringLiteral("addFolder"), parentId, f->id, name, clientId);
    if (newIdOut)
        *newIdOut = f->id;
    return EmuStatus::Ok;
}

// Serves both rename and move, within one drive. Nothing is changed until every check has passed.
EmuStatus EmulatorModel::moveFolder(const QString& folderId, const QString& newParentId, const QString& newName,
                                    const QString& clientId)
{
    EmuFolder* f = folder(folderId);
    EmuFolder* target = folder(newParentId);
    // A root has no parent to be moved away from and is answered like an unknown folder.
    if (!f || !target || f->parentId.isEmpty())
        return EmuStatus::NotFound;
    // Putting a folder into itself or into a folder below it would make a loop cut off from the
    // root, and the walks up through parentId would not end.
    if (target->driveId != f->driveId || isInside(newParentId, folderId))
        return EmuStatus::Refused;
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(f->driveId, &status))
        return status;
    if (!isAcceptableName(newName))
        return EmuStatus::BadName;
    EmuFolder* clash = childFolderByName(newParentId, newName);
    // Finding the folder itself is no clash: that is a move to the same place under the same name.
    if (clash && clash != f)
        return EmuStatus::Exists;
    const bool moved = f->parentId != newParentId;
    const QString oldParent = f->parentId;
    // The order matters: the index entry is found by the old parent and name, so it goes out
    // before they change and comes back after.
    unindexFolder(f);
    f->parentId = newParentId;
    f->name = newName;
    indexFolder(f);
    f->modified = nowUtc();
    f->clientId = clientId;
    if (moved) {
        // A move is told as a pair, removal from the old parent and addition to the new one, both
        // marked as moving. Both carry the new name, as the folder has been changed by now.
        record(f->driveId, QStringLiteral("removeFolder"), oldParent, f->id, newName, clientId, true);
        record(f->driveId, QStringLiteral("addFolder"), newParentId, f->id, newName, clientId, true);
    } else {
        record(f->driveId, QStringLiteral("replaceFolder"), newParentId, f->id, newName, clientId);
    }
    return EmuStatus::Ok;
}

namespace {
// QMap::remove keeps looking its key up after it has erased the entry, so a
// key that lives inside the erased item (doc->id) would be read after it is
// freed once nothing else holds the item -- as after a restart, when the
// change log no longer does. The key taken by value stays alive.
template <typename Map>
void eraseEntry(Map& map, const QString key)
{
    map.remove(key);
}
}

// Take it before the document's fields are overwritten or the document is erased, since it copies
// the outgoing version's data.
EmuTakenVersion EmulatorModel::takenVersion(const EmuDocument& doc)
{
    return EmuTakenVersion{ doc.md5, doc.id, doc.folderId, doc.name, doc.versionStored, doc.versionClientId,
                            doc.versionSequence };
}

// Empties a folder from the leaves upwards and collects the version of each document it takes. It
// records no changes; deleteFolder does that once for the whole tree. folderId comes by value
// because the recursion passes child->id, which lives in the folder erased at the end.
void EmulatorModel::removeTree(QString folderId, const QString& clientId, QList<EmuTakenVersion>* taken)
{
    const QList<EmuFolder*> children = childFolders(folderId);
    for (EmuFolder* child : children)
        removeTree(child->id, clientId, taken);
    const QList<EmuDocument*> docs = documentsIn(folderId);
    for (EmuDocument* doc : docs) {
        taken->append(takenVersion(*doc));
        QFile::remove(blobPath(doc->id));
        // Has to come before the erase, because it still reads the document, which the erase may
        // free.
        unindexDocument(doc);
        eraseEntry(m_documents, doc->id);
    }
    if (const EmuFolder* f = folder(folderId))
        unindexFolder(f);
    m_children.remove(folderId);
    eraseEntry(m_folders, folderId);
}

EmuStatus EmulatorModel::deleteFolder(QString folderId, const QString& clientId)
{
    EmuFolder* f = folder(folderId);
    if (!f)
        return EmuStatus::NotFound;
    if (f->parentId.isEmpty())
        return EmuStatus::Refused; // a drive's root stays
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(f->driveId, &status))
        return status;
    // Copied out because removeTree frees the folder that f points to.
    const QString driveId = f->driveId, parentId = f->parentId, name = f->name;
    QList<EmuTakenVersion> taken;
    removeTree(folderId, clientId, &taken);
    // One change stands for the whole tree, and taken lists the document versions that went with
    // it.
    record(driveId, QStringLiteral("removeFolder"), parentId, folderId, name, clientId, false, taken);
    return EmuStatus::Ok;
}

EmuStatus EmulatorModel::putDocument(const QString& folderId, const QString& name, const QByteArray& bytes,
                                     const QString& contentType, const QDateTime& clientCreated,
                                     const QDateTime& clientModified, bool overwrite, const QString& clientId,
                                     QString* documentId)
{
    // Called by storeDocument only after its checks have passed. Capturing by reference works
    // because the call happens before this function returns. QSaveFile leaves the earlier
    // version's file in place if the write fails.
    const auto store = [&bytes](const QString& blob) {
        QSaveFile file(blob);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    };
    return storeDocument(folderId, name, bytes.size(),
                         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                         store, contentType, clientCreated, clientModified, overwrite, clientId, documentId);
}

// Takes over a file on disk without loading it into memory: hashed as a stream, then moved into
// place. After success nothing is left at sourcePath; when a check refuses the document, the
// source stays where it was.
EmuStatus EmulatorModel::putDocumentFile(const QString& folderId, const QString& name, const QString& sourcePath,
                                         const QString& contentType, const QDateTime& clientCreated,
                                         const QDateTime& clientModified, bool overwrite, const QString& clientId,
                                         QString* documentId)
{
    QFile source(sourcePath);
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!source.open(QIODevice::ReadOnly) || !md5.addData(&source))
        return EmuStatus::StorageFailed;
    // Windows does not rename a file that is still open.
    source.close();
    const auto store = [&sourcePath](const QString& blob) {
        // QFile::rename does not overwrite, so a file of the earlier version has to go first.
        QFile::remove(blob);
        return QFile::rename(sourcePath, blob);
    };
    return storeDocument(folderId, name, QFileInfo(sourcePath).size(), QString::fromLatin1(md5.result().toHex()),
                         store, contentType, clientCreated, clientModified, overwrite, clientId, documentId);
}

// The common part of both uploads. It checks drive lock, name, clash, file size and quota, has
// store put the bytes at the document's path, and only then updates the document, the indexes and
// the change log.
EmuStatus EmulatorModel::storeDocument(const QString& folderId, const QString& name, qint64 size, const QString& md5,
                                       const std::function<bool(const QString&)>& store,
                                       const QString& contentType, const QDateTime& clientCreated,
                                       const QDateTime& clientModified, bool overwrite, const QString& clientId,
                                       QString* documentId)
{
    EmuFolder* f = folder(folderId);
    if (!f)
        return EmuStatus::NotFound;
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(f->driveId, &status))
        return status;
    if (m_checkNames && !isAcceptableName(name))
        return EmuStatus::BadName;
    // isWritable has just found this drive, so the pointer is not null.
    EmuDrive* d = drive(f->driveId);
    EmuDocument* existing = documentByName(folderId, name);
    if (existing && !overwrite)
        return EmuStatus::Exists;
    if (size > d->maxFileSize)
        return EmuStatus::TooLarge;
    // The replaced version's bytes become free and are taken off first. With a quota of 1000, 900
    // in use and an old version of 300, a new one of 350 makes 950 and fits. Reaching the quota
    // exactly is allowed.
    if (usedBytes(d->id) - (existing ? existing->size : 0) + size > d->quotaLimit)
        return EmuStatus::QuotaExceeded;

    std::shared_ptr<EmuDocument> doc;
    if (existing) {
        // The same object goes on, so a new version keeps the document's id and creation time.
        doc = m_documents.value(existing->id);
    } else {
        doc = std::make_shared<EmuDocument>();
        doc->id = newId();
        doc->driveId = f->driveId;
        doc->folderId = folderId;
        doc->name = name;
        doc->created = nowUtc();
    }
    // Done before any field changes: when the bytes cannot be stored, an existing document keeps
    // its data and a new one is not added. Only the id drawn for it is used up.
    if (!store(blobPath(doc->id)))
        return EmuStatus::StorageFailed;
    const QList<EmuTakenVersion> replaced = existing ? QList<EmuTakenVersion>{ takenVersion(*doc) }
                                                     : QList<EmuTakenVersion>();
    // The old size must leave the drive's sum before the new one is set below.
    if (existing)
        unindexDocument(existing);
    doc->size = size;
    doc->md5 = md5;
    // The old stream ends do not fit the new bytes. A caller that knows the parts calls setStreams
    // after the upload.
    doc->streamEnds.clear();
    doc->contentType = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    doc->modified = nowUtc();
    // A new version sent without a creation time keeps the one known so far, while the client's
    // modification time is replaced in any case.
    if (clientCreated.isValid() || !existing)
        doc->clientCreated = clientCreated;
    doc->clientModified = clientModified;
    doc->clientId = clientId;
    if (!existing)
        m_documents.insert(doc->id, doc);
    indexDocument(doc.get());
    // A new document and a new version of one are both "addEntry" on the
    // change channel; "replaceEntry" is kept for a rename or move.
    doc->versionStored = EventStamp::now();
    doc->versionClientId = clientId;
    doc->versionSequence = m_nextSequence;  // the change recorded next
    // Comes after all fields are set, because it copies the document into the change, and it takes
    // the very number stored in versionSequence above.
    record(doc->driveId, QStringLiteral("addEntry"), folderId, doc->id, name, clientId, false, replaced);
    if (documentId)
        *documentId = doc->id;
    return EmuStatus::Ok;
}

// Streams count from 1 and streamEnds holds where each one ends. With ends 100, 250 and 300,
// stream 2 begins at 100 and is 150 bytes long. Without recorded ends, stream 1 is the whole
// document. The outputs stay untouched when the result is false.
bool EmuDocument::streamRange(int n, qint64* offset, qint64* length) const
{
    if (n < 1 || n > streamCount())
        return false;
    const qint64 begin = n == 1 ? 0 : streamEnds.at(n - 2);
    const qint64 end = streamEnds.isEmpty() ? size : streamEnds.at(n - 1);
    *offset = begin;
    *length = end - begin;
    return true;
}

// The ends must not fall, and the last must equal the document's size: for 300 bytes, 100, 250,
// 300 is accepted, while 100, 250 and 250, 100, 300 are refused. Equal neighbours are allowed and
// mean an empty stream. No change is recorded.
bool EmulatorModel::setStreams(const QString& documentId, const QList<qint64>& ends)
{
    EmuDocument* doc = document(documentId);
    if (!doc || ends.isEmpty() || ends.last() != doc->size)
        return false;
    for (int i = 1; i < ends.size(); ++i) {
        if (ends.at(i) < ends.at(i - 1))
            return false;
    }
    doc->streamEnds = ends;
    return true;
}

QString EmulatorModel::contentPath(const QString& documentId) const
{
    return document(documentId) ? blobPath(documentId) : QString();
}

// Renames or moves within one drive. The bytes stay in place, as their file is named by the id,
// and the version stamps do not change either.
EmuStatus EmulatorModel::moveDocument(const QString& documentId, const QString& newFolderId, const QString& newName,
                                      const QString& clientId)
{
    EmuDocument* doc = document(documentId);
    EmuFolder* target = folder(newFolderId);
    if (!doc || !target)
        return EmuStatus::NotFound;
    if (target->driveId != doc->driveId)
        return EmuStatus::Refused;
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(doc->driveId, &status))
        return status;
    if (!isAcceptableName(newName))
        return EmuStatus::BadName;
    EmuDocument* clash = documentByName(newFolderId, newName);
    if (clash && clash != doc)
        return EmuStatus::Exists;
    const QString oldFolder = doc->folderId;
    // As in moveFolder, the entry leaves the index under its old folder and name and returns under
    // the new ones.
    unindexDocument(doc);
    doc->folderId = newFolderId;
    doc->name = newName;
    indexDocument(doc);
    doc->modified = nowUtc();
    doc->clientId = clientId;
    if (oldFolder != newFolderId) {
        // Both changes of the pair copy the document after the move; the old folder is found only
        // in the folderId of this change.
        record(doc->driveId, QStringLiteral("removeEntry"), oldFolder, doc->id, newName, clientId, true);
        record(doc->driveId, QStringLiteral("addEntry"), newFolderId, doc->id, newName, clientId, true);
    } else {
        record(doc->driveId, QStringLiteral("replaceEntry"), newFolderId, doc->id, newName, clientId);
    }
    return EmuStatus::Ok;
}

EmuStatus EmulatorModel::deleteDocument(QString documentId, const QString& clientId)
{
    EmuDocument* doc = document(documentId);
    if (!doc)
        return EmuStatus::NotFound;
    EmuStatus status = EmuStatus::Ok;
    if (!isWritable(doc->driveId, &status))
        return status;
    // Recorded before the erase, so the change still gets its snapshot of the document and the
    // version taken away.
    record(doc->driveId, QStringLiteral("removeEntry"), doc->folderId, documentId, doc->name, clientId, false,
           { takenVersion(*doc) });
    QFile::remove(blobPath(documentId));
    unindexDocument(doc);
    eraseEntry(m_documents, documentId);
    return EmuStatus::Ok;
}

// Copies the caller's share, but the id and creation time are set here whatever the argument held.
// The map owns the result.
EmuWebShare* EmulatorModel::addWebShare(const EmuWebShare& share)
{
    auto w = std::make_shared<EmuWebShare>(share);
    w->id = newId();
    w->created = nowUtc();
    m_webShares.insert(w->id, w);
    return w.get();
}

EmuWebShare* EmulatorModel::webShare(const QString& id) const
{
    auto it = m_webShares.find(id);
    return it == m_webShares.end() ? nullptr : it->get();
}

QList<EmuWebShare*> EmulatorModel::webSharesOf(const QString& ownerId) const
{
    QList<EmuWebShare*> result;
    for (const auto& w : m_webShares) {
        if (w->ownerId == ownerId)
            result.append(w.get());
    }
    return result;
}

EmuFavorite* EmulatorModel::addFavorite(const QString& userId, const QString& webShareId, const QString& password)
{
    auto f = std::make_shared<EmuFavorite>();
    f->id = newId();
    f->userId = userId;
    f->webShareId = webShareId;
    f->password = password;
    f->created = nowUtc();
    m_favorites.insert(f->id, f);
    return f.get();
}

EmuFavorite* EmulatorModel::favoriteOf(const QString& userId, const QString& favoriteId) const
{
    auto it = m_favorites.find(favoriteId);
    // The end test comes first, as the iterator may not be dereferenced there. Another user's
    // favorite is answered like a missing one.
    return it == m_favorites.end() || (*it)->userId != userId ? nullptr : it->get();
}

QList<EmuFavorite*> EmulatorModel::favoritesOf(const QString& userId) const
{
    QList<EmuFavorite*> result;
    for (const auto& f : m_favorites) {
        if (f->userId == userId)
            result.append(f.get());
    }
    return result;
}

void EmulatorModel::removeFavorite(QString favoriteId)
{
    eraseEntry(m_favorites, favoriteId);
}

// Stores the invite and writes the change directly instead of through record, which would take the
// user from a drive, and an invite has none. The share's id travels in itemId and the message in
// name.
void EmulatorModel::addInvite(const EmuInvite& invite)
{
    m_invites.append(invite);
    // The recipient's change channel reports it too.
    EmuChange c;
    c.sequence = m_nextSequence++;
    c.time = nowUtc();
    c.userId = invite.userId;
    c.action = QStringLiteral("webshareInvite");
    c.itemId = invite.webShareId;
    c.name = invite.message;
    m_changes.append(c);
}

QList<EmuInvite> EmulatorModel::invitesFor(const QString& userId) const
{
    QList<EmuInvite> result;
    for (const EmuInvite& i : m_invites) {
        if (i.userId == userId)
            result.append(i);
    }
    return result;
}

void EmulatorModel::removeInvites(const QString& userId, const QString& webShareId)
{
    // remove_if moves the invites to keep to the front and erase cuts off the rest, so repeated
    // invites to the same share go together.
    m_invites.erase(std::remove_if(m_invites.begin(), m_invites.end(), [&](const EmuInvite& i) {
                        return i.userId == userId && i.webShareId == webShareId;
                    }),
                    m_invites.end());
}

// An empty document and a failure both give empty bytes; ok tells them apart and may be null if
// the caller does not need it.
QByteArray EmulatorModel::content(const QString& documentId, bool* ok) const
{
    if (ok)
        *ok = false;
    if (!document(documentId))
        return QByteArray();
    QFile file(blobPath(documentId));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    if (ok)
        *ok = true;
    return file.readAll();
}

QList<EmuAccount*> EmulatorModel::accounts() const
{
    QList<EmuAccount*> list;
    for (const auto& account : m_accounts)
        list.append(account.get());
    return list;
}
