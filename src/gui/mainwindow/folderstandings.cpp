/*
 * Turns a folder's standing into the words shown for it: the single-folder of() switches on the
 * standing and fills a notice, and the list overload gathers the notices that have a text. An
 * empty text is the mark of nothing to report, be it a synced folder or a null pointer. No state
 * is kept between calls, so a notice is a snapshot and has to be built again after a standing
 * changes.
 */
#include "gui/mainwindow/folderstandings.h"

#include <QCoreApplication>

namespace {

// The window's translation context: these texts are the window's.
QString t(const char* text)
{
    return QCoreApplication::translate("SyncManager", text);
}

// Names listed in a text at most; the rest are counted.
const int kNamesShown = 5;

QString shareName(const SyncFolder* folder)
{
    return folder->cloudPath().section(QStringLiteral("://"), -1).section(QLatin1Char('/'), -1, -1,
                                                                          QString::SectionSkipEmpty);
}

} // namespace

QString FolderStandings::shareEndedText(const QString& share, const QString& owner, const QString& localPath,
                                        const QStringList& unsent)
{
    // One arg() call with all three values fills the places in a single pass, so a "%1" inside a
    // share or folder name is not taken for a place to fill.
    QString text = t("The share \"%1\" of %2 has ended: the folder \"%3\" is no longer synced.")
                       .arg(share, owner, localPath);
    if (unsent.isEmpty())
        return text + QLatin1Char(' ') + t("Its files stay on this computer.");
    QStringList names = unsent.mid(0, kNamesShown);
    // Seven unsent changes give five names and "2 more"; exactly five give the names alone.
    if (unsent.size() > kNamesShown)
        names << t("%1 more").arg(unsent.size() - kNamesShown);
    // The plural text has three places and the singular two. The inner arg() puts the count into
    // the plural's %1 only, which leaves two places in either text for the path and the names.
    return text + QLatin1Char(' ')
           + (unsent.size() == 1 ? t("1 change never went up; it is kept only on this computer, in \"%1\": %2.")
                                 : t("%1 changes never went up; they are kept only on this computer, in \"%2\": %3.")
                                       .arg(unsent.size()))
                 .arg(localPath, names.join(QStringLiteral(", ")));
}

FolderStandings::Notice FolderStandings::of(const SyncFolder* folder)
{
    Notice notice;
    if (!folder)
        return notice;
    notice.folderPath = folder->localPath();
    notice.standing = folder->standing();
    switch (notice.standing) {
    case SyncFolder::Held:
        notice.title = t("A folder is not synced");
        notice.text = t("The folder \"%1\" is not synced: %2. It is synced again once the folder is back in its "
                        "place.")
                          .arg(folder->localPath(), folder->rootProblem());
        break;
    case SyncFolder::ShareEnded:
        notice.title = t("A followed share has ended");
        notice.text = shareEndedText(shareName(folder), folder->sharingUsername(), folder->localPath(),
                                     folder->unsentChanges());
        break;
    case SyncFolder::NotWritable:
        notice.title = t("A folder cannot be written into");
        notice.text = t("The folder \"%1\" cannot be written into: what the cloud holds for it comes down as "
                        "soon as it can be written again.")
                          .arg(folder->unwritablePath());
        break;
    // Title and text stay empty here, which is what makes the list overload drop the folder.
    case SyncFolder::Synced:
        break;
    }
    return notice;
}

QList<FolderStandings::Notice> FolderStandings::of(const QList<SyncFolder*>& folders)
{
    QList<Notice> notices;
    for (const SyncFolder* folder : folders) {
        const Notice notice = of(folder);
        if (!notice.text.isEmpty())
            notices << notice;
    }
    return notices;
}

QString FolderStandings::homeText(int count)
{
    return count == 1 ? t("1 folder is not synced") : t("%1 folders are not synced").arg(count);
}

QString FolderStandings::trayText(int count)
{
    return count == 1 ? t("(1 folder not synced)") : t("(%1 folders not synced)").arg(count);
}
