// The share dialog's link page channels: invitations by mail with the
// recipient chips and the user search, and the Facebook and Twitter posts.

#include "gui/dialogs/sharedialog.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudwebshare.h"
#include "gui/dialogs/sharedialog_form.h"
#include "gui/dialogs/sharinglinks.h"
#include "gui/dialogs/sharingprompts.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/inviteinput/flowlayout.h"
#include "gui/widgets/inviteinput/tagnamewidget.h"
#include "gui/widgets/uiutility.h"

#include <QDebug>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// Turns typed names and addresses into recipients shown as chips, sends them the share invitation,
// and builds the Facebook and Twitter posts. A typed text goes from onAddInvitation to a user
// search, and the two onQueryUserDB handlers turn its result into an entry in recipients plus a
// chip. searchingUser marks a running search, and sendAfterSearch a send that has to wait for it.
// sendEmailInvites then sorts the recipients into user ids and addresses, and its result handlers
// close the dialog or show an error. setupInviteInput has to run before chips can appear, because
// a chip joins the layout only if that layout exists.
const char* const greenChip = ".TagNameWidget {background-color:#BCECC2;color:#000;border:1px solid "
                              "green;border-radius:3px;padding:0px;margin:0px;}";
// Red marks a name the search could not match. Such a recipient has neither id nor email, so
// sendEmailInvites leaves it out.
const char* const redChip = ".TagNameWidget {background-color:#FFC7C7;color:#000;border:1px solid "
                            "red;border-radius:3px;padding:2px;}";

} // namespace

// Builds the input from the inside out (entry, layout, container, scroll area), since each step
// takes the object made before it. The null checks let a later call skip what already exists, so
// no signal is connected twice and the call merely returns the focus to the entry. Entry and
// container are made without a parent and get one when the layout is set on the container and the
// container on the scroll area.
void ShareDialog::setupInviteInput()
{
    if (!recipientInput) {
        recipientInput = new ClickableSpaceLineEdit();
        recipientInput->setObjectName(QStringLiteral("recipientInput"));
        recipientInput->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        recipientInput->setAttribute(Qt::WA_MacShowFocusRect, false);
        recipientInput->setStyleSheet(QStringLiteral("border:0px solid black;font-size:11px;margin:0px;padding:0px;"));
        recipientInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        connect(recipientInput, &ClickableSpaceLineEdit::onSpacePressed, this, &ShareDialog::onAddInvitation);
        connect(recipientInput, &ClickableSpaceLineEdit::onEnterPressed, this, &ShareDialog::onAddInvitation);
        connect(recipientInput, &ClickableSpaceLineEdit::onTabPressed, this, &ShareDialog::onAddInvitation);
        connect(recipientInput, &QLineEdit::selectionChanged, this, &ShareDialog::onTagWidgetClicked);
    }
    if (!chipLayout) {
        chipLayout = new FlowLayout(-1, 3, 3);
        chipLayout->setContentsMargins(4, 4, 4, 2);
        chipLayout->addWidget(recipientInput);
    }
    if (!chipContainer) {
        chipContainer = new ClickableWidgets();
        chipContainer->setFocusPolicy(Qt::NoFocus);
        chipContainer->setStyleSheet(QStringLiteral("ClickableWidgets {border:0px solid black;background:white;}"));
        chipContainer->setLayout(chipLayout);
        connect(chipContainer, &ClickableWidgets::onMouseClicked, this, &ShareDialog::onTagWidgetClicked);
    }
    if (!chipScrollArea) {
        chipScrollArea = new QScrollArea(this);
        chipScrollArea->setObjectName(QStringLiteral("chipScrollArea"));
        chipScrollArea->setWidgetResizable(true);
        chipScrollArea->setWidget(chipContainer);
        UiUtility::setScrollBarStyle(chipScrollArea->verticalScrollBar());
        // The range changes when chips wrap onto another row, and following it keeps the last row
        // in view.
        connect(chipScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &ShareDialog::moveScrollBarToBottom);
        chipLayout->setGeometry(QRect(0, 0, 350, 30));
        recipientInput->setFixedWidth(450);
        chipScrollArea->setFrameShape(QFrame::StyledPanel);
        chipScrollArea->setStyleSheet(QStringLiteral("border-color:blue;"));
        // Two rows of chips stay visible without scrolling.
        chipScrollArea->setMinimumHeight(50);
        ui->lblMessage->setMinimumHeight(ui->lblMessage->sizeHint().height());
        ui->inputInviteLayout->addWidget(chipScrollArea);
    }
    recipientInput->setFocus();
}

void ShareDialog::moveScrollBarToBottom(int min, int max)
{
    Q_UNUSED(min);
    chipScrollArea->verticalScrollBar()->setValue(max);
}

void ShareDialog::onTagWidgetClicked()
{
    if (recipientInput)
        recipientInput->setFocus();
}

void ShareDialog::setEntryText(const QString& text)
{
    if (!recipientInput)
        return;
    // A text the dialog puts in the entry changes its selection too, which
    // would bring the focus back to the entry: the user, who has meanwhile
    // clicked into the message, would write there instead.
    const QSignalBlocker quiet(recipientInput);
    recipientInput->setText(text);
}

void ShareDialog::onSelectedMessageBox()
{
}

void ShareDialog::onBtnMailClicked()
{
    ui->lblShareDescription->hide();
    if (chipScrollArea)
        chipScrollArea->show();
    ui->lblEmailUsername->show();
    // Restores the height that onBtnFacebookClicked sets to 0; show() alone would leave the
    // message box invisible after a visit to the Facebook tab.
    ui->txtInviteMessage->setFixedHeight(50);
    ui->txtInviteMessage->show();
    ui->lblMessage->show();
    ui->btnNext->setText(tr("Send"));
    // The channel number is not the tab index: mail is channel 2 on tab 0, Facebook channel 0 on
    // tab 1, Twitter channel 1 on tab 2.
    channel = 2;
    ui->tabWidget->setCurrentIndex(0);
}

// Facebook and Twitter post a link: no recipients and no message to write.
void ShareDialog::hideInviteFields()
{
    if (chipScrollArea)
        chipScrollArea->hide();
    ui->lblInviteError->hide();
    ui->lblEmailUsername->hide();
    ui->txtInviteMessage->hide();
    ui->lblMessage->hide();
    ui->lblShareDescription->show();
}

void ShareDialog::onBtnFacebookClicked()
{
    ui->txtInviteMessage->setFixedHeight(0);
    hideInviteFields();
    ui->lblShareDescriptionFb->setText(tr("You are about to share on Facebook"));
    ui->btnNext->setText(tr("Share on Facebook"));
    channel = 0;
    ui->tabWidget->setCurrentIndex(1);
}

void ShareDialog::onBtnTwitterClicked()
{
    hideInviteFields();
    ui->lblShareDescription->setText(tr("You are about to share on Twitter"));
    ui->btnNext->setText(tr("Tweet"));
    channel = 1;
    ui->tabWidget->setCurrentIndex(2);
}

// ---------------------------------------------------------------------------
// Recipients

void ShareDialog::onAddInvitation()
{
    if (!recipientInput)
        return;
    const QString text = recipientInput->text().trimmed().toLower();
    // While a search runs the entry holds the "Searching for user..." text, so without the
    // searchingUser check another key press would look that text up as a name.
    if (text.isEmpty() || searchingUser)
        return;
    // The prefix tells the result handlers what was searched. Typing "Ann " gives title:'ann',
    // while a text with an @ that passes the email check gives an email: query. A text with an @
    // that fails the check stays in the entry to be corrected, and no search starts.
    QString query;
    if (!text.contains(QLatin1Char('@')))
        query = QStringLiteral("title:'") + text + QLatin1Char('\'');
    else if (Utility::isValidEmail(text))
        query = QStringLiteral("email:'") + text + QLatin1Char('\'');
    else
        return;
    searchingUser = true;
    apiClient->queryUserDB(query);
    setEntryText(QStringLiteral("Searching for user..."));
}

// Reads kind and value back out of the query and adds at most one recipient. Where no entry is
// taken, it hands over to onQueryUserDBFailed with "no results", so an address without a clear
// match is still added there.
void ShareDialog::onQueryUserDBSuccess(QDomElement elem, QString query)
{
    if (!searchingUser)
        return;  // not this dialog's search
    const QStringList parts = query.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    const QString kind = parts.at(0);
    // Joining the remaining parts keeps colons that belong to the value: title:'a:b' splits into
    // three parts and comes back as a:b.
    QString value = parts.mid(1).join(QLatin1Char(':'));
    value.remove(QLatin1Char('\''));
    if (value.isEmpty())
        return;

    bool added = false;
    const QDomNodeList entries = elem.elementsByTagName(QStringLiteral("atom:entry"));
    if (entries.isEmpty()) {
        onQueryUserDBFailed(false, query, QStringLiteral("no results"));
    } else {
        // With several entries for one address no account is picked, and the bare address becomes
        // the recipient. A single entry takes the "no results" path below, which adds the address
        // in the same way.
        if (entries.size() > 1 && kind == QLatin1String("email")) {
            Utility::SharingUser recipient;
            recipient.email = value;
            addRecipient(recipient, value, value, true);
            added = true;
        } else if (kind == QLatin1String("title")) {
            for (int i = 0; i < entries.size() && !added; ++i) {
                const Utility::SharingUser found = Utility::shareUserFromAtomEntry(entries.at(i).toElement());
                // Requires an exact match on user name or email and stops at the first one. If no
                // entry matches, added stays false and the name ends up as a red chip.
                if (found.userName == value || found.email == value) {
                    addRecipient(found, found.userName, found.userId, true);
                    added = true;
                }
            }
        }
        searchingUser = false;
        setEntryText(QString());
        if (!added)
            onQueryUserDBFailed(false, query, QStringLiteral("no results"));
    }
    // Runs after the recipient is stored, so a send that waited for this search includes it.
    if (sendAfterSearch)
        sendEmailInvites();
}

// Serves real search failures and also the "no results" calls from onQueryUserDBSuccess, which may
// arrive after searchingUser was cleared; that is why the guard lets that code through.
void ShareDialog::onQueryUserDBFailed(bool internetConnectionDown, QString query, QString errorCode)
{
    if (!searchingUser && errorCode != QLatin1String("no results"))
        return;  // not this dialog's search
    setEntryText(QString());
    // A lost connection or an empty error code says nothing about the user, so no recipient is
    // added. Otherwise an address gets a green chip, as it can be invited without a known account,
    // and a name gets a red one: title:'ann' is stripped to ann and stored as userName alone.
    if (!internetConnectionDown && !errorCode.isEmpty()) {
        QString value = query;
        value.remove(QLatin1Char('\''));
        Utility::SharingUser recipient;
        if (query.contains(QLatin1String("email:"))) {
            value.remove(QStringLiteral("email:"));
            recipient.email = value;
            addRecipient(recipient, value, value, true);
        } else {
            value.remove(QStringLiteral("title:"));
            recipient.userName = value;
            addRecipient(recipient, value, value, false);
        }
    }
    searchingUser = false;
    // For "no results" the waiting send is left to onQueryUserDBSuccess, which starts it after
    // this call returns; sending here as well would start it twice.
    if (sendAfterSearch && errorCode != QLatin1String("no results"))
        sendEmailInvites();
}

// Stores the recipient and shows its chip together. removeId links the two for onRemove, so for a
// found user it has to be the userId and for a bare address the email.
void ShareDialog::addRecipient(const Utility::SharingUser& recipient, const QString& name,
                               const QString& removeId, bool found)
{
    recipients.append(recipient);
    addRecipientChip(name, removeId, found);
}

void ShareDialog::addRecipientChip(const QString& name, const QString& removeId, bool found)
{
    TagNameWidget* chip = new TagNameWidget(name, removeId, this);
    connect(chip, &TagNameWidget::removeItem, this, &ShareDialog::onRemove);
    chip->createTag();
    chip->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    chip->setStyleSheet(QString::fromLatin1(found ? greenChip : redChip));
    recipientChips.append(chip);
    if (chipLayout)
        chipLayout->addWidget(chip);
}

void ShareDialog::onRemove(QString btnId)
{
    TagNameWidget* chip = nullptr;
    for (TagNameWidget* candidate : qAsConst(recipientChips)) {
        if (candidate->removeId() == btnId) {
            chip = candidate;
            break;
        }
    }
    if (!chip)
        return;
    if (chipLayout)
        chipLayout->removeWidget(chip);
    recipientChips.removeOne(chip);
    chip->hide();
    // This slot runs from the chip's own removeItem signal, so deleting the chip at once would
    // destroy the sender while it is still emitting.
    chip->deleteLater();
    for (int i = 0; i < recipients.size(); ++i) {
        const Utility::SharingUser& recipient = recipients.at(i);
        // The email counts only when there is no userId, mirroring the ids handed to addRecipient.
        // The loop stops at the first match, so one removal takes out one entry even if the same
        // person was added twice.
        if (recipient.userId == btnId || (recipient.userId.isEmpty() && recipient.email == btnId)) {
            recipients.removeAt(i);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Sending

void ShareDialog::sendEmailInvites()
{
    // Cleared before the guard, so a waiting send is used up by this call even if another request
    // is already running.
    sendAfterSearch = false;
    if (inviteRequest)
        return;
    ui->btnNext->setEnabled(false);
    QStringList userIds;
    QStringList emails;
    for (const Utility::SharingUser& recipient : qAsConst(recipients)) {
        // The userId wins over the email, so a recipient who has both is listed once and not
        // invited twice.
        if (!recipient.userId.isEmpty())
            userIds.append(recipient.userId);
        else if (!recipient.email.isEmpty())
            emails.append(recipient.email);
        else
            qDebug().noquote() << "Cannot invite user: " + recipient.userName;
    }
    Utility::WebShare share;
    share.id = webShare->id();
    share.password = webShare->password();
    // Connected just for the duration of a request and cut again in both result handlers.
    // Qt::UniqueConnection keeps a repeated connect from making a handler run twice for one
    // signal.
    connect(apiClient, &QuorvelUnthreaded::webshareInviteSuccess, this,
            &ShareDialog::onWebshareInviteSuccess, Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::webshareInviteFailed, this,
            &ShareDialog::onWebshareInviteFailed, Qt::UniqueConnection);
    inviteRequest = apiClient->webshareInvite({share}, userIds, emails,
                                              ui->txtInviteMessage->toPlainText());
}

void ShareDialog::onWebshareInviteSuccess(QDomElement elem)
{
    Q_UNUSED(elem);
    ui->btnNext->setEnabled(true);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteFailed, this, nullptr);
    if (!inviteRequest)
        return;
    releaseRequest(inviteRequest);
    resetShare();
    accept();
}

// Keeps the dialog open with recipients and message untouched and enables the button again, so the
// user can correct the input and retry.
void ShareDialog::onWebshareInviteFailed(bool internetConnectionDown, QString errorCode)
{
    ui->btnNext->setEnabled(true);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteFailed, this, nullptr);
    if (!inviteRequest)
        return;
    releaseRequest(inviteRequest);
    // The connection is checked first, so its message wins whatever the error code says.
    if (internetConnectionDown)
        ui->lblInviteError->setText(tr("Error when sending invites, please check your connection and try again..."));
    else if (errorCode == QLatin1String("Missing recipients for invite"))
        ui->lblInviteError->setText(tr("Missing recipients for invite,you need to enter at least one valid email or username"));
    else
        ui->lblInviteError->setText(tr("Error when sending invites,please try again..."));
    ui->lblInviteError->setStyleSheet(QStringLiteral("color:black; font-weight:bold;font-size:8pt;"));
    ui->lblInviteError->show();
}

void ShareDialog::postToFacebook()
{
    // Qt::StrictMode semantics of QUrl apply: a malformed link gives an empty URL instead of being
    // silently repaired. The link is built before resetShare touches the share it comes from.
    prompts->openUrl(QUrl(SharingLinks::facebookPost(shareLink(), ui->txtDescription->toPlainText()),
                          QUrl::StrictMode));
    resetShare();
    accept();
}

void ShareDialog::postToTwitter()
{
    CloudProfile* profile = CloudProfile::instance();
    // arg() binds tighter than +, so it works on the last literal alone, and a %1 inside a profile
    // name is not replaced by the link.
    const QString message = profile->value(QStringLiteral("firstname")) + QLatin1Char(' ')
        + profile->value(QStringLiteral("lastname"))
        + QStringLiteral(" has shared the following link with you. %1 (Shared by Quorvel)").arg(shareLink());
    prompts->openUrl(QUrl(SharingLinks::twitterPost(message), QUrl::StrictMode));
    resetShare();
    accept();
}
