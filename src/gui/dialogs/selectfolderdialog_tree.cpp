// The cloud tree of the folder chooser: roots, levels loaded from the
// service, followed shares, clicks and renames.

#include "gui/dialogs/selectfolderdialog.h"
#include "gui/dialogs/selectfolderdialog_form.h"

#include "gui/dialogs/filefoldertreeitem.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudselectfoldercache.h"
#include "engine/foldermodel/folderpairingrule.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The root's path is also the prefix of the paths below it, which is why onCloudClicked can use it
// both to recognise the root and to recognise its folders.
const QString kHomeRoot = QStringLiteral("vmos://");
const QString kFollowingRoot = QStringLiteral("Favorites://");
const QString kDocuments = QStringLiteral("vmos://Documents");
const QString kHiddenGroups = QStringLiteral("vmos://Groups");
const QString kFolderIcon = QStringLiteral(":/resources/folder.png");
const QString kIcons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");

// Values other than 1 and 2 get the plain icon, so an unknown access value still shows one.
QString shareIcon(int access)
{
    if (access == 2)
        return kIcons + QStringLiteral("folder_fav_coll_24.png");
    if (access == 1)
        return kIcons + QStringLiteral("folder_fav_wsplus_24.png");
    return kIcons + QStringLiteral("folder_fav_ws24.png");
}

} // namespace

// The first drive of a kind the chooser shows, with the Following root
// before it when a pair is chosen.
void SelectFolderDialog::buildCloudRoots()
{
    // With a local choice only, both root pointers stay null and the cloud tree stays empty.
    if (m_mode == LocalOnly)
        return;
    QList<QTreeWidgetItem*> roots;
    if (m_mode == FolderPair) {
        // The id "-1" belongs to no folder on the service. Together with the path it lets
        // isFollowingRoot tell this item apart, and requestLevel then asks for the shares instead
        // of a folder.
        m_followingRoot = new FileFolderTreeItem(tr("Following"), kFollowingRoot, QStringLiteral("-1"));
        m_followingRoot->setIcon(0, QIcon(kIcons + QStringLiteral("star_green.png")));
        roots << m_followingRoot;
    }
    const QList<CloudDrive*> drives = CloudProfile::instance()->drives();
    for (CloudDrive* drive : drives) {
        const QString& system = drive->system();
        if (system != QLatin1String("home") && system != QLatin1String("extra-drive")
            && system != QLatin1String("blob-drive"))
            continue;
        if (system == QLatin1String("home"))
            m_driveRoot = new FileFolderTreeItem(tr("Cloud Drive"), kHomeRoot, drive->folderId());
        else
            m_driveRoot = new FileFolderTreeItem(drive->name() + QStringLiteral(" (") + drive->sysname()
                                                     + QStringLiteral(":)"),
                                                 drive->sysname() + QStringLiteral("://"),
                                                 drive->folderId());
        m_driveRoot->setIcon(0, QIcon(QStringLiteral(":/resources/harddisk_network.png")));
        roots << m_driveRoot;
        break;
    }
    for (QTreeWidgetItem* root : roots) {
        // Enabled but not selectable: a root can be opened, yet it is not highlighted as a choice.
        // The indicator is forced because the children are not known before the first expansion.
        root->setFlags(Qt::ItemIsEnabled);
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    ui->treeWidgetFileList->addTopLevelItems(roots);
    if (m_driveRoot) {
        setCurrentCloudItem(m_driveRoot);
        // Expanding works only once the item is in a tree, so this has to follow
        // addTopLevelItems().
        m_driveRoot->setExpanded(true);
    }
}

QString SelectFolderDialog::pathScheme(const QString& path)
{
    const int colon = path.indexOf(QStringLiteral("://"));
    return colon < 0 ? path : path.left(colon);
}

bool SelectFolderDialog::isFollowingRoot(const FileFolderTreeItem* item) const
{
    return item && item->path() == kFollowingRoot && item->folderId() == QLatin1String("-1");
}

FileFolderTreeItem* SelectFolderDialog::currentCloudItem() const
{
    return static_cast<FileFolderTreeItem*>(ui->treeWidgetFileList->currentItem());
}

// Sets the current item for the dialog's own reasons, which is no pick of
// the user's.
void SelectFolderDialog::setCurrentCloudItem(FileFolderTreeItem* item)
{
    // setCurrentItem() emits its signal before it returns, so the flag is up exactly while
    // onCurrentCloudItemChanged could mistake the change for a pick of the user's. A null item
    // clears the current one.
    m_settingCurrent = true;
    ui->treeWidgetFileList->setCurrentItem(item);
    m_settingCurrent = false;
}

QString SelectFolderDialog::pairingRefusal(const FileFolderTreeItem* item) const
{
    // The rule is left out, which counts as no refusal, outside pair mode, without an item or
    // user, and for the Following root and the shares directly below it.
    if (m_mode != FolderPair || !item || !m_user || isFollowingRoot(item)
        || (m_followingRoot && item->parent() == m_followingRoot))
        return QString();
    QStringList ids;
    // Walks from the item up to its root and prepends, so the ids end up root first: ids 9, 5 and
    // 1 on the way up become 1, 5, 9.
    for (const QTreeWidgetItem* at = item; at; at = at->parent())
        ids.prepend(static_cast<const FileFolderTreeItem*>(at)->folderId());
    return FolderPairingRule::check(FolderPairingRule::placeOf(item->path(), ids), m_pairLocalPath,
                                    m_user);
}

bool SelectFolderDialog::offerable(const FileFolderTreeItem* item)
{
    // Answers are kept by path, refusals included, so a repeated question does not reach the disk.
    // The item must not be null.
    const auto known = m_offerable.constFind(item->path());
    if (known != m_offerable.constEnd())
        return known.value();
    const bool may = pairingRefusal(item).isEmpty();
    m_offerable.insert(item->path(), may);
    return may;
}

void SelectFolderDialog::onCurrentCloudItemChanged(QTreeWidgetItem* current)
{
    // A folder below a root that the user makes current (click or keys) is
    // the user's choice from then on.
    if (!m_settingCurrent && current && current->parent())
        m_userPicked = true;
}

// Picks the first root with the same scheme and then goes down one name at a time. It sees loaded
// levels only, so null can also mean that a folder on the way has not been fetched yet.
FileFolderTreeItem* SelectFolderDialog::findItemByPath(const QString& path) const
{
    const int colon = path.indexOf(QStringLiteral("://"));
    if (colon < 0)
        return nullptr;
    const QString scheme = path.left(colon);
    FileFolderTreeItem* item = nullptr;
    for (int i = 0; i < ui->treeWidgetFileList->topLevelItemCount(); ++i) {
        auto* top = static_cast<FileFolderTreeItem*>(ui->treeWidgetFileList->topLevelItem(i));
        if (pathScheme(top->path()) == scheme) {
            item = top;
            break;
        }
    }
    if (!item || item->path() == path)
        return item;
    const QStringList parts = path.mid(colon + 3).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        item = item->childByName(part);
        if (!item)
            return nullptr;
    }
    return item;
}

// Each request is kept in m_requests until the handlers of the answers call releaseAnswered().
void SelectFolderDialog::requestLevel(FileFolderTreeItem* item)
{
    if (isFollowingRoot(item))
        loadFavorites();
    else
        m_requests.add(
            m_client->getFolderXML(pathScheme(item->path()), item->folderId(), QStringLiteral("selectFolder")));
}

void SelectFolderDialog::onExpanding(QTreeWidgetItem* treeItem)
{
    auto* item = static_cast<FileFolderTreeItem*>(treeItem);
    // Remembered even when nothing is requested, because onFailedExpanding uses it to decide which
    // level to ask for again.
    m_lastExpanded = item;
    if (item->isLoaded())
        return;
    requestLevel(item);
}

void SelectFolderDialog::onFolderLoaded(CloudFolder* folder)
{
    m_requests.releaseAnswered();
    if (!folder)
        return;
    ui->newRemoteFolderButton->setEnabled(true);
    // The answer is matched by its path and not by m_lastExpanded, since the user may have
    // expanded another item before it came.
    FileFolderTreeItem* item = findItemByPath(folder->path());
    if (!item) {
        qDebug() << "SelectFolderDialog: Item not found: " << folder->path();
        return;
    }
    // A second answer for the same level is dropped here, so it neither adds items nor moves the
    // selection.
    if (item->isLoaded())
        return;
    // A link without child folders stays unloaded, so that its next
    // expansion asks again.
    if (!(folder->isLink() && folder->childFolderCount() == 0))
        addChildFolders(item, folder);
    ui->remoteLoadingLabel->hide();
    ui->treeWidgetFileList->show();

    // Until the user picks, each loaded level chooses again, as the wanted folder may have just
    // appeared. The opener's path has no fallback; otherwise "Documents" comes first and the home
    // root second.
    if (!m_userPicked) {
        FileFolderTreeItem* current = nullptr;
        if (m_selectOpenerPath) {
            current = findItemByPath(m_cloudPath);
        } else {
            current = findItemByPath(kDocuments);
            if (!current)
                current = findItemByPath(kHomeRoot);
        }
        // Nothing the pairing rule would refuse is offered as the choice:
        // "Documents" holds the default folder's cloud folder.
        if (current && !offerable(current))
            current = nullptr;
        // May be null, when nothing was found or the rule refused it; the tree then has no current
        // item and the user has to choose.
        setCurrentCloudItem(current);
    }
    cloudPath();
    item->sortChildren(0, Qt::AscendingOrder);
}

void SelectFolderDialog::addChildFolders(FileFolderTreeItem* item, CloudFolder* folder)
{
    QList<QTreeWidgetItem*> added;
    for (int i = 0; i < folder->childFolderCount(); ++i) {
        CloudFolder* child = folder->childFolderAt(i);
        // Keeps an item that is already there, such as a folder added by onPathCreated before its
        // parent's level was loaded.
        if (item->childByName(child->name()))
            continue;
        bool twice = false;
        // The new items are not children yet, so childByName cannot find them. Of two folders
        // called "Photos" in one answer, the first gets an item and the second is skipped.
        for (QTreeWidgetItem* other : qAsConst(added))
            twice = twice || static_cast<FileFolderTreeItem*>(other)->folderName() == child->name();
        if (twice)
            continue;
        const QString path = FileFolderTreeItem::childPath(item->path(), child->name());
        // The whole path is compared, so a folder named "Groups" deeper in the drive is still
        // listed.
        if (path == kHiddenGroups)
            continue;
        auto* childItem = new FileFolderTreeItem(child->name(), path, child->id());
        childItem->setIcon(0, QIcon(kFolderIcon));
        // A link gets the indicator even with no known children, because expanding it is the way
        // to ask for its content.
        childItem->setChildIndicatorPolicy(child->childFolderCount() > 0 || child->isLink()
                                               ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        added << childItem;
    }
    item->setLoaded(true);
    item->addChildren(added);
}

void SelectFolderDialog::loadFavorites()
{
    // The unique connection keeps the slot from running twice when the root is expanded again
    // before the answer. onloadedFavorites disconnects it, so the dialog listens only while it
    // waits.
    connect(m_client, qOverload<CloudFavoriteFolder*, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites), this,
            &SelectFolderDialog::onloadedFavorites, Qt::UniqueConnection);
    m_requests.add(m_client->getFavorites(QStringLiteral("true")));
}

void SelectFolderDialog::onloadedFavorites(CloudFavoriteFolder* folder)
{
    m_requests.releaseAnswered();
    disconnect(m_client, qOverload<CloudFavoriteFolder*, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites), this,
               &SelectFolderDialog::onloadedFavorites);
    // Without an answer to show, the shares already in the tree stay.
    if (!m_followingRoot || !folder)
        return;
    // The old share items go; nothing may point at them afterwards.
    const QList<QTreeWidgetItem*> old = m_followingRoot->takeChildren();
    // takeChildren() has passed the items to this method, which deletes them below, so the members
    // pointing at one are reset first. m_lastExpanded moves to the Following root, which leaves a
    // retry something valid to ask for.
    for (QTreeWidgetItem* item : old) {
        if (item == m_parentItem)
            m_parentItem = nullptr;
        if (item == m_renameItem)
            m_renameItem = nullptr;
        if (item == m_lastExpanded)
            m_lastExpanded = m_followingRoot;
    }
    qDeleteAll(old);

    QList<QTreeWidgetItem*> shares;
    for (int i = 0; i < folder->childFolderCount(); ++i) {
        // Children of another type carry no share data and are left out.
        auto* share = dynamic_cast<CloudFavoriteFolder*>(folder->childFolderAt(i));
        if (!share)
            continue;
        auto* item = new FileFolderTreeItem(share->name(), folder->name() + share->name(), share->id());
        // These fields are what onCloudClicked copies into the dialog, where the opener reads them
        // after Accepted.
        item->setFavoriteType(share->access());
        item->setFavoriteId(share->favoriteId());
        item->setWebShareId(share->webShareId());
        item->setSharingUsername(share->sharingUserName());
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setIcon(0, QIcon(shareIcon(share->access())));
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        shares << item;
    }
    if (folder->childFolderCount() > 0)
        m_followingRoot->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_followingRoot->addChildren(shares);
    m_followingRoot->sortChildren(0, Qt::AscendingOrder);
}

void SelectFolderDialog::onFolderXMLFailed(bool)
{
    m_requests.releaseAnswered();
    qDebug() << "Failed to find the folderXML";
    // No folder can be started from the button while the tree is hidden; onFailedExpanding turns
    // it on again.
    ui->newRemoteFolderButton->setEnabled(false);
    ui->treeWidgetFileList->hide();
    ui->remoteLoadingLabel->setText(tr("Failed to connect with Quorvel.\nTrying to reconnect..."));
    ui->remoteLoadingLabel->show();
    QTimer::singleShot(retryInterval, this, &SelectFolderDialog::onFailedExpanding);
}

void SelectFolderDialog::onFailedExpanding()
{
    // Before the first expansion there is no last item, and the drive root is tried instead. The
    // tree is shown again without waiting for the answer; another failure hides it and starts the
    // next wait, so the attempts go on until one succeeds.
    FileFolderTreeItem* item = m_lastExpanded ? m_lastExpanded : m_driveRoot;
    if (item && !item->isLoaded())
        requestLevel(item);
    ui->remoteLoadingLabel->hide();
    ui->treeWidgetFileList->show();
    ui->newRemoteFolderButton->setEnabled(true);
}

void SelectFolderDialog::onCloudClicked(QModelIndex)
{
    FileFolderTreeItem* item = currentCloudItem();
    if (!item)
        return;
    // A click on the home or Following root opens or closes it and leaves the stored choice as it
    // was.
    if (item->path() == kHomeRoot || isFollowingRoot(item)) {
        if (item->isExpanded()) {
            item->setExpanded(false);
        } else {
            item->setExpanded(true);
            ui->cloudPathLabel->clear();
        }
        return;
    }
    if (!item->parent())
        return;
    // A direct child of the Following root is a share, so its ids go with the choice along with
    // its path.
    if (item->parent() == m_followingRoot) {
        m_favorite = true;
        m_favoriteType = item->favoriteType();
        m_favoriteId = item->favoriteId();
        m_webShareId = item->webShareId();
        m_sharingUsername = item->sharingUsername();
        ui->cloudPathLabel->setText(item->path());
        return;
    }
    m_favorite = false;
    m_favoriteType = -1;
    m_favoriteId.clear();
    ui->cloudPathLabel->setText(item->path().contains(kHomeRoot) ? replaceDriveName(item->path(), true)
                                                                 : item->path());
}

void SelectFolderDialog::onItemChanged(QTreeWidgetItem* treeItem)
{
    auto* item = static_cast<FileFolderTreeItem*>(treeItem);
    const QString text = item->text(0);
    if (text == item->path().split(QLatin1Char('/')).last())
        return;
    if (m_creating || m_renamePending || !item->parent())
        return;
    m_renamePending = true;
    m_renameItem = item;
    // The new name is kept until the service answers; onFolderRenamed then makes it the item's
    // folder name.
    m_renameText = text;
    auto* parent = static_cast<FileFolderTreeItem*>(item->parent());
    m_requests.add(m_client->modifyFolder(parent->folderId(), item->folderId(), text, QString()));
}

void SelectFolderDialog::onFolderRenamed(QString folderId)
{
    m_requests.releaseAnswered();
    // An answer for another folder does not end the rename that is still waiting.
    if (!m_renameItem || m_renameItem->folderId() != folderId)
        return;
    m_renamePending = false;
    m_renameItem->setFolderName(m_renameText);
    m_renameItem = nullptr;
}

// A refused rename ends the pending one: the item shows its folder's name
// again, and renames and new folders can start once more.
void SelectFolderDialog::onRenameFailed(bool)
{
    m_requests.releaseAnswered();
    if (!m_renamePending)
        return;
    m_renamePending = false;
    FileFolderTreeItem* item = m_renameItem;
    m_renameItem = nullptr;
    // The item may be gone, as onloadedFavorites clears the pointer when it replaces the shares.
    if (item)
        item->setText(0, item->folderName());
}
