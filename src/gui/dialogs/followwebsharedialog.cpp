/*
 * Runs a dialog that moves through a stack of pages: entering a share, giving its password,
 * answering an invitation, and deciding whether to sync what was followed. showPage sets up a
 * page's titles and buttons and brings the dialog up, while onBtnNext and onBtnBack choose their
 * action from the page now shown. Input ends up in currentShare, which sendFollowRequest hands to
 * the API client; followRequest stays non-null while the answer is pending and also decides what
 * Back does. The client's success and failure signals are connected just for that time, so a
 * follow has to be started and withdrawn through the methods here.
 */
#include "gui/dialogs/followwebsharedialog.h"

#include "gui/dialogs/dialogsupport.h"
#include "gui/mainwindow/appheader.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "gui/widgets/progressspinner.h"
#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "cloud/cloudselectfoldercache.h"
#include "gui/dialogs/sharinglinks.h"
#include "gui/dialogs/sharingprompts.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/uiutility.h"

#include <QDebug>
#include <QEvent>

// The order in the body matters: setupUi creates the widgets that the rest refers to, and the
// spinner and status label must exist before resetInputState, which uses both through setBusy. The
// destructor calls apiClient while a request is pending, so the client has to outlive the dialog.
FollowWebshareDialog::FollowWebshareDialog(User* user, QuorvelUnthreaded* apiClient,
                                           FolderModelSync* folderModel,
                                           SyncController* syncController, bool frameless,
                                           QWidget* parent)
    : QDialog(parent),
      ui(new Ui::FollowWebshareDialog),
      folderModel(folderModel),
      syncController(syncController),
      apiClient(apiClient),
      user(user),
      prompts(SharingPrompts::standard())
{
    ui->setupUi(this);
    if (frameless) {
        // The translucent window leaves the area outside the rounded corners and the 6-pixel
        // margin unpainted, so the white central widget appears as the window's shape.
        setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        ui->centralWidget->setStyleSheet(QStringLiteral(
            "QWidget #centralWidget{background:#fff; border-radius: 10px; border: 1px solid #000; margin: 6px;}"));
        ui->centralLayout->setContentsMargins(6, 6, 6, 6);
    } else {
        ui->centralWidget->setStyleSheet(
            QStringLiteral("QWidget #centralWidget{background:#fff; border:none; margin: 0px;}"));
        ui->centralLayout->setContentsMargins(0, 0, 0, 0);
        // The 12 pixels are the 6-pixel left and right margins of the frameless layout, which this
        // variant does without.
        setMaximumWidth(maximumWidth() - 12);
    }

    currentShare.sharingUser.userName = QLatin1String("");
    currentShare.name = QLatin1String("");
    currentShare.password = QLatin1String("");
    ui->lblFailed->setText(QString());
    ui->lblManualUrl->setText(QV_WEBSHARE_ROOT);

    headerTitle = tr("You can sync your followed WebShares in the next step");
    // The header is created without a parent; adding it to the layout gives it one, and with that
    // an owner.
    header = new AppHeader(3, user, headerTitle, frameless);
    ui->headerLayout->addWidget(header, 0, 0);
    // Titles carry names other users chose: never read as markup.
    if (header->titleLabel())
        header->titleLabel()->setTextFormat(Qt::PlainText);
    // The label shows the share's name, which its owner chose, and gets its line break from a
    // newline character, which plain text keeps.
    ui->lblPasswordText->setTextFormat(Qt::PlainText);
    connect(header, &AppHeader::onCloseClicked, this, &QDialog::close);
    connect(header, &AppHeader::onMinimizeClicked, this, &QWidget::showMinimized);

    spinner = new ProgressSpinner(ui->progressWidget);
    spinner->setColor(QColor(52, 121, 195, 255));
    spinner->setSize(30, 30);
    statusLabel = new QLabel(ui->progressWidget);
    statusLabel->setStyleSheet(QStringLiteral("QLabel { color: #444; }"));
    ui->progressLayout->addWidget(spinner);
    ui->progressLayout->addItem(new QSpacerItem(7, 7, QSizePolicy::Fixed, QSizePolicy::Fixed));
    ui->progressLayout->addWidget(statusLabel);
    ui->progressWidget->setAlignment(Qt::AlignCenter);

    toggleInputMode();
    // The radio buttons take no keyboard focus, so it stays in the text field that applyInputMode
    // selects for the mode.
    ui->rbManual->setFocusPolicy(Qt::NoFocus);
    ui->rbCopyLink->setFocusPolicy(Qt::NoFocus);
    ui->lblPasswordTitle->setStyleSheet(QStringLiteral("QLabel #lblPasswordTitle {color: #000;}"));
    ui->txtPassword->setStyleSheet(QStringLiteral("QLineEdit #txtPassword {padding: 3px;color: #000;}"));

    if (frameless) {
        // The casts give the braced list a single element type; with mixed widget classes the
        // range-for could not deduce one.
        for (QWidget* widget : {static_cast<QWidget*>(ui->txtPassword), static_cast<QWidget*>(ui->txtLocalPath),
                                static_cast<QWidget*>(ui->txtUsername), static_cast<QWidget*>(ui->txtWebshareName),
                                static_cast<QWidget*>(ui->grbManualInput), static_cast<QWidget*>(ui->grbCopyLink)})
            UiUtility::setDropShadow(widget, QColor(160, 160, 160, 150));
        UiUtility::setDropShadow(ui->txtCopyLink, QColor(0, 0, 0));
    }
    for (QPushButton* button : {ui->btnBack, ui->btnNext, ui->btnBrowseLocal})
        UiUtility::setButtonStyle(button, frameless ? 10 : 15);

    ui->lblOpenWeb->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    showOpenWebLink();

    // Both fields feed one slot, which reads the two texts itself because the signal carries just
    // the text of the field that changed.
    connect(ui->txtUsername, &QLineEdit::textChanged, this, &FollowWebshareDialog::onUpdateManualUrlLabel);
    connect(ui->txtWebshareName, &QLineEdit::textChanged, this, &FollowWebshareDialog::onUpdateManualUrlLabel);
    connect(ui->txtLocalPath, &QLineEdit::textChanged, this, &FollowWebshareDialog::onLocalPathChanged);
    // Clicking or selecting anywhere in a group switches to its mode. One user action can fire
    // several of these signals, so the slots check the mode before toggling; a bare toggle would
    // flip back on the second signal.
    connect(ui->rbCopyLink, &QRadioButton::clicked, this, &FollowWebshareDialog::onGrbCopyLinkClicked);
    connect(ui->grbCopyLink, &ClickableGroupBox::onMouseClicked, this, &FollowWebshareDialog::onGrbCopyLinkClicked);
    connect(ui->txtCopyLink, &ClickableLineEdit::onMouseClicked, this, &FollowWebshareDialog::onGrbCopyLinkClicked);
    connect(ui->txtCopyLink, &QLineEdit::selectionChanged, this, &FollowWebshareDialog::onGrbCopyLinkClicked);
    connect(ui->rbManual, &QRadioButton::clicked, this, &FollowWebshareDialog::onGrbManualInputClicked);
    connect(ui->grbManualInput, &ClickableGroupBox::onMouseClicked, this,
            &FollowWebshareDialog::onGrbManualInputClicked);
    for (ClickableLineEdit* edit : {ui->txtUsername, ui->txtWebshareName}) {
        connect(edit, &QLineEdit::selectionChanged, this, &FollowWebshareDialog::onGrbManualInputClicked);
        connect(edit, &ClickableLineEdit::onMouseClicked, this, &FollowWebshareDialog::onGrbManualInputClicked);
    }
    connect(ui->btnBrowseLocal, &QPushButton::clicked, this, &FollowWebshareDialog::onBtnBrowseLocal);
    connect(ui->btnBack, &QPushButton::clicked, this, &FollowWebshareDialog::onBtnBack);
    connect(ui->btnNext, &QPushButton::clicked, this, &FollowWebshareDialog::onBtnNext);
    // Enter calls onBtnNext directly and so works even while the Next button is disabled;
    // submitShareInput has its own check for a pending request.
    for (ClickableLineEdit* edit : {ui->txtPassword, ui->txtCopyLink, ui->txtUsername, ui->txtWebshareName})
        connect(edit, &ClickableLineEdit::onEnterPressed, this, &FollowWebshareDialog::onBtnNext);
    // The header's close button arrives here too, since QDialog turns closing a visible dialog
    // into reject().
    connect(this, &QDialog::rejected, this, &FollowWebshareDialog::onClose);

    // Must come after the widgets have been added: the size that fits the content then becomes the
    // maximum, so the dialog can't be enlarged.
    resetInputState();
    adjustSize();
    setMaximumSize(size());
    qDebug().nospace() << "FollowWebshareDialog geometry: (" << width() << ", " << height() << ")";

    QFont small(QStringLiteral("Tahoma"));
    small.setPixelSize(11);
    for (QWidget* widget : {static_cast<QWidget*>(ui->lblUrl), static_cast<QWidget*>(ui->lblSharename),
                            static_cast<QWidget*>(ui->lblShareLink), static_cast<QWidget*>(ui->lblmanInput),
                            static_cast<QWidget*>(ui->lblUsername), static_cast<QWidget*>(ui->txtCopyLink),
                            static_cast<QWidget*>(ui->txtPassword), static_cast<QWidget*>(ui->txtUsername),
                            static_cast<QWidget*>(ui->txtWebshareName), static_cast<QWidget*>(ui->lblManualUrl),
                            static_cast<QWidget*>(ui->txtLocalPath), static_cast<QWidget*>(ui->lblOpenWeb),
                            static_cast<QWidget*>(ui->label), static_cast<QWidget*>(ui->label_3)})
        widget->setFont(small);
    QFont italic = small;
    italic.setItalic(true);
    ui->lblInviteMessage->setFont(italic);
    QFont large(QStringLiteral("Tahoma"));
    large.setPixelSize(15);
    ui->followDescription->setFont(large);
    ui->lblSyncFavText->setFont(large);
}

// Pending requests are withdrawn first, while the members and widgets their answers would touch
// still exist. The ui object has no QObject parent to delete it, so it is freed by hand, last.
FollowWebshareDialog::~FollowWebshareDialog()
{
    cancelFollow();
    if (favoritesRequest)
        apiClient->abortRequest(favoritesRequest);
    releaseFollowedFolder();
    CloudSelectFolderCache::clear();
    delete ui;
}

// Null restores the standard prompts. Neither the old nor the new object is deleted here, so the
// caller keeps its replacement alive while the dialog uses it.
void FollowWebshareDialog::setPrompts(SharingPrompts* replacement)
{
    prompts = replacement ? replacement : SharingPrompts::standard();
}

// Retranslates the texts that come from the form. Titles and button texts set by showPage are
// translated when their page is next shown.
void FollowWebshareDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

// ---------------------------------------------------------------------------
// Input modes and busy state

void FollowWebshareDialog::toggleInputMode()
{
    // Flips the mode, so a caller that wants a particular mode has to compare copyLinkMode first,
    // as the two click slots do.
    copyLinkMode = !copyLinkMode;
    applyInputMode();
}

// Brings colours, focus and radio buttons in line with copyLinkMode without changing it, so it can
// be repeated freely. Replacing both style sheets also removes the red frame left by
// showInputError. setChecked doesn't emit clicked, so the radio buttons don't call back into the
// toggling slots.
void FollowWebshareDialog::applyInputMode()
{
    const QString active = QStringLiteral("QWidget {color: #000;}QWidget:disabled {color: #999;}QGroupBox{border:none;}");
    const QString inactive = QStringLiteral("QWidget {color: #999;}QWidget:disabled {color: #999;}QGroupBox{border:none;}");
    ui->grbCopyLink->setStyleSheet(copyLinkMode ? active : inactive);
    ui->grbManualInput->setStyleSheet(copyLinkMode ? inactive : active);
    if (copyLinkMode)
        ui->txtCopyLink->setFocus(Qt::OtherFocusReason);
    else
        ui->txtUsername->setFocus(Qt::OtherFocusReason);
    ui->rbCopyLink->setChecked(copyLinkMode);
    ui->rbManual->setChecked(!copyLinkMode);
}

void FollowWebshareDialog::onGrbCopyLinkClicked()
{
    if (!copyLinkMode)
        toggleInputMode();
}

void FollowWebshareDialog::onGrbManualInputClicked()
{
    if (copyLinkMode)
        toggleInputMode();
}

void FollowWebshareDialog::onUpdateManualUrlLabel(QString text)
{
    Q_UNUSED(text);
    // With "anna" and "photos" typed, the label shows the root followed by anna/photos. The slash
    // is added even while a field is empty.
    ui->lblManualUrl->setText(QV_WEBSHARE_ROOT + ui->txtUsername->text() + QLatin1Char('/')
                              + ui->txtWebshareName->text());
}

void FollowWebshareDialog::setBusy(bool busy, const QString& text)
{
    spinner->setVisible(busy);
    if (busy)
        spinner->startAnimation();
    else
        spinner->stopAnimation();
    statusLabel->setText(text);
    statusLabel->setVisible(busy);
}

// Locks the input while a follow is pending. The Back button stays usable and takes the focus,
// because it is the way to cancel.
void FollowWebshareDialog::setFollowInProgress()
{
    setBusy(true, QString());
    ui->btnNext->setEnabled(false);
    ui->grbCopyLink->setEnabled(false);
    ui->grbManualInput->setEnabled(false);
    ui->btnBack->setText(tr("Cancel"));
    ui->btnBack->setFocus();
}

// Undoes the locking of setFollowInProgress. Calling applyInputMode at the end gives the focus
// back to the field of the current mode and drops an error frame.
void FollowWebshareDialog::resetInputState()
{
    setBusy(false, QString());
    ui->btnNext->setEnabled(true);
    ui->grbCopyLink->setEnabled(true);
    ui->grbManualInput->setEnabled(true);
    applyInputMode();
}

// ---------------------------------------------------------------------------
// Pages

void FollowWebshareDialog::showPage(int page)
{
    // Read before the stack is switched at the end, since the input page has to know which page it
    // was reached from.
    const int before = ui->stackedWidget->currentIndex();
    switch (page) {
    case InputPage:
        setWindowTitle(tr("Follow WebShare"));
        ui->lblOpenWeb->hide();
        resetInputState();
        header->setTitle(tr("You can sync your followed WebShares in the next step"));
        // Coming from an invitation or a finished follow, the favourites may have changed, so they
        // are fetched again and the old error goes. Coming from the input or password page, the
        // error text stays readable.
        if (before == InvitePage || before == DonePage) {
            ui->lblFailed->clear();
            getAllFavorites(false);
        }
        ui->btnNext->show();
        ui->btnNext->setEnabled(true);
        ui->btnBack->setEnabled(true);
        // openedFromTray decides the wording because Back closes the dialog in that case, while
        // otherwise it empties the fields.
        ui->btnBack->setText(openedFromTray ? tr("Close") : tr("Back"));
        ui->btnNext->setText(tr("Follow"));
        ui->txtCopyLink->setFocus();
        // The next share that asks for a password starts without the "Wrong Password" text.
        passwordPageShown = false;
        break;
    case PasswordPage:
        header->setTitle(tr("WebShare '%1' requires a password...").arg(currentShare.name));
        // The flag tells a first request for a password from a refused one. A follow without
        // password fails and shows this page with the flag false, so the label is cleared and the
        // flag set; a wrong password fails again, finds the flag true and shows the message.
        // Returning to the input page starts over.
        if (passwordPageShown)
            ui->lblPasswordFailed->setText(tr("Wrong Password, please try again..."));
        else
            ui->lblPasswordFailed->clear();
        passwordPageShown = true;
        ui->lblOpenWeb->hide();
        ui->btnNext->show();
        ui->btnNext->setEnabled(true);
        ui->btnBack->setText(tr("Back"));
        ui->btnNext->setText(tr("OK"));
        ui->lblPasswordText->setText(
            tr("WebShare: %1\nThis shared link requires a password!").arg(currentShare.name));
        ui->txtPassword->setFocus();
        break;
    case InvitePage:
        // Clears the spinner and the locked buttons when a follow of this invitation has just been
        // cancelled.
        resetInputState();
        setWindowTitle(tr("Follow WebShare"));
        loadInviteAvatar();
        showInviteDetails();
        ui->btnBack->setText(tr("Reject"));
        ui->btnNext->setText(tr("Follow"));
        ui->btnNext->show();
        ui->btnNext->setEnabled(true);
        break;
    case DonePage:
        ui->lblOpenWeb->hide();
        ui->btnNext->show();
        ui->btnNext->setEnabled(true);
        ui->btnBack->setText(tr("No"));
        ui->btnNext->setText(tr("Yes"));
        // No folder is prepared for a followed single file, yet openFollowedFileShare passes
        // through this page, so the pointer has to be checked.
        if (followedFolder) {
            header->setTitle(tr("You are now following '%1'").arg(followedFolder->name()));
            ui->lblFavSharingUsername->setText(followedFolder->sharingUsername());
            ui->txtLocalPath->setText(followedFolder->localPath());
        }
        break;
    default:
        // An unknown page leaves the stack as it is and doesn't bring the dialog up.
        return;
    }
    // Switching after the setup means the page appears with its texts in place. Every page handled
    // above also brings the dialog up, so calling showPage reopens a closed dialog.
    ui->stackedWidget->setCurrentIndex(page);
    bringUp();
}

void FollowWebshareDialog::bringUp()
{
    // Opened from the tray the user asked for it; an invitation comes up by
    // itself and leaves the keyboard to a box the user is answering (the
    // dialog's own steps find it answering this one).
    if (!openedFromTray) {
        DialogSupport::showUnasked(this);
        return;
    }
    show();
    activateWindow();
    raise();
}

// The client's signals don't say which request they answer. Dropping the connections while no
// follow is pending keeps the dialog from taking the answer to someone else's follow for its own.
void FollowWebshareDialog::disconnectFollow()
{
    disconnect(apiClient, &QuorvelUnthreaded::followWebshareSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::followWebshareFailed, this, nullptr);
}

// Does nothing when no follow is pending. The signals are disconnected before the abort, so a
// failure reported during the abort can't run onFollowWebshareFailed and change the page.
void FollowWebshareDialog::cancelFollow()
{
    if (!followRequest)
        return;
    disconnectFollow();
    apiClient->abortRequest(followRequest);  // withdrawn: its answer reaches nobody
    followRequest = nullptr;
}

// Cancelling comes first so that followRequest is null once the page is up; on the invitation page
// this makes the next Back a rejection instead of another cancel.
void FollowWebshareDialog::cancelFollowAndShowPage(int page)
{
    cancelFollow();
    showPage(page);
}

// ---------------------------------------------------------------------------
// Next and Back

void FollowWebshareDialog::onBtnNext()
{
    switch (ui->stackedWidget->currentIndex()) {
    case InputPage:
    case PasswordPage:
        submitShareInput();
        break;
    case InvitePage:
        followInvite();
        break;
    case DonePage:
        acceptSync();
        break;
    }
}

void FollowWebshareDialog::onBtnBack()
{
    switch (ui->stackedWidget->currentIndex()) {
    case InputPage:
        // The input page is restored before closing, so the dialog is not left in the locked state
        // of a cancelled follow. reject() then leads to onClose, which empties the fields.
        if (openedFromTray) {
            cancelFollowAndShowPage(InputPage);
            reject();
        } else {
            clearInputFields();
        }
        break;
    case PasswordPage:
        cancelFollowAndShowPage(InputPage);
        break;
    case InvitePage:
        // The button reads Cancel while a follow is pending and Reject otherwise. Cancelling
        // returns to the same invitation, which can still be accepted or rejected.
        if (followRequest)
            cancelFollowAndShowPage(InvitePage);
        else
            rejectInvite();
        break;
    case DonePage:
        declineSync();
        break;
    }
}

// Serves the password page as well: the input page's fields still hold the share, so it is read
// again from them and sent with the password now typed.
void FollowWebshareDialog::submitShareInput()
{
    // Enter in the password field gets here while Next is disabled; without this check a second
    // request would overwrite the pointer to the first.
    if (followRequest)
        return;
    // Removes the red frame of an earlier failed attempt before the input is checked again.
    applyInputMode();
    if (copyLinkMode) {
        // The parsed link replaces the whole of currentShare, its id included. A link that yields
        // no user name or no share name counts as wrong, and nothing is sent.
        currentShare = Utility::parseWebShareLink(ui->txtCopyLink->text().trimmed());
        if (currentShare.sharingUser.userName.isEmpty() || currentShare.name.isEmpty()) {
            showInputError(ui->grbCopyLink, tr("URL is not correct, should be in format: %1%2/%3")
                                                .arg(QV_WEBSHARE_ROOT, QStringLiteral("testuser"),
                                                     QStringLiteral("webshare_name")));
            return;
        }
    } else {
        currentShare.sharingUser.userName = ui->txtUsername->text();
        currentShare.name = ui->txtWebshareName->text();
        // A share id left by an earlier link or invitation would name
        // another share than the one typed here.
        currentShare.id.clear();
        if (currentShare.sharingUser.userName.isEmpty() || currentShare.name.isEmpty()) {
            showInputError(ui->grbManualInput, tr("Username and/or WebShare name are incorrect!"));
            return;
        }
    }
    ui->lblFailed->clear();
    // Set after parsing, because the parser's result replaces the whole structure and would
    // discard a password stored earlier.
    currentShare.password = ui->txtPassword->text();
    // The flag is read back from the request's tag on failure. With "false" a refused password
    // leads to the password page; with "true" the invitation is declared invalid.
    sendFollowRequest(QStringLiteral("false"));
}

// The widget may be null, in which case just the text is shown. The red frame stays until
// applyInputMode replaces the style sheet.
void FollowWebshareDialog::showInputError(QWidget* widget, const QString& text)
{
    if (widget)
        widget->setStyleSheet(QStringLiteral("QGroupBox {color: #000; border: 1px solid red; border-radius: 2px;}"));
    ui->lblFailed->setText(text);
}

void FollowWebshareDialog::sendFollowRequest(const QString& flag)
{
    // Connected before the request is sent, so its answer finds the slots in place.
    // UniqueConnection keeps a repeated call from connecting twice, which would handle one answer
    // two times.
    connect(apiClient, &QuorvelUnthreaded::followWebshareSuccess, this,
            &FollowWebshareDialog::onFollowWebshareSuccess, Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::followWebshareFailed, this,
            &FollowWebshareDialog::onFollowWebshareFailed, Qt::UniqueConnection);
    followRequest = apiClient->followWebshare(user->ownerId(), currentShare, flag);
    setFollowInProgress();
}

void FollowWebshareDialog::onFollowWebshareSuccess(QDomElement elem)
{
    disconnectFollow();
    // deleteLater instead of delete, as this slot may be running inside a signal that the
    // request's own completion set off.
    if (followRequest)
        followRequest->deleteLater();
    followRequest = nullptr;
    currentFavorite = Utility::favoriteFromXml(elem);
    // "create" gives 1 and "update" gives 2; any other access value, an empty one included, stays
    // 0.
    int type = 0;
    if (currentFavorite.access == QLatin1String("create"))
        type = 1;
    else if (currentFavorite.access == QLatin1String("update"))
        type = 2;
    // A document id marks a single file. The share from the answer is copied to currentShare
    // first, because the browser link is built from there.
    if (!currentFavorite.webShare.documentId.isEmpty()) {
        currentShare = currentFavorite.webShare;
        openFollowedFileShare();
    } else {
        prepareFollowedFolder(currentFavorite.name, currentFavorite.id, currentFavorite.webShare.id,
                              currentFavorite.folderId, currentFavorite.webShare.sharingUser.userName,
                              type);
    }
    // Emitted for files and folders alike, after the dialog has already moved on to its next
    // state.
    emit webshareFollowed(currentFavorite);
}

// The causes are tested in a fixed order, so the first one that is true decides the reaction, with
// a refused password ahead of the rest. When none is set, the general message is shown.
void FollowWebshareDialog::onFollowWebshareFailed(bool internetDown, bool webshareNotFound,
                                                  bool authenticationFailure, bool alreadyAdded)
{
    disconnectFollow();
    QString flag;
    if (followRequest) {
        // The flag is the fourth part of the tag: "a|b|c|true" gives "true". A shorter tag gives
        // an empty string, which counts as not "true" and leads to the password page. It has to be
        // read before the request is given up for deletion.
        flag = followRequest->tag().split(QLatin1Char('|')).value(3);
        followRequest->deleteLater();
    }
    followRequest = nullptr;
    resetInputState();
    if (authenticationFailure && flag != QLatin1String("true")) {
        // The password page waits for the user: no busy indicator there.
        showPage(PasswordPage);
    } else if (authenticationFailure) {
        // The invitation can't be used any more, so one button remains. Since followRequest is now
        // null, pressing it on the invitation page takes the rejectInvite branch of onBtnBack.
        ui->btnNext->hide();
        ui->btnBack->setText(tr("Ok"));
        ui->followDescription->setText(tr("The password is invalid and you can't follow the WebShare "
                                          "anymore. Ask the owner for another invitation."));
        ui->lblFromUser->hide();
        ui->lblInviteMessage->hide();
        ui->lblDescPassword->hide();
        ui->lblInvitePassword->hide();
    } else if (internetDown) {
        ui->lblFailed->setText(tr("having problem connecting to service, please try again..."));
    } else if (webshareNotFound) {
        ui->lblFailed->setText(tr("The WebShare you requested do not exist"));
    } else if (alreadyAdded) {
        ui->lblFailed->setText(tr("You are already following that WebShare"));
        // There is nothing left to do for this share, so the next pending item is shown, and the
        // dialog closes when there is none.
        getAllFavorites(true);
        if (!showNextPending()) {
            qDebug() << "Already added as a share";
            reject();
        }
    } else {
        ui->lblFailed->setText(tr("Couldn't follow WebShare, please check your input and try again"));
    }
    // A failure found on the password page is told where the user looks.
    if (!authenticationFailure && ui->stackedWidget->currentIndex() == PasswordPage)
        ui->lblPasswordFailed->setText(ui->lblFailed->text());
}

// ---------------------------------------------------------------------------
// Web link

QString FollowWebshareDialog::webShareLink() const
{
    return SharingLinks::shareLink(currentShare.sharingUser.userName, currentShare.name);
}

void FollowWebshareDialog::showOpenWebLink()
{
    ui->lblOpenWeb->setText(SharingLinks::richLink(webShareLink(), tr("Click here to view this WebShare")));
}

void FollowWebshareDialog::onBtnOpenWeb()
{
    if (currentShare.name.isEmpty() || currentShare.sharingUser.userName.isEmpty())
        return;
    // StrictMode makes a malformed link an invalid QUrl instead of letting Qt repair it into some
    // other address. Opening goes through prompts, so a replacement set with setPrompts receives
    // the link.
    prompts->openUrl(QUrl(webShareLink(), QUrl::StrictMode));
}

// The constructor doesn't connect this slot explicitly; its name follows the on_object_signal
// pattern that Qt's connectSlotsByName matches, so renaming it can break the link. The link
// argument is ignored because the address is built from currentShare at the time of the click.
void FollowWebshareDialog::on_lblOpenWeb_linkActivated(QString link)
{
    Q_UNUSED(link);
    qDebug() << "KLICKIKLICKI";
    onBtnOpenWeb();
}

void FollowWebshareDialog::openFollowedFileShare()
{
    // A followed single file has no folder to sync: the user asked to
    // follow it, so its page opens in the browser, and the done page is
    // left at once as by "No" (declined as a folder to sync, the next
    // queued item shown, or the dialog closed).
    onBtnOpenWeb();
    // onBtnBack acts on the current page, so the done page has to be shown first for the call to
    // reach declineSync.
    showPage(DonePage);
    onBtnBack();
}

// ---------------------------------------------------------------------------
// Closing and resetting

void FollowWebshareDialog::clearInputFields()
{
    // Clearing the two name fields also updates the address label through their textChanged
    // signals.
    ui->txtCopyLink->clear();
    ui->txtPassword->clear();
    ui->txtUsername->clear();
    ui->txtWebshareName->clear();
    ui->lblPendingInvites->clear();
}

// Runs on each rejection of the dialog, whether from a button, Escape or closing the window.
void FollowWebshareDialog::onClose()
{
    clearInputFields();
    clearCurrentInvite();
    // A running follow goes on: its answer shows the dialog again.
}

// Emptying the fields first means that text from an earlier attempt isn't offered again on the
// input page.
void FollowWebshareDialog::onBtnFollowWebshare()
{
    clearInputFields();
    showPage(InputPage);
}

// Prepares the dialog for another use. From the tray it also withdraws a pending follow and opens
// the empty input page; otherwise no page is shown here and the choice is left to the caller.
void FollowWebshareDialog::reset(bool fromTray)
{
    ui->lblFailed->clear();
    // Must be set before a page is shown, as showPage and bringUp read it for the Back button's
    // text and for how the window comes to the front.
    openedFromTray = fromTray;
    releaseFollowedFolder();
    if (fromTray) {
        clearInputFields();
        cancelFollowAndShowPage(InputPage);
    }
}
