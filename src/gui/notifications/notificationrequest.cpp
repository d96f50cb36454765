/*
 * Holds the texts behind each kind of tray balloon. A request composes its title and message on
 * construction and again whenever another request is merged into it, when the wording for content
 * changes from one named file to a count. The base class keeps the merged requests and the path
 * helpers, while each subclass supplies buildMessage.
 */
#include "gui/notifications/notificationrequest.h"

NotificationRequest::NotificationRequest(int type, QObject* parent)
    : QObject(parent), requestType(type)
{
}

// Merging hands over ownership, so a merged request must not be deleted anywhere else.
NotificationRequest::~NotificationRequest()
{
    qDeleteAll(merged);
}

bool NotificationRequest::merge(NotificationRequest* other)
{
    // Taking the same request twice would count it twice and delete it twice in the destructor.
    if (merged.contains(other))
        return false;
    merged.append(other);
    // Reaches the subclass's version, so the title shows the new count at once.
    buildMessage();
    return true;
}

// "docs/a.txt" gives "a.txt". The backslash is tried only when there is no "/" at all, so
// "docs/a\\b" gives "a\\b". A path ending in "/" gives an empty string.
QString NotificationRequest::lastPart(const QString& path)
{
    int at = path.lastIndexOf(QLatin1Char('/'));
    if (at < 0)
        at = path.lastIndexOf(QLatin1Char('\\'));
    return at < 0 ? path : path.mid(at + 1);
}

// "/docs/a.txt" gives "/docs", and "/a.txt" gives an empty string. A path without "/" comes back
// whole, and backslashes are not considered here.
QString NotificationRequest::folderPart(const QString& path)
{
    const int at = path.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? path : path.left(at);
}

NotificationRequestWsInvite::NotificationRequestWsInvite(int webShareType, QString webShareId,
                                                         QString webShareName, QString sharingUserName,
                                                         QString sharingFirstName, QString sharingLastName,
                                                         QObject* parent)
    : NotificationRequest(WsInvite, parent),
      webShareType(webShareType),
      webShareId(webShareId),
      webShareName(webShareName),
      sharingUserName(sharingUserName),
      sharingFirstName(sharingFirstName),
      sharingLastName(sharingLastName)
{
    // Named with its class because virtual dispatch does not reach further subclasses during
    // construction. Calling it here makes the title readable right away, as the manager logs it
    // before rebuilding the texts.
    NotificationRequestWsInvite::buildMessage();
}

QString NotificationRequestWsInvite::webShareTypeText() const
{
    // These names are not passed through tr, so they stay English inside the translated message; a
    // type outside 0 to 2 gets the default text.
    switch (webShareType) {
    case 0: return QStringLiteral("WebShare");
    case 1: return QStringLiteral("WebShare+ (Upload possible)");
    case 2: return QStringLiteral("Collaboration (Full Sync)");
    default: return QStringLiteral("No Information");
    }
}

void NotificationRequestWsInvite::buildMessage()
{
    requestTitle = tr("New WebShare Invite");
    // Both names go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside the first name is left alone.
    requestMessage = tr("'%1 %2' Invites you to follow a WebShare.\n").arg(sharingFirstName, sharingLastName)
                     + tr("WebShare name: '%1'\n").arg(webShareName)
                     + tr("WebShare type: '%1'").arg(webShareTypeText());
}

NotificationRequestNewContentInFav::NotificationRequestNewContentInFav(
    QString favoriteId, QString favoriteName, QString addingUser, QString fileName,
    QString fileAction, QObject* parent)
    : NotificationRequest(NewContentInFav, parent),
      favoriteId(favoriteId),
      favoriteName(favoriteName),
      addingUser(addingUser),
      fileName(fileName),
      fileAction(fileAction.toLower()),
      filePart(lastPart(fileName))
{
    NotificationRequestNewContentInFav::buildMessage();
}

void NotificationRequestNewContentInFav::buildMessage()
{
    // The line break belongs to the translated texts here; a count of
    // files ends without a full stop, unlike a sync folder's.
    requestTitle = merged.isEmpty() ? tr("'%1' was %2.\n").arg(filePart, fileAction)
                                    : tr("%1 files added/changed\n").arg(merged.size() + 1);
    // Names only the share, so it reads the same however many requests were merged.
    requestMessage = tr("The WebShare '%1' has been updated\n").arg(favoriteName);
}

NotificationRequestNewContentInSF::NotificationRequestNewContentInSF(QString rootId,
                                                                     QString syncFolderPath,
                                                                     QString filePath,
                                                                     QString fileActionStr,
                                                                     QObject* parent)
    : NotificationRequest(NewContentInSf, parent),
      rootId(rootId),
      syncFolderPath(syncFolderPath),
      filePath(filePath),
      fileAction(fileActionStr.toLower()),
      folderName(lastPart(syncFolderPath)),
      filePart(lastPart(filePath))
{
    NotificationRequestNewContentInSF::buildMessage();
}

void NotificationRequestNewContentInSF::buildMessage()
{
    // The request counts itself along with the merged ones: two merged requests give "3 files
    // added/changed." The line break is added outside tr, so translations of these texts must not
    // contain one.
    requestTitle = (merged.isEmpty() ? tr("'%1' was %2.").arg(filePart, fileAction)
                                     : tr("%1 files added/changed.").arg(merged.size() + 1))
                   + QLatin1Char('\n');
    requestMessage = tr("Folder '%1' has been updated").arg(folderName) + QLatin1Char('\n');
}
