// The follow dialog's invitations and newly shared folders: the two queues,
// the invitation page with the sender's avatar, and the favourites list
// that finds shares this computer does not sync yet.

#include "gui/dialogs/followwebsharedialog.h"

#include "gui/mainwindow/appheader.h"
#include "gui/dialogs/dialogsupport.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudselectfoldercache.h"
#include "gui/dialogs/sharinglinks.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDateTime>
#include <QMutexLocker>

#include <memory>

namespace {

// The share id the service uses for its own welcome share.
const char* const welcomeShareId = "649139";
const int newShareDays = 30;

} // namespace

// An empty share name means that no invitation is on the page, so currentInvite doubles as the
// busy sign. While it is filled, or showingPending is set, a new invitation goes to the end of
// pendingInvites; otherwise it takes the page at once.
void FollowWebshareDialog::newInvite(Utility::WebShareInvite invite)
{
    openedFromTray = false;
    if (!currentInvite.webShare.name.isEmpty() || showingPending) {
        bringUp();
        qDebug().noquote() << "newInvite, added invite to pending: \"" + invite.webShare.name + "\"";
        pendingInvites.append(invite);
        updatePendingCount();
        return;
    }
    currentInvite = invite;
    // Kept in step with currentInvite, because rejectInvite takes the id it deletes from
    // currentShare.
    currentShare = invite.webShare;
    clearInputFields();
    showPage(InvitePage);
}

// Moves the dialog on to the next waiting item, invitations before folders. False means that both
// queues are empty; rejectInvite, acceptSync and declineSync then close the dialog.
bool FollowWebshareDialog::showNextPending()
{
    clearCurrentInvite();
    if (!pendingInvites.isEmpty()) {
        // newInvite queues whatever it gets while showingPending is set, so the flag is dropped
        // for this call and raised again afterwards. Left raised, the invitation just taken from
        // the front would go back to the end and its page would not open.
        showingPending = false;
        newInvite(pendingInvites.takeFirst());
        updatePendingCount();
        showingPending = true;
        return true;
    }
    if (!newFavorites.isEmpty()) {
        show();
        updatePendingCount();
        showingPending = true;
        onFollowWebshareSuccess(newFavorites.takeFirst());
        return true;
    }
    showingPending = false;
    return false;
}

// Builds the text from the two numbers alone. 2 invitations and 1 folder give "You have received 2
// new shares and you are following 1 new share."; 0 and 3 give "You are following 3 new shares.";
// a total below two gives an empty text, which blanks the label.
QString FollowWebshareDialog::pendingCountText(int invites, int folders)
{
    QString text;
    if (invites + folders < 2)
        return text;
    if (invites > 0)
        text = invites == 1 ? tr("You have received %1 new share").arg(1)
                            : tr("You have received %1 new shares").arg(invites);
    // QString::arg fills the lowest-numbered marker in its string, so %2 takes the folder count
    // although this part has no %1.
    if (folders > 0 && invites > 0)
        text += folders == 1 ? tr(" and you are following %2 new share.").arg(1)
                             : tr(" and you are following %2 new shares").arg(folders);
    else if (folders > 0)
        text = folders == 1 ? tr("You are following %2 new share.").arg(1)
                            : tr("You are following %2 new shares.").arg(folders);
    return text;
}

void FollowWebshareDialog::updatePendingCount()
{
    ui->lblPendingInvites->setText(pendingCountText(pendingInvites.size(), newFavorites.size()));
}

void FollowWebshareDialog::showInviteDetails()
{
    const Utility::WebShare& share = currentInvite.webShare;
    const QString sender = share.sharingUser.firstName + QLatin1Char(' ') + share.sharingUser.lastName;
    const QString quotedName = QLatin1Char('\'') + share.name + QLatin1Char('\'');
    // Passing both texts to one arg call fills the markers in a single pass, so a "%2" inside the
    // sender's name stays as typed.
    header->setTitle(tr("%1 has shared %2 with you").arg(sender, quotedName));
    ui->iconShareType->setPixmap(Utility::cachedPixmap(Utility::accessLevelIcon(share.access)));
    // Names and the message come from another user: shown as text only,
    // with the message's line breaks kept.
    const QString message = currentInvite.message.isEmpty()
        ? tr("I'd like to share something with you")
        : QLatin1Char('"') + currentInvite.message + QLatin1Char('"');
    // Both password labels go away for a share without a password. Otherwise the masked text set
    // below has one bullet per character, so six characters show as six bullets.
    ui->lblDescPassword->setVisible(!share.password.isEmpty());
    ui->lblInvitePassword->setVisible(!share.password.isEmpty());
    ui->lblFromUser->show();
    ui->lblInviteMessage->show();
    // By default a QLabel guesses whether its text is markup, so a name containing tags could be
    // rendered. The format is fixed before the name goes in.
    ui->lblFromUser->setTextFormat(Qt::PlainText);
    ui->lblFromUser->setText(tr("From %1:").arg(sender));
    ui->lblInviteMessage->setTextFormat(Qt::RichText);
    ui->lblInviteMessage->setText(SharingLinks::richText(message));
    // The password travels with the follow; on screen it stays masked.
    ui->lblInvitePassword->setText(QString(share.password.size(), QChar(0x2022)));
    ui->followDescription->setText(tr("Would you like to follow this share and add it to your account?"));
    // The link under the page names this share; it opens only when clicked.
    showOpenWebLink();
    updatePendingCount();
}

// ---------------------------------------------------------------------------
// Avatar

void FollowWebshareDialog::loadInviteAvatar()
{
    // getAvatar is overloaded: the cast picks the signal that carries the picture's bytes, while
    // the call at the end, with a QString, starts the request.
    const auto avatarSignal = static_cast<void (QuorvelUnthreaded::*)(QByteArray)>(&QuorvelUnthreaded::getAvatar);
    // Without this, each load would add another connection and the slots would run several times
    // per answer. It stands before the empty check so that an answer emitted later for an earlier
    // invitation cannot replace the default picture.
    disconnect(apiClient, avatarSignal, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::getAvatarFailed, this, nullptr);
    const QString avatar = currentInvite.webShare.sharingUser.avatar;
    if (avatar.isEmpty()) {
        setDefaultAvatar();
        return;
    }
    connect(apiClient, avatarSignal, this, &FollowWebshareDialog::onGetAvatarSuccess);
    connect(apiClient, &QuorvelUnthreaded::getAvatarFailed, this, &FollowWebshareDialog::onGetAvatarFailed);
    apiClient->getAvatar(avatar);
}

void FollowWebshareDialog::onGetAvatarSuccess(QByteArray avatarData)
{
    QPixmap picture;
    // Empty or undecodable data makes loadFromData return false, and the default picture is used.
    if (!picture.loadFromData(avatarData)) {
        setDefaultAvatar();
        return;
    }
    // The picture is fitted into 48 by 48 without distortion: 200 by 100 becomes 48 by 24.
    setAvatarImage(picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FollowWebshareDialog::onGetAvatarFailed()
{
    disconnect(apiClient, static_cast<void (QuorvelUnthreaded::*)(QByteArray)>(&QuorvelUnthreaded::getAvatar),
               this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::getAvatarFailed, this, nullptr);
    qDebug() << "onGetAvatarFailed: ";
    setDefaultAvatar();
}

void FollowWebshareDialog::setDefaultAvatar()
{
    setAvatarImage(Utility::cachedPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/pictures/avatar.png"))
                       .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FollowWebshareDialog::setAvatarImage(const QPixmap& picture)
{
    header->setIcon(picture);
}

// ---------------------------------------------------------------------------
// Follow or reject an invitation

void FollowWebshareDialog::followInvite()
{
    currentShare = currentInvite.webShare;
    sendFollowRequest(QStringLiteral("true"));
    apiClient->deleteLifeStream(currentShare.id);
}

void FollowWebshareDialog::rejectInvite()
{
    // Must come before showNextPending, which may overwrite currentShare with the next
    // invitation's share.
    apiClient->deleteLifeStream(currentShare.id);
    if (!showNextPending())
        reject();
}

void FollowWebshareDialog::clearCurrentInvite()
{
    currentInvite = Utility::WebShareInvite();
    ui->lblPendingInvites->clear();
}

// ---------------------------------------------------------------------------
// Newly shared folders

void FollowWebshareDialog::getAllFavorites(bool dontHide)
{
    // An invitation on the dialog or waiting behind it stays in view: the
    // look for new folders at sign-in may come after the invitations did,
    // and nothing shows the dialog again for them.
    const bool holdsInvitations = !currentInvite.webShare.name.isEmpty() || !pendingInvites.isEmpty();
    if (!dontHide && !holdsInvitations)
        hide();
    // One list request at a time: favoritesRequest stays set until an answer slot clears it. A
    // call in between may still hide the dialog.
    if (favoritesRequest)
        return;
    CloudSelectFolderCache::clear();
    connect(apiClient,
            static_cast<void (QuorvelUnthreaded::*)(QDomElement, QuorvelRequest*)>(&QuorvelUnthreaded::loadedFavorites),
            this, &FollowWebshareDialog::onGetAllFavorites, Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::favoriteListFailed, this,
            &FollowWebshareDialog::onGetAllFavoritesFailed, Qt::UniqueConnection);
    // Both answer slots compare their request with this pointer and drop the answer while it is
    // null, so it has to be stored before the answer arrives.
    favoritesRequest = apiClient->getFavorites(QString());
}

bool FollowWebshareDialog::isNewlySharedFolder(const QDomElement& element)
{
    const Utility::Favorite favorite = Utility::favoriteFromXml(element);
    // At noon UTC on 31 March the limit is noon on 1 March. A share created exactly then still
    // counts as new; one without a valid date does not.
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-newShareDays);
    if (!favorite.created.isValid() || favorite.created < oldest)
        return false;
    std::unique_ptr<CloudFavoriteFolder> folder(CloudFavoriteFolder::fromFavoriteXML(element));
    if (!folder || folder->webShareId() == QLatin1String(welcomeShareId))
        return false;
    {
        // The lock covers only the walk through the user's folders and is released before the
        // declined favourites are read.
        QMutexLocker locker(&mutex);
        for (SyncFolder* synced : user->folders()) {
            if (synced && synced->folderType() == 2 && synced->favoriteId() == folder->favoriteId())
                return false;
        }
    }
    // acceptSync and declineSync both store the favourite through this facade, so a share answered
    // either way drops out here.
    for (const Utility::Favorite& declined : RejectedFavoriteDBFacade::getRejectedFavorites()) {
        if (declined.id == folder->favoriteId())
            return false;
    }
    return folder->type() == QLatin1String("folder");
}

bool FollowWebshareDialog::isOffered(const QString& favoriteId) const
{
    // Every list names the shares offered by the lists before it: each is
    // offered once, whether it waits in the queue or its page is the one
    // open (a list asked for meanwhile may have hidden the dialog).
    if (ui->stackedWidget->currentIndex() == DonePage && currentFavorite.id == favoriteId)
        return true;
    for (const QDomElement& queued : newFavorites) {
        if (queued.attribute(QStringLiteral("id")) == favoriteId)
            return true;
    }
    return false;
}

void FollowWebshareDialog::onGetAllFavorites(QDomElement elem, QuorvelRequest* request)
{
    if (!favoritesRequest || request != favoritesRequest)
        return;  // another window's list
    disconnect(apiClient,
               static_cast<void (QuorvelUnthreaded::*)(QDomElement, QuorvelRequest*)>(&QuorvelUnthreaded::loadedFavorites),
               this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::favoriteListFailed, this, nullptr);
    // The request came in as the signal's argument, so it is deleted later from the event loop and
    // not while the signal may still be in delivery. Clearing the pointer lets getAllFavorites ask
    // again.
    favoritesRequest->deleteLater();
    favoritesRequest = nullptr;

    const QDomNodeList nodes = elem.elementsByTagName(QStringLiteral("favorite"));
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement favorite = nodes.at(i).toElement();
        // isOffered also sees what this loop has just appended, so an id listed twice is queued
        // once.
        if (isNewlySharedFolder(favorite) && !isOffered(favorite.attribute(QStringLiteral("id"))))
            newFavorites.append(favorite);
    }
    // With showingPending already set, the new folders just wait in the queue until
    // showNextPending reaches them.
    if (!showingPending && !newFavorites.isEmpty()) {
        // The list's answer comes by itself, whoever asked for it.
        DialogSupport::showUnasked(this);
        showingPending = true;
        updatePendingCount();
        if (!openedFromTray)
            onFollowWebshareSuccess(newFavorites.takeFirst());
    }
}

void FollowWebshareDialog::onGetAllFavoritesFailed(bool internetConnectionDown, bool driveNoteFound,
                                                   bool authenticationerror, QuorvelRequest* request)
{
    Q_UNUSED(internetConnectionDown);
    Q_UNUSED(driveNoteFound);
    Q_UNUSED(authenticationerror);
    // As with a successful answer, only the dialog's own request is handled. Folders already in
    // newFavorites stay queued.
    if (!favoritesRequest || request != favoritesRequest)
        return;
    disconnect(apiClient,
               static_cast<void (QuorvelUnthreaded::*)(QDomElement, QuorvelRequest*)>(&QuorvelUnthreaded::loadedFavorites),
               this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::favoriteListFailed, this, nullptr);
    favoritesRequest->deleteLater();
    favoritesRequest = nullptr;
    setBusy(false, tr("Fetching Favorites..."));
}
