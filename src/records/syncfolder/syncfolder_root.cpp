// The root of a sync folder: the directory it was paired with (reached
// directly or through a link), recorded by device and inode the first time
// a run finds it, and the
// root's own marker, which a move or restore by the user carries along.
//
// Threads: used on the sync thread only (the controller and its requests).
#include "foundation/utils/foldermarker.h"
#include "records/syncfolder/syncfolder.h"

#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"

#include <QDebug>

namespace {

QString identityText(const FolderRoot::Identity& identity)
{
    return QString::number(identity.device) + QLatin1Char(':') + QString::number(identity.inode);
}

FolderRoot::Identity identityFrom(const QString& text)
{
    FolderRoot::Identity identity;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return identity;
    bool deviceRead = false;
    bool inodeRead = false;
    identity.device = parts.at(0).toULongLong(&deviceRead);
    identity.inode = parts.at(1).toULongLong(&inodeRead);
    identity.known = deviceRead && inodeRead;
    return identity;
}

} // namespace

FolderRoot::Identity SyncFolder::pairedRoot()
{
    if (!m_rootIdentityRead || m_rootIdentityPath != m_localPath) {
        m_rootIdentityPath = m_localPath;
        m_rootIdentity = identityFrom(SyncFolderDBFacade::rootIdentity(m_rowId, m_localPath));
        m_rootIdentityRead = true;
    }
    return m_rootIdentity;
}

void SyncFolder::recordRoot(const FolderRoot::Identity& identity)
{
    m_rootIdentityPath = m_localPath;
    m_rootIdentity = identity;
    m_rootIdentityRead = true;
    SyncFolderDBFacade::storeRootIdentity(m_rowId, m_localPath, identityText(identity));
}

void SyncFolder::markRoot()
{
    if (!rootIsPaired())
        return;
    const QString id = m_snapshot ? m_snapshot->folderId() : QString();
    // Until the cloud folder is known there is nothing to name; the next
    // run writes it.
    if (id.isEmpty() || FolderMarker::folderIdIn(m_localPath, m_name) == id)
        return;
    Utility::createLocalFolderIdFile(m_localPath, id, m_name);
}

FolderRoot::Verdict SyncFolder::checkRoot(bool adopt)
{
    const QString markerId = m_snapshot ? m_snapshot->folderId() : QString();
    FolderRoot::Identity found;
    const FolderRoot::Verdict verdict = FolderRoot::look(m_localPath, pairedRoot(), markerId, m_name, &found);
    // The drive mounted again is the paired folder itself, wherever it is
    // looked at: its new device number is recorded at once.
    if (verdict == FolderRoot::Remounted) {
        qWarning().noquote() << "The root's drive was mounted again: \"" + m_localPath + "\" "
                                    + identityText(found);
        recordRoot(found);
    }
    if (!adopt)
        return verdict;
    if (verdict == FolderRoot::FirstSeen || verdict == FolderRoot::Moved) {
        qWarning().noquote() << (verdict == FolderRoot::Moved ? "The root was moved or restored: \""
                                                             : "The root is recorded: \"")
                                    + m_localPath + "\" " + identityText(found);
        recordRoot(found);
    }
    if (FolderRoot::isUsable(verdict))
        markRoot();
    return verdict;
}

void SyncFolder::adoptRoot()
{
    FolderRoot::Identity found;
    if (FolderRoot::look(m_localPath, FolderRoot::Identity(), QString(), m_name, &found) != FolderRoot::FirstSeen)
        return;
    recordRoot(found);
    markRoot();
}
