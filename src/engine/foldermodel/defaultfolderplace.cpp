#include "engine/foldermodel/defaultfolderplace.h"

#include "engine/foldermodel/folderpathrule.h"
#include "foundation/utils/foldermarker.h"
#include "records/syncfolder/syncfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

const QString kCloudPath = QStringLiteral("vmos://Documents/Quorvel");

QString key(const QString& userName)
{
    return userName + QStringLiteral("/_defaultFolder");
}

} // namespace

QString DefaultFolderPlace::cloudPath()
{
    return kCloudPath;
}

QString DefaultFolderPlace::folderName()
{
    return SyncFolder::nameOfCloudPath(kCloudPath);
}

QString DefaultFolderPlace::remembered(const QString& userName)
{
    if (userName.isEmpty())
        return QString();
    return QSettings().value(key(userName)).toString();
}

void DefaultFolderPlace::remember(const QString& userName, const QString& path)
{
    if (userName.isEmpty() || path.isEmpty() || remembered(userName) == path)
        return;
    QSettings settings;
    settings.setValue(key(userName), path);
    settings.sync();
}

DefaultFolderPlace::Holder DefaultFolderPlace::holderOf(const QString& path, const QString& userName,
                                                        const QString& ownCloudId)
{
    // The marker is named after the sync folder, which is named after its
    // cloud folder: "Quorvel (2)" holds ".qvfid_Quorvel" as well.
    const QString marked = FolderMarker::folderIdIn(path, folderName());
    if (!marked.isEmpty()) {
        const QString own = remembered(userName);
        if (!own.isEmpty() && FolderPathRule::samePath(path, own))
            return ThisAccount;
        if (!ownCloudId.isEmpty() && marked == ownCloudId)
            return ThisAccount;
        return Another;
    }
    // A marker of another name: the root of another sync folder, or a
    // folder inside one; or a marked folder around or inside it. The
    // pairing rule's look at the markers decides, as for any folder.
    return FolderPairingRule::markedFolder(FolderPairingRule::placeOf(cloudPath()), path).isEmpty() ? Unmarked
                                                                                                    : Another;
}

bool DefaultFolderPlace::needsOwnCloudId(const QStringList& bases, const QString& userName)
{
    if (!remembered(userName).isEmpty())
        return false;
    return std::any_of(bases.cbegin(), bases.cend(), [&userName](const QString& base) {
        return !base.isEmpty() && holderOf(QDir(base).filePath(folderName()), userName, QString()) == Another;
    });
}

DefaultFolderPlace::Placement DefaultFolderPlace::choose(const QString& base, const QString& userName,
                                                         const QString& ownCloudId,
                                                         const QList<FolderPairingRule::OtherAccount>& others,
                                                         const QStringList& earlierBases)
{
    Placement placement;
    for (const QString& earlier : earlierBases) {
        if (earlier.isEmpty() || FolderPathRule::samePath(earlier, base))
            continue;
        // Numbered there as well, when another account's folder had the
        // name: the places are walked as far as folders stand in them.
        const QString own = FolderPathRule::freePath(earlier, folderName(), [&userName, &ownCloudId](const QString& at) {
            return QFileInfo(at).isDir() && holderOf(at, userName, ownCloudId) != ThisAccount;
        });
        if (!own.isEmpty() && holderOf(own, userName, ownCloudId) == ThisAccount) {
            placement.path = QDir::toNativeSeparators(own);
            placement.foundByMarker = true;
            return placement;
        }
    }
    placement.path = FolderPairingRule::freePath(
            base, folderName(), QList<SyncFolder*>(), others,
            [&placement, &userName, &ownCloudId](const QString& candidate) {
                if (holderOf(candidate, userName, ownCloudId) != Another)
                    return false;
                placement.passedOver << QDir::toNativeSeparators(candidate);
                return true;
            });
    placement.path = QDir::toNativeSeparators(placement.path);
    placement.foundByMarker =
            !placement.path.isEmpty() && holderOf(placement.path, userName, ownCloudId) == ThisAccount;
    return placement;
}
