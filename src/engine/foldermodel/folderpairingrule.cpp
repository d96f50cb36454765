/*
 * Decides whether a cloud folder may be paired with a local folder and words the refusal when it
 * may not. The full check asks in a fixed order: other accounts' folders at the local path, then
 * the account's own pairings, then a foreign folder marker; the first objection becomes the text,
 * and an empty text permits the pairing. For the cloud side, both folders are turned into a Place,
 * and relation() weighs share ids, then folder ids, then cleaned paths. No state is kept between
 * calls, so an answer holds only for the lists and database rows read at that moment.
 */
#include "engine/foldermodel/folderpairingrule.h"

#include "engine/foldermodel/folderpathrule.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QDir>

namespace {

const QString kSchemeMark = QStringLiteral("://");

// A real cloud id: the service's ids are decimal numbers; documents and
// older versions also hold placeholders ("campaign", "notSynced", "-1").
bool isCloudId(const QString& id)
{
    // An empty id has to be refused here, since the loop below would find no wrong character in it
    // and let it pass as a real id.
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QString ownId(const FolderPairingRule::Place& place)
{
    // Only the last entry can be the folder's own id. When it is a placeholder the result is a
    // null string even if ids before it are known; using one of those would make the folder equal
    // to one around it.
    return place.ids.isEmpty() || !isCloudId(place.ids.last()) ? QString() : place.ids.last();
}

// The ids of the folders around the place (its own excluded).
QStringList idsAround(const FolderPairingRule::Place& place)
{
    QStringList out;
    // The bound i + 1 keeps the last entry out, whether it is a real id or not: {"12", "campaign",
    // "57"} gives {"12"}, and a list of one id gives nothing.
    for (int i = 0; i + 1 < place.ids.size(); ++i) {
        if (isCloudId(place.ids.at(i)))
            out << place.ids.at(i);
    }
    return out;
}

QString placeText(const QString& cloudPath)
{
    return Utility::cloudPlaceText(cloudPath);
}

} // namespace

FolderPairingRule::Place FolderPairingRule::placeOf(const SyncFolder* folder)
{
    Place place;
    if (!folder)
        return place;
    place.cloudPath = folder->cloudPath();
    // A listed folder brings at most its own id and none of those around it. Ids can therefore
    // show that another place is this folder or lies inside it; that another place lies around it
    // is found by the paths.
    if (folder->snapshot() && isCloudId(folder->snapshot()->folderId()))
        place.ids << folder->snapshot()->folderId();
    if (folder->isFavorite())
        place.shareId = folder->favoriteId();
    return place;
}

FolderPairingRule::Place FolderPairingRule::placeOf(const QString& cloudPath, const QStringList& ids)
{
    Place place;
    place.cloudPath = cloudPath;
    place.ids = ids;
    return place;
}

QString FolderPairingRule::cleanCloudPath(const QString& cloudPath)
{
    const int mark = cloudPath.indexOf(kSchemeMark);
    // The index is -1 without a mark and 0 when the drive name before it is empty. Both give a
    // null string, which relation() answers with Apart once it gets to the paths.
    if (mark <= 0)
        return QString();
    const QString scheme = cloudPath.left(mark);
    const QStringList parts =
        QDir::cleanPath(QStringLiteral("/") + cloudPath.mid(mark + kSchemeMark.size()))
            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return scheme + kSchemeMark + parts.join(QLatin1Char('/'));
}

// The first test that hits decides. Different folder ids do not by themselves give Apart, because
// the paths are still compared after them.
FolderPairingRule::Relation FolderPairingRule::relation(const Place& a, const Place& b)
{
    // Two followed shares known by their favourite ids are one share or two.
    if (!a.shareId.isEmpty() && !b.shareId.isEmpty() && a.shareId == b.shareId)
        return Same;
    const QString idA = ownId(a);
    const QString idB = ownId(b);
    if (!idA.isEmpty() && idA == idB)
        return Same;
    // With ids {"12"} for a and {"12", "57"} for b, the own id of a is among those around b, so a
    // is Around. With the two swapped, the next test gives Inside.
    if (!idA.isEmpty() && idsAround(b).contains(idA))
        return Around;
    if (!idB.isEmpty() && idsAround(a).contains(idB))
        return Inside;
    if (!a.shareId.isEmpty() && !b.shareId.isEmpty())
        return Apart; // two shares of one name from different users
    const QString pathA = cleanCloudPath(a.cloudPath);
    const QString pathB = cleanCloudPath(b.cloudPath);
    if (pathA.isEmpty() || pathB.isEmpty())
        return Apart;
    if (pathA == pathB)
        return Same;
    auto below = [](const QString& inner, const QString& outer) {
        // "vmos://" holds everything on its drive.
        const QString prefix = outer.endsWith(kSchemeMark) ? outer : outer + QLatin1Char('/');
        return inner.startsWith(prefix);
    };
    if (below(pathB, pathA))
        return Around;
    if (below(pathA, pathB))
        return Inside;
    return Apart;
}

SyncFolder* FolderPairingRule::pairingFolder(const Place& place, const QList<SyncFolder*>& folders,
                                             const SyncFolder* except, Relation* how)
{
    for (SyncFolder* folder : folders) {
        // Switched-off folders are not skipped: they still hold their cloud folder. except is
        // compared by pointer, so it must be the very object in the list; otherwise a folder being
        // changed would be refused because of its own pairing.
        if (!folder || folder == except || folder->isSuggested() || folder->cloudPath().isEmpty())
            continue;
        const Relation found = relation(place, placeOf(folder));
        if (found == Apart)
            continue;
        // Nothing is written to how when no folder is found, so a caller that reads it sets it
        // beforehand, as check() does with Apart.
        if (how)
            *how = found;
        return folder;
    }
    return nullptr;
}

QString FolderPairingRule::refusalTitle()
{
    return tr("Error while adding folder");
}

QString FolderPairingRule::check(const Place& place, const QString& localPath,
                                 const QList<SyncFolder*>& folders, const QList<OtherAccount>& others,
                                 const SyncFolder* except)
{
    // An empty localPath matches no account here and no marker further down, which leaves only the
    // cloud side to be checked.
    if (const OtherAccount* other = otherAccountAt(localPath, others))
        return tr("The folder \"%1\" is synced by the account \"%2\" on this computer. A folder "
                  "can be synced by one account only; please choose another folder.")
            .arg(other->localPath, other->userName);
    Relation how = Apart;
    const SyncFolder* holder = pairingFolder(place, folders, except, &how);
    // The marker is looked up only when no listed folder objects. Its text is empty without a
    // foreign mark, and that empty text is the permission.
    if (!holder)
        return markedText(place, localPath);
    const QString wanted = placeText(place.cloudPath);
    const QString held = placeText(holder->cloudPath());
    // The relation is that of place to holder, so Inside means that place is the inner folder.
    // Giving arg() all strings in one call fills the text in a single pass, so a "%2" in a
    // folder's name stays as it is.
    switch (how) {
    case Same:
        return tr("\"%1\" is already synced with the folder \"%2\". A cloud folder can be synced with "
                  "one folder only.")
            .arg(wanted, holder->localPath());
    case Inside:
        return tr("\"%1\" lies inside \"%2\", which is already synced with the folder \"%3\". A cloud "
                  "folder can be synced with one folder only, and so can each folder inside it.")
            .arg(wanted, held, holder->localPath());
    case Around:
        return tr("\"%1\" holds \"%2\", which is already synced with the folder \"%3\". A cloud folder "
                  "can be synced with one folder only, and so can each folder inside it.")
            .arg(wanted, held, holder->localPath());
    // pairingFolder() returns a folder only with a relation other than Apart, so this case merely
    // completes the enum.
    case Apart:
        break;
    }
    return QString();
}

QString FolderPairingRule::markedFolder(const Place& place, const QString& localPath)
{
    if (localPath.isEmpty())
        return QString();
    return FolderMarker::foreignMarkAt(localPath, SyncFolder::nameOfCloudPath(place.cloudPath), ownId(place));
}

// check() returns this result unchanged, so it has to stay empty when there is no foreign mark:
// any text would count as a refusal.
QString FolderPairingRule::markedText(const Place& place, const QString& localPath)
{
    const QString marked = markedFolder(place, localPath);
    if (marked.isEmpty())
        return QString();
    return tr("The folder \"%1\" was synced with another cloud folder than \"%2\": another account on "
              "this computer syncs it, or this account did before the list of sync folders was lost. "
              "Its files would go into \"%2\"; please choose another folder. Nothing was changed.")
        .arg(QDir::toNativeSeparators(marked), placeText(place.cloudPath));
}

QList<FolderPairingRule::OtherAccount> FolderPairingRule::otherAccounts()
{
    QList<OtherAccount> out;
    const QStringList rows = SyncFolderDBFacade::localPathsOfOtherOwners(DatabaseUtility::userId());
    // The rows are one flat list with three entries for each folder: user name, local path, row
    // id. The bound i + 2 leaves out an incomplete group at the end; of seven entries, two folders
    // are read and the seventh is ignored.
    for (int i = 0; i + 2 < rows.size(); i += 3) {
        if (!rows.at(i + 1).isEmpty())
            out.append(OtherAccount{rows.at(i), rows.at(i + 1), rows.at(i + 2).toInt()});
    }
    return out;
}

QString FolderPairingRule::check(const Place& place, const QString& localPath, const User* user,
                                 const SyncFolder* except)
{
    // Without a user there are no own folders to object, but other accounts and the marker are
    // still checked. The database is asked on each call.
    return check(place, localPath, user ? user->folders() : QList<SyncFolder*>(), otherAccounts(),
                 except);
}

QString FolderPairingRule::inactivatedText(const SyncFolder* inactivated, const SyncFolder* kept)
{
    if (!inactivated || !kept)
        return QString();
    return tr("The folder \"%1\" is no longer synced: its cloud folder \"%2\" is already synced with "
              "the folder \"%3\". Nothing was removed on either side; copy what you still need from "
              "\"%1\" into \"%3\".")
        .arg(inactivated->localPath(), placeText(inactivated->cloudPath()), kept->localPath());
}

QString FolderPairingRule::inactivatedText(const SyncFolder* inactivated, const OtherAccount& other)
{
    if (!inactivated)
        return QString();
    return tr("The folder \"%1\" is no longer synced: the account \"%2\" on this computer syncs "
              "\"%3\", and a folder is synced by one account only. Nothing was removed on either side.")
        .arg(inactivated->localPath(), other.userName, other.localPath);
}

QString FolderPairingRule::freePath(const QString& base, const QString& name, const QList<SyncFolder*>& folders,
                                    const QList<OtherAccount>& others,
                                    const std::function<bool(const QString& path)>& alsoTaken)
{
    // A path is passed over if any of the three sources claims it. alsoTaken is tested before its
    // call because calling an empty std::function throws.
    return FolderPathRule::freePath(base, name, [&folders, &others, &alsoTaken](const QString& path) {
        return FolderPathRule::isTaken(path, folders) || otherAccountAt(path, others) != nullptr
            || (alsoTaken && alsoTaken(path));
    });
}

const FolderPairingRule::OtherAccount* FolderPairingRule::otherAccountAt(const QString& localPath,
                                                                         const QList<OtherAccount>& others)
{
    if (localPath.isEmpty())
        return nullptr;
    // Nesting counts in both directions. The result points into others, so the list must outlive
    // it and stay unchanged while it is used.
    for (const OtherAccount& other : others) {
        if (FolderPathRule::samePath(localPath, other.localPath)
            || FolderPathRule::isInside(localPath, other.localPath)
            || FolderPathRule::isInside(other.localPath, localPath))
            return &other;
    }
    return nullptr;
}
