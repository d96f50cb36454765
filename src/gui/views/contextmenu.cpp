/*
 * Builds and runs the right-click menus of the folder tiles, one for the user's own folders and
 * one for followed ones. The constructors make the fixed actions once, and buildForFolder empties
 * the menu and adds those that fit the folder's state, so a menu can be rebuilt. showForFolder
 * then blocks in exec until the menu closes. A triggered action reaches an onContext slot, which
 * emits one signal carrying the folder; the menu itself changes nothing in the folder.
 */
#include "gui/views/contextmenu.h"

#include "records/syncfolder/syncfolder.h"

#include <QAction>
#include <QCursor>
#include <QToolTip>
#include <QIcon>

namespace {

const QString kIcons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");

QIcon menuIcon(const char* name)
{
    return QIcon(kIcons + QLatin1String(name));
}

// Text, enabled state and icon of the sync entry by the folder's status.
struct SyncEntry {
    const char* text;
    bool enabled;
    const char* icon;
};

// Statuses 0 and 4 offer a sync; 5 and 6 show a disabled line about the removal or abort; any
// other status offers to skip, but with folderSyncMode 1 that entry is disabled. QT_TRANSLATE_NOOP
// only marks the text, and prepareSyncAction translates it.
SyncEntry syncEntryFor(const SyncFolder* folder)
{
    switch (folder->status()) {
    case 0:
    case 4:
        return {QT_TRANSLATE_NOOP("ContextMenu", "&Sync Folder Now"), true, "Play96x86.png"};
    case 5:
        return {QT_TRANSLATE_NOOP("ContextMenu", "&Removing folder..."), false, "Play96x86.png"};
    case 6:
        return {QT_TRANSLATE_NOOP("ContextMenu", "&Folder is Aborting..."), false, "Play96x86.png"};
    default:
        if (folder->folderSyncMode() == 1)
            return {QT_TRANSLATE_NOOP("ContextMenu", "&Cannot Skip Sync on Folder"), false,
                    "Paus96x86.png"};
        return {QT_TRANSLATE_NOOP("ContextMenu", "&Skip Sync on Folder"), true, "Paus96x86.png"};
    }
}

// Takes every entry out of the menu; the menu's own actions stay for the
// next build, the separators made by the last one go.
void takeEntries(QMenu* menu, const QList<QAction*>& kept)
{
    // A copy is walked because removeAction alters the menu's own list.
    const QList<QAction*> shown = menu->actions();
    for (QAction* action : shown) {
        menu->removeAction(action);
        // removeAction only detaches, so a separator left undeleted would stay a child of the menu
        // and pile up with each build.
        if (!kept.contains(action))
            delete action;
    }
}

bool removing(const SyncFolder* folder)
{
    return folder->status() == 5 || folder->status() == 6;
}

} // namespace

ContextMenu::ContextMenu(QWidget* parent)
    : QMenu(parent)
{
    // The menu is the parent of its actions, so it also frees those that a build leaves out.
    openFolderAction = new QAction(tr("Open Folder"), this);
    openInBrowserAction = new QAction(tr("Open In Browser"), this);
    syncAction = new QAction(menuIcon("Play96x86.png"), tr("Sync now"), this);
    shareAction = new QAction(menuIcon("share.png"), tr("Share Folder"), this);
    removeAction = new QAction(menuIcon("delete2_48.png"), tr("Remove"), this);
    activationAction = new QAction(QString(), this);
    settingsAction = new QAction(tr("Settings"), this);
    connect(openFolderAction, &QAction::triggered, this, &ContextMenu::onContextOpenFolder);
    connect(openInBrowserAction, &QAction::triggered, this, &ContextMenu::onContextOpenInBrowser);
    connect(syncAction, &QAction::triggered, this, &ContextMenu::onContextSync);
    connect(shareAction, &QAction::triggered, this, &ContextMenu::onContextShare);
    connect(removeAction, &QAction::triggered, this, &ContextMenu::onContextRemoveFolder);
    connect(activationAction, &QAction::triggered, this, &ContextMenu::onContextInactivateFolder);
    connect(settingsAction, &QAction::triggered, this, &ContextMenu::onContextSettings);
}

QString ContextMenu::styleSheetText()
{
    return QStringLiteral(
        "QMenu{border: 1px solid #999; background-color:qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop: 0 #FFFFFF, stop: 1 #FFFFFF);}QMenu::item{background-color: transparent;}"
        "QMenu::item:selected{background-color: transparent;color: #0e78e1;}");
}

void ContextMenu::showForFolder(SyncFolder* target)
{
    if (!buildForFolder(target))
        return;
    // The card's tip stays hidden while its menu is open.
    QToolTip::hideText();
    exec(QCursor::pos());
}

bool ContextMenu::buildForFolder(SyncFolder* target)
{
    // Checked before anything changes, so a refused folder leaves the previous folder and entries
    // in place.
    if (!target || target->cloudPath().isEmpty())
        return false;
    folder = target;
    takeEntries(this, {openFolderAction, openInBrowserAction, syncAction, shareAction,
                       removeAction, activationAction, settingsAction});
    if (!folder->isFavorite())
        addAction(shareAction);
    addAction(openFolderAction);
    addAction(openInBrowserAction);
    addSeparator();
    // An inactivated folder gets neither a sync entry nor settings; a suggested one loses only the
    // sync entry. With status 0, neither flag set and no favorite mark, the order is share, open,
    // browser, sync, settings, activation, remove.
    if (!folder->isInactivated() && !folder->isSuggested()) {
        prepareSyncAction();
        addAction(syncAction);
        addSeparator();
    }
    if (!folder->isInactivated())
        addAction(settingsAction);
    prepareActivationAction();
    addAction(activationAction);
    // Offered for the default folder too: its removal dialog says why that
    // folder stays.
    if (!removing(folder))
        addAction(removeAction);
    setStyleSheet(styleSheetText());
    return true;
}

void ContextMenu::prepareSyncAction()
{
    const SyncEntry entry = syncEntryFor(folder);
    // Translated in the context ContextMenu, the one that the markers in syncEntryFor name, so the
    // two must stay alike.
    syncAction->setText(tr(entry.text));
    syncAction->setEnabled(entry.enabled);
    if (entry.icon)
        syncAction->setIcon(QIcon(kIcons + QLatin1String(entry.icon)));
    syncAction->setToolTip(QString());
}

void ContextMenu::prepareActivationAction()
{
    // Statuses 5 and 6 win over the folder's flags. Text and enabled state are both set on each
    // path, because the action is kept from one build to the next and would otherwise show the
    // last folder's state.
    if (folder->status() == 6) {
        activationAction->setText(tr("&Folder is Aborting..."));
        activationAction->setEnabled(false);
    } else if (folder->status() == 5) {
        activationAction->setText(tr("&Removing folder..."));
        activationAction->setEnabled(false);
    } else {
        activationAction->setEnabled(true);
        activationAction->setText(folder->isInactivated() || folder->isSuggested()
                                      ? tr("&Activate")
                                      : tr("&Inactivate"));
    }
}

// folder is a QPointer and turns null if the folder is destroyed while the menu is open; the slot
// then emits nothing, and the other slots here do the same.
void ContextMenu::onContextSettings()
{
    if (folder)
        emit showSettings(folder);
}

void ContextMenu::onContextShare()
{
    if (folder)
        emit shareFolder(folder);
}

void ContextMenu::onContextSync()
{
    if (!folder)
        return;
    // Decided by isBusy at the moment of the click, not by the entry's text, so a folder that
    // became busy while the menu stood open is stopped, not synced.
    if (folder->isBusy())
        emit stopFolder(folder);
    else
        emit syncFolder(folder);
}

void ContextMenu::onContextOpenFolder()
{
    if (folder)
        emit openFolder(folder);
}

void ContextMenu::onContextOpenInBrowser()
{
    if (folder)
        emit openInBrowser(folder);
}

void ContextMenu::onContextRemoveFolder()
{
    if (folder)
        emit removeFolder(folder);
}

void ContextMenu::onContextInactivateFolder()
{
    if (!folder)
        return;
    // The same test picks the text in prepareActivationAction. Change both together, or the entry
    // would do the opposite of what it says.
    if (folder->isInactivated() || folder->isSuggested())
        emit activateFolder(folder);
    else
        emit inactivateFolder(folder);
}

// ---------------------------------------------------------------------------

ContextMenuFollow::ContextMenuFollow(QWidget* parent)
    : QMenu(parent)
{
    syncAction = new QAction(tr("Sync"), this);
    openFolderAction = new QAction(tr("Open Folder"), this);
    openInBrowserAction = new QAction(tr("Open In Browser"), this);
    unfollowAction = new QAction(tr("Unfollow"), this);
    connect(syncAction, &QAction::triggered, this, &ContextMenuFollow::onContextSync);
    connect(openFolderAction, &QAction::triggered, this, &ContextMenuFollow::onContextOpenFolder);
    connect(openInBrowserAction, &QAction::triggered, this,
            &ContextMenuFollow::onContextOpenInBrowser);
    connect(unfollowAction, &QAction::triggered, this,
            &ContextMenuFollow::onContextUnfollowWebshare);
}

void ContextMenuFollow::showForFolder(SyncFolder* target)
{
    if (!buildForFolder(target))
        return;
    // The card's tip stays hidden while its menu is open.
    QToolTip::hideText();
    exec(QCursor::pos());
}

bool ContextMenuFollow::buildForFolder(SyncFolder* target)
{
    if (!target || target->cloudPath().isEmpty())
        return false;
    folder = target;
    takeEntries(this, {syncAction, openFolderAction, openInBrowserAction, unfollowAction});
    addAction(openFolderAction);
    addAction(openInBrowserAction);
    addSeparator();
    addAction(syncAction);
    addAction(unfollowAction);
    // Exactly one of open and sync is enabled: with a local path the folder can be opened, without
    // one it can be synced. The browser and unfollow entries don't depend on it.
    const bool hasLocal = !folder->localPath().isEmpty();
    openFolderAction->setEnabled(hasLocal);
    syncAction->setEnabled(!hasLocal);
    setStyleSheet(ContextMenu::styleSheetText());
    return true;
}

void ContextMenuFollow::onContextSync()
{
    if (folder)
        emit syncFolder(folder);
}

void ContextMenuFollow::onContextOpenFolder()
{
    if (folder)
        emit openFolder(folder);
}

void ContextMenuFollow::onContextOpenInBrowser()
{
    if (folder)
        emit openInBrowser(folder);
}

void ContextMenuFollow::onContextUnfollowWebshare()
{
    if (folder)
        emit unfollowWebshare(folder);
}
