// New local and cloud folders made from the folder chooser.

#include "gui/dialogs/selectfolderdialog.h"
#include "gui/dialogs/selectfolderdialog_form.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudpath.h"
#include "cloud/cloudselectfoldercache.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/resolvepathrequest.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMutexLocker>
#include <QTimer>

namespace {

// The sync folder whose cloud path the new path equals or contains; the
// first in list order when several do.
SyncFolder* syncFolderAt(User* user, const QString& path)
{
    // Without a user there is no list to search, and the caller then builds its request without a
    // sync folder.
    if (!user)
        return nullptr;
    // The mutex is held for the whole walk, so that code taking the same mutex cannot change the
    // list between the count and the access.
    QMutexLocker lock(&user->mutex());
    for (int i = 0; i < user->folderCount(); ++i) {
        SyncFolder* folder = user->folderAt(i);
        // An empty cloud path is ruled out first, because contains() is true for an empty string
        // and such a folder would match whatever path is asked for.
        if (folder && !folder->cloudPath().isEmpty() && path.contains(folder->cloudPath()))
            return folder;
    }
    return nullptr;
}

} // namespace

QString SelectFolderDialog::askFolderName(const QString& title)
{
    // Each round builds a fresh dialog, so a refused name is not carried over. The loop ends with
    // an accepted name or, on cancel, with an empty string, which both callers take as the sign to
    // stop.
    for (;;) {
        QInputDialog input(this);
        input.setWindowTitle(title);
        input.setLabelText(tr("Enter a new folder name"));
        input.setStyleSheet(SelectFolderStyles::boxSheet(QStringLiteral("QInputDialog")));
        DialogSupport::fitTitle(&input);
        if (input.exec() != QDialog::Accepted)
            return QString();
        const QString name = input.textValue();
        // A typed name becomes a folder below the chosen one: one safe
        // folder name, never empty, never a way out of that folder.
        if (DialogSupport::isSafeFolderName(name))
            return name;
        showMessageBox(title, tr("Please enter a folder name. It cannot be empty, \".\" or \"..\" "
                                 "and cannot contain \"/\"."));
    }
}

// A creation runs over several events: the parent is found in the cache or resolved,
// createFolderXMLLoaded asks for the name and sends the request, and onPathCreated or
// onPathCreateFail ends it. m_creating stays set meanwhile and blocks a second start here as well
// as renames in onItemChanged.
void SelectFolderDialog::onNewRemoteFolder()
{
    if (m_creating || m_renamePending)
        return;
    m_creating = true;
    m_askName = true;
    // The parent is remembered now, because the user may make another item current while the
    // lookup runs.
    m_parentItem = currentCloudItem();
    if (!m_parentItem) {
        showMessageBox(tr("Missing Cloud folder parent"),
                       tr("Please select a Quorvel folder you want to add a folder into"));
        m_creating = false;
        return;
    }
    if (CloudSelectFolderCache::findByPath(m_parentItem->path())) {
        createFolderXMLLoaded();
        return;
    }
    auto* resolver = new ResolvePathRequest(m_parentItem->path());
    // Held by the dialog, so that a lookup still running when it closes goes
    // with it.
    resolver->setParent(this);
    m_resolver = resolver;
    // Both outcomes are connected before execute(), so that an answer cannot arrive before there
    // is a slot for it.
    connect(resolver, &ResolvePathRequest::pathResolved, this, &SelectFolderDialog::createFolderXMLLoaded);
    connect(resolver, &ResolvePathRequest::pathResolveFailed, this, &SelectFolderDialog::onFailedResolve);
    resolver->execute(m_client);
}

void SelectFolderDialog::createFolderXMLLoaded()
{
    // The lookup of the parent has done its work (its folder is in the cache).
    if (m_resolver) {
        // deleteLater() is used because this slot may be running from the resolver's own signal.
        m_resolver->deleteLater();
        m_resolver = nullptr;
    }
    if (!m_parentItem) {
        m_creating = false;
        return;
    }
    m_parentItem->setExpanded(true);
    if (!m_askName)
        return;
    // Cleared before the name dialog runs its own event loop, so that a second call arriving
    // meanwhile does not ask twice.
    m_askName = false;
    const QString typed = askFolderName(tr("Create New Remote Folder"));
    // The parent is tested again because events are handled while the name dialog is open, and
    // onloadedFavorites may delete the item and clear the pointer in that time.
    if (typed.isEmpty() || !m_parentItem) {
        m_creating = false;
        return;
    }
    const QString parentPath = m_parentItem->path();
    const QString name = uniqueFolderName(typed, parentPath);
    m_newFolderPath = parentPath.endsWith(QStringLiteral("://")) ? parentPath + name
                                                                 : parentPath + QLatin1Char('/') + name;
    CreatePathRequest* request = nullptr;
    if (SyncFolder* folder = syncFolderAt(m_user, m_newFolderPath))
        request = new CreatePathRequest(m_newFolderPath, folder, QString(), nullptr, true);
    else
        request = new CreatePathRequest(m_newFolderPath, true);
    m_createRequest = request;
    connect(request, &CreatePathRequest::pathCreated, this, &SelectFolderDialog::onPathCreated);
    connect(request, &CreatePathRequest::failedCreatePath, this, &SelectFolderDialog::onPathCreateFail);
    request->execute(m_client);
}

QString SelectFolderDialog::uniqueFolderName(QString name, QString parentPath)
{
    QMutexLocker lock(CloudSelectFolderCache::mutex());
    CloudFolder* parent = CloudSelectFolderCache::findByPath(parentPath);
    if (!parent)
        return name;
    QString candidate = name;
    // The suffix is put on the typed name, not on the last candidate, so numbers do not pile up.
    // With "Photos" and "Photos - 1" taken, the loop tries both and stops at "Photos - 2".
    for (int number = 1; parent->childFolderByName(candidate); ++number)
        candidate = name + QStringLiteral(" - ") + QString::number(number);
    return candidate;
}

void SelectFolderDialog::onPathCreated(CreatePathRequest* request)
{
    m_creating = false;
    CloudFolder* folder = CloudSelectFolderCache::findByPath(m_newFolderPath);
    if (folder && m_parentItem) {
        auto* item = new FileFolderTreeItem(folder->name(), m_newFolderPath, folder->id());
        // Marked as loaded because a folder just made has no children to fetch; expanding it then
        // sends no request.
        item->setLoaded(true);
        item->setIcon(0, QIcon(QStringLiteral(":/resources/folder.png")));
        m_parentItem->addChild(item);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        setCurrentCloudItem(item);
        // The new folder is what the user made it for: it stays chosen.
        m_userPicked = true;
        cloudPath();
        m_parentItem->sortChildren(0, Qt::AscendingOrder);
    }
    // A request the dialog no longer holds is left alone. The held one is deleted later, since its
    // signal is still being delivered.
    if (request == m_createRequest) {
        request->deleteLater();
        m_createRequest = nullptr;
    }
}

void SelectFolderDialog::onPathCreateFail(CreatePathRequest* request, bool internetConnectionLost,
                                          bool folderAlreadyExist)
{
    m_creating = false;
    QString text;
    if (internetConnectionLost) {
        qDebug() << "SelectFolderDialog::onPathCreateFail() -> Failed to create folder, no connection";
        text = tr("Failed to create a new folder on Quorvel,\nno internet connection found,\nplease try again. ");
    } else if (folderAlreadyExist) {
        qDebug() << "SelectFolderDialog::onPathCreateFail() -> Failed to create folder,folder already exists";
        text = tr("Folder already exists on Quorvel,\nplease try again. ");
    } else {
        qDebug() << "SelectFolderDialog::onPathCreateFail() -> Failed to create folder,unknown error";
        text = tr("Failed to create a new folder on Quorvel,\nplease try again. ");
    }
    const bool retry = showMessageBox(tr("Failed to create folder"), text, true);
    if (request == m_createRequest) {
        request->deleteLater();
        m_createRequest = nullptr;
    }
    // The retry starts again from the beginning: it takes the item that is current after the 5
    // seconds as the parent and asks for a name anew.
    if (retry)
        QTimer::singleShot(retryInterval, this, &SelectFolderDialog::onNewRemoteFolder);
}

void SelectFolderDialog::onFailedResolve(bool internetConnectionLost, bool)
{
    m_creating = false;
    QString text;
    if (internetConnectionLost) {
        qDebug() << "SelectFolderDialog::onFailedResolve() -> Failed to create folder, no connection";
        text = tr("Failed to create a new folder on Quorvel,\nno internet connection found,\nplease try again. ");
    } else {
        qDebug() << "SelectFolderDialog::onFailedResolve() -> Failed to create folder,unknown error";
        text = tr("Failed to create a new folder on Quorvel,\nplease try again. ");
    }
    const bool retry = showMessageBox(tr("Failed to create folder"), text, true);
    if (m_resolver) {
        m_resolver->deleteLater();
        m_resolver = nullptr;
    }
    if (retry)
        QTimer::singleShot(retryInterval, this, &SelectFolderDialog::onNewRemoteFolder);
}

void SelectFolderDialog::onNewLocalFolder()
{
    if (!m_dirModel)
        return;
    const QModelIndex index = ui->treeViewFileListan->currentIndex();
    const QString name = askFolderName(tr("Create New Local Folder"));
    if (name.isEmpty())
        return;
    const QString parentPath = m_dirModel->filePath(index);
    // mkdir() makes a single level and returns false when the folder already exists. Unlike a
    // cloud folder, the name gets no number, and the tree stays as it was.
    const bool made = QDir(parentPath).mkdir(name);
    qDebug() << "Skapades mappen:" << (made ? "true" : "false");
    if (!made)
        return;
    const QString path = parentPath + QLatin1Char('/') + name;
    const QModelIndex created = m_dirModel->index(path);
    ui->treeViewFileListan->setCurrentIndex(created);
    ui->treeViewFileListan->expand(created);
    ui->localPathLabel->setText(path);
}
