// The root of a sync folder: the directory it was paired with (reached
// directly or through a link), recorded by device and inode the first time
// a run of a never synced folder finds it, and kept with the folder's row
// for as long as the folder is paired; and the root's own marker, which a
// move or restore by the user carries along.
//
// Threads: used on the sync thread only (the controller and its requests).
#include "foundation/utils/foldermarker.h"
#include "records/syncfolder/syncfolder.h"

#include "records/localdb/facades/folderdbfacade.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"

#include <QDebug>
#include <QRegularExpression>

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

void SyncFolder::setId(int id)
{
    if (id == m_rowId)
        return;
    m_rowId = id;
    // A row made anew for a folder whose root is known (its first insert
    // after the root was recorded, or a row written again) carries the
    // identity on: without it the next start would take whatever the root
    // leads to then for a first sight. Otherwise it is read for the new row.
    if (m_rootIdentityRead && m_rootIdentity.known && m_rootIdentityPath == m_localPath)
        SyncFolderDBFacade::storeRootIdentity(m_rowId, m_localPath, identityText(m_rootIdentity));
    else
        m_rootIdentityRead = false;
}

bool SyncFolder::neverSynced() const
{
    if (lastSync().isValid())
        return false;
    return !m_snapshot || !FolderDBFacade::treeHasRows(m_snapshot->folderId());
}

void SyncFolder::markRoot()
{
    const FolderRoot::Verdict verdict = checkRoot(false);
    if (verdict != FolderRoot::Paired && verdict != FolderRoot::Remounted)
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
    const FolderRoot::Identity paired = pairedRoot();
    FolderRoot::Identity found;
    FolderRoot::Verdict verdict =
        FolderRoot::look(m_localPath, paired, markerId, m_name, !paired.known && neverSynced(), &found);
    // A folder added without its cloud folder's id known (the pairing rule
    // took its marker on trust then) meets the marker again once the run
    // has learnt the id: a marker of another cloud folder under this
    // folder's name means another pairing's folder, whose files must not go
    // up into this cloud folder nor its marker be written over. Until the
    // folder's first sync ends, nothing here wrote that marker.
    static const QRegularExpression cloudId(QStringLiteral("^[0-9]+$"));
    if (FolderRoot::isUsable(verdict) && cloudId.match(markerId).hasMatch()
        && FolderMarker::marksAnotherFolder(m_localPath, markerId, m_name) && neverSynced())
        verdict = FolderRoot::Claimed;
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
    if (FolderRoot::look(m_localPath, FolderRoot::Identity(), QString(), m_name, true, &found) != FolderRoot::FirstSeen)
        return;
    recordRoot(found);
    markRoot();
}
