/*
 * Takes a local path or a sync folder to a cloud share with a link. The entry methods fill a share
 * record and fetch the existing shares; a match opens the link page at once, a folder without one
 * opens the share page, and a file is shared or uploaded directly. API answers arrive later as
 * signals: handlers are connected just before a request, cut again in its answer, and ignore the
 * answer when the request pointer is already null. webShare only points at a record, which belongs
 * either to ownShare or to the webShares list, so those two are what gets deleted.
 */
#include "gui/dialogs/sharedialog.h"

#include "gui/mainwindow/appheader.h"
#include "gui/dialogs/dropnotice.h"
#include "engine/drop/syncmodeldrop.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "gui/widgets/progressspinner.h"
#include "cloud/cloudwebshare.h"
#include "gui/dialogs/sharedialog_form.h"
#include "gui/dialogs/sharinglinks.h"
#include "gui/dialogs/sharingprompts.h"
#include "records/syncfolder/snapshot.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "engine/foldermodel/folderpathrule.h"
#include "engine/controllers/synccontroller.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/transferprogress.h"
#include "records/user/user.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/inviteinput/tagnamewidget.h"
#include "gui/widgets/uiutility.h"

#include <QDebug>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMutexLocker>
#include <QTimer>

namespace {

// Usual height of the dialog in pixels on the link page; fitLinkPage adds to it when the page's
// layout needs more.
const int linkPageHeight = 495;

// The size is in pixels, not points, so the text does not grow with the screen's DPI setting. The
// weight 75 is bold on the Qt 5 scale.
QFont pixelFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    if (bold)
        font.setWeight(75);
    return font;
}


} // namespace

// Builds the widgets, wires the signals and ends in resetShare, which switches to the loading page
// and shows the dialog. Constructing it is therefore enough to make it appear, already modal.
// dropModel, the spinner and ui are made here and deleted in the destructor; the client, user,
// folder model and controller are only borrowed.
ShareDialog::ShareDialog(QuorvelUnthreaded* apiClient, User* user, FolderModelSync* folderModel,
                         SyncController* syncController, bool flag, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::sharedialog),
      apiClient(apiClient),
      user(user),
      syncController(syncController),
      folderModel(folderModel),
      dropModel(new SyncModelDrop(user, apiClient, QV_CLOUD_DOCUMENTS_ROOT)),
      uploadProgress(new TransferProgress(true, true)),
      uploadPercent(new QLabel()),
      prompts(SharingPrompts::standard())
{
    ui->setupUi(this);
    ui->bottomWidget->hide();
    ui->grpOptions->hide();
    spinner = new ProgressSpinner();

    ui->lblError->hide();
    ui->lblInviteError->hide();
    ui->tabWidget->setCurrentIndex(0);
    for (QPushButton* button : {ui->btnCancel, ui->btnOptions, ui->btnNext, ui->btnCopyLink})
        UiUtility::setButtonStyle(button, 15);
    // Passwords are never shown on screen.
    for (QLineEdit* field : {ui->inpWsPlusPass, ui->inpColPass, ui->inpOptionsPass})
        field->setEchoMode(QLineEdit::Password);

    // The title is a placeholder: changePage sets the real one for each page.
    header = new AppHeader(4, user, QStringLiteral("Share folder '' as"), flag);
    ui->headerLayout->addWidget(header, 0, 0);
    // Titles carry names of folders and shares: never read as markup.
    if (header->titleLabel())
        header->titleLabel()->setTextFormat(Qt::PlainText);

    uploadProgress->setStyleSheet(QStringLiteral("background:transparent;"));
    ui->horizontalLayout_7->addWidget(uploadProgress);
    ui->horizontalLayout_7->addWidget(uploadPercent);
    uploadProgress->hide();
    uploadPercent->hide();
    ui->lblUpload->setText(QString());
    ui->copyLinkHolder->hide();

    connect(dropModel, &SyncModelDrop::folderCreated, this, &ShareDialog::onFolderCreated);
    connect(dropModel, &SyncModelDrop::fileUploaded, this, &ShareDialog::onFileUploaded);
    connect(dropModel, &SyncModelDrop::uploadFailed, this, &ShareDialog::onFailedUpload);
    connect(dropModel, &SyncModelDrop::serviceNotResponding, this, &DropNotice::showServiceNotResponding);
    connect(dropModel, &SyncModelDrop::synchronized, this, &ShareDialog::onDropModelComplete);
    connect(dropModel, &SyncModelDrop::syncProgress, this, &ShareDialog::onUploadProgress,
            Qt::UniqueConnection);

    connect(ui->btnWebshare, &QToolButton::clicked, this, &ShareDialog::onBtnWebshare);
    connect(ui->btnWebsharePlus, &QToolButton::clicked, this, &ShareDialog::onBtnWebsharePlus);
    connect(ui->btnCollaboration, &QToolButton::clicked, this, &ShareDialog::onBtnCollaboration);
    // The description and password fields report every edit to checkPassword, which copies them
    // into the share record. The record is thus up to date when Next is pressed and needs no
    // separate step to collect the input.
    connect(ui->txtDescription, &QPlainTextEdit::textChanged, this, &ShareDialog::checkPassword);
    for (QLineEdit* field : {ui->inpWsPlusPass, ui->inpColPass, ui->inpOptionsPass})
        connect(field, &QLineEdit::textChanged, this, &ShareDialog::checkPassword);
    // clicked, unlike toggled, is not emitted by setChecked, so the methods that tick this box in
    // code call checkPassword themselves where they need it.
    connect(ui->chkPrivate, &QCheckBox::clicked, this, &ShareDialog::checkPassword);
    connect(ui->btnOptions, &QPushButton::clicked, this, &ShareDialog::onBtnOptions);
    connect(ui->btnCopyLink, &QPushButton::clicked, this, &ShareDialog::onBtnCopyLink);
    // Queued, so onBtnNext runs from the event loop once the click has been fully handled, not
    // inside the button's own mouse event. It may therefore start on a different page from the one
    // that was clicked.
    connect(ui->btnNext, &QPushButton::clicked, this, &ShareDialog::onBtnNext, Qt::QueuedConnection);
    connect(ui->btnCancel, &QPushButton::clicked, this, &ShareDialog::onBtnCancel);
    connect(ui->btnMail, &QToolButton::clicked, this, &ShareDialog::onBtnMailClicked);
    connect(ui->btnFacebook, &QToolButton::clicked, this, &ShareDialog::onBtnFacebookClicked);
    connect(ui->btnTwitter, &QToolButton::clicked, this, &ShareDialog::onBtnTwitterClicked);
    // These two connections last as long as the dialog, unlike those of the share requests, which
    // are made anew for each request.
    connect(apiClient, &QuorvelUnthreaded::queryUserDBSuccess, this, &ShareDialog::onQueryUserDBSuccess);
    connect(apiClient, &QuorvelUnthreaded::queryUserDBFailed, this, &ShareDialog::onQueryUserDBFailed);

    // Has to follow the connections and the creation of header and spinner: it presses btnWebshare
    // in code, which does nothing without its connection, and then opens the loading page, which
    // uses both widgets.
    resetShare();

    // The casts give the braced list a single element type; a range-for cannot deduce one from a
    // mix of widget classes.
    for (QWidget* label : {static_cast<QWidget*>(ui->lblColDesc), static_cast<QWidget*>(ui->lblWSDesc),
                           static_cast<QWidget*>(ui->lblWsPlusDesc)})
        label->setFont(pixelFont(11, false));
    ui->lblColPass->setFont(pixelFont(10, false));
    ui->lblWsPlusPass->setFont(pixelFont(10, false));
    ui->lblCopyright->setFont(pixelFont(9, false));
    for (QWidget* button : {ui->btnMail, ui->btnTwitter, ui->btnFacebook, ui->btnWebshare,
                            ui->btnCollaboration, ui->btnWebsharePlus})
        button->setFont(pixelFont(12, true));
    ui->lblShareDescription->setFont(pixelFont(15, true));
    ui->lblShareDescriptionFb->setFont(pixelFont(15, true));
}

// Stops whatever could still call back before freeing what the callbacks use: first the requests,
// then the drop model, then the share records. webShare is not deleted, because its record goes
// with webShares or ownShare. Deleting the spinner here is compatible with its place in a layout,
// as a deleted widget leaves its parent first.
ShareDialog::~ShareDialog()
{
    // The input loses the focus while the widgets are torn down below this
    // destructor; its "leaves the field" signal must not reach a dialog
    // that is already gone.
    if (recipientInput)
        disconnect(recipientInput, nullptr, this, nullptr);
    abortRequest(listRequest);
    abortRequest(createRequest);
    abortRequest(inviteRequest);
    delete dropModel;
    qDeleteAll(webShares);
    delete ownShare;
    delete spinner;
    delete ui;
}

void ShareDialog::setPrompts(SharingPrompts* replacement)
{
    // Null brings back the standard prompts. The dialog does not delete a replacement, so it has
    // to live as long as the dialog may ask something.
    prompts = replacement ? replacement : SharingPrompts::standard();
}

ShareDialog::Page ShareDialog::currentPage() const
{
    // The values of Page are the indexes of the pages in stackedWidget, and changePage relies on
    // the same match. Reordering the pages in the form means reordering the enum.
    return static_cast<Page>(ui->stackedWidget->currentIndex());
}

// ---------------------------------------------------------------------------
// Pages

void ShareDialog::changePage(Page page)
{
    // Each case sets up its widgets, then the shared tail switches the stack and brings the dialog
    // to the front. A case touches only the widgets it names, so anything it leaves out keeps the
    // state the previous page gave it. Calling it again for the current page is allowed and sets
    // that page up afresh.
    switch (page) {
    case LoadingPage:
        header->setTitle(QString());
        for (QWidget* widget : {static_cast<QWidget*>(ui->lblShareDescription),
                                static_cast<QWidget*>(ui->lblCopyright),
                                static_cast<QWidget*>(ui->btnOptions), static_cast<QWidget*>(ui->btnNext),
                                static_cast<QWidget*>(ui->btnCancel), static_cast<QWidget*>(ui->btnCopyLink)})
            widget->hide();
        spinner->setColor(QColor(52, 121, 195));
        spinner->setSize(120, 120);
        // The loading page is entered on every reset, but the spinner is put into the layout just
        // once.
        if (ui->verticalLayout_10->indexOf(spinner) < 0)
            ui->verticalLayout_10->addWidget(spinner, 0, Qt::AlignCenter);
        spinner->startAnimation();
        break;
    case SharePage: {
        // Takes the part after the last slash: "/home/a/Docs" gives "Docs". Without a slash
        // lastIndexOf returns -1, so mid(0) keeps the whole text. An empty path, as with a sync
        // folder, or one ending in a slash gives an empty name, and the record's target name
        // stands in.
        QString name = sharePath.mid(sharePath.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.isEmpty() && webShare)
            name = webShare->targetName();
        header->setTitle(tr("Share the folder '%1' as").arg(name));
        ui->btnCancel->setText(tr("Cancel"));
        ui->buttonBarSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Sets the access to "read" before the fields are cleared. Clearing a filled field runs
        // checkPassword, which would turn Next off for an access that needs a password.
        onBtnWebshare();
        ui->inpWsPlusPass->clear();
        ui->inpColPass->clear();
        ui->inpOptionsPass->clear();
        ui->chkPrivate->setChecked(true);
        ui->txtDescription->clear();
        for (QWidget* widget : {ui->bottomWidget, static_cast<QWidget*>(ui->lblCopyright),
                                static_cast<QWidget*>(ui->btnOptions), static_cast<QWidget*>(ui->btnNext),
                                static_cast<QWidget*>(ui->btnCancel), static_cast<QWidget*>(ui->btnCopyLink)})
            widget->show();
        spinner->stopAnimation();
        break;
    }
    case GetLinkPage:
        ui->lblShareDescription->hide();
        ui->lblCopyright->hide();
        ui->btnOptions->hide();
        ui->btnNext->setText(tr("Send"));
        for (QWidget* widget : {ui->copyLinkHolder, ui->bottomWidget, static_cast<QWidget*>(ui->btnNext),
                                static_cast<QWidget*>(ui->btnCancel), static_cast<QWidget*>(ui->btnCopyLink)})
            widget->show();
        ui->buttonBarSpacer->changeSize(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A spacer's new size is not noticed by its layout until the layout is invalidated.
        ui->horizontalLayout_3->invalidate();
        // The id is empty while a share is still being created or its file uploaded, so the
        // general title is used. onCreateWebShareSuccess sets the id and opens this page again,
        // which brings in the share's name.
        if (webShare && !webShare->id().isEmpty())
            header->setTitle(tr("Share '%1' with your friends").arg(webShare->name()));
        else
            header->setTitle(tr("Share with your friends"));
        ui->btnCancel->setText(tr("Close"));
        spinner->stopAnimation();
        setupInviteInput();
        // The page opens on the mail channel, with its fields as its button
        // sets them (the message box some lines high, not one).
        onBtnMailClicked();
        break;
    }
    // The switch comes before fitLinkPage, which measures the link page as the one on display.
    ui->stackedWidget->setCurrentIndex(page);
    if (page == GetLinkPage)
        fitLinkPage();
    if (page == LoadingPage)
        setModal(true);
    // Modality only takes effect on a window that is shown after it is set, so setModal comes
    // before this. The later pages do not clear it, and the dialog stays modal.
    show();
    activateWindow();
    raise();
}

void ShareDialog::fitLinkPage()
{
    // Room for two rows of chips, the message, its error line and the upload
    // line; more when the fonts need it. Lower than its layout needs, the
    // page's widgets kept their least heights and were drawn over each other:
    // the recipients' box covered the Message label and took the clicks
    // meant for the top of the message box.
    // The page changed while it was hidden, and a hidden widget's changes
    // do not reach the layouts above it: each level is measured again.
    for (QWidget* level = ui->mail; level && level != this; level = level->parentWidget()) {
        // Works from the mail widget upwards and stops at the dialog, whose own layout is handled
        // below.
        if (level->layout())
            level->layout()->invalidate();
        level->updateGeometry();
    }
    // The pages ignore each other's sizes, so the dialog's own least size
    // does not know this page's: what the page lacks at the usual height is
    // added to it.
    setMaximumHeight(QWIDGETSIZE_MAX);
    // resize is held to the maximum height, so the limit had to be lifted first: the share page
    // may have left the dialog fixed at 390.
    resize(width(), linkPageHeight);
    layout()->invalidate();
    // Runs the pending layout now, so that the page height read next belongs to the new size.
    layout()->activate();
    // If the page needs 430 pixels and gets 400 at the usual height, 30 are lacking and the dialog
    // becomes 525 high. With room to spare the difference is negative, and qMax keeps the usual
    // 495.
    const int lacking = ui->getLinkPage->minimumSizeHint().height() - ui->getLinkPage->height();
    const int height = linkPageHeight + qMax(0, lacking);
    setMaximumHeight(height);
    resize(width(), height);
}

// ---------------------------------------------------------------------------
// Requests

void ShareDialog::releaseRequest(QuorvelRequest*& request)
{
    // Used when an answer has arrived. The pointer is passed by reference, so the caller's member
    // becomes null and a new request can start. deleteLater keeps the object alive until control
    // returns to the event loop, since this runs inside the handling of its own answer. Null is
    // accepted.
    if (request)
        request->deleteLater();
    request = nullptr;
}

void ShareDialog::abortRequest(QuorvelRequest*& request)
{
    // Used when the answer is no longer wanted. The member becomes null here too, and an answer
    // that still gets through is dropped by the null check in its handler.
    if (request)
        apiClient->abortRequest(request);  // withdraws it and releases it later
    request = nullptr;
}

// Returns the dialog to a blank share and the loading page. The order matters: requests are
// withdrawn and handlers cut before the records are freed, so no answer can work on a record of
// the earlier item. It also clears sharePath, so a caller must set the path afterwards.
void ShareDialog::resetShare()
{
    abortRequest(listRequest);
    abortRequest(createRequest);
    abortRequest(inviteRequest);
    // A null slot cuts every slot of this dialog from the signal and leaves other receivers of the
    // shared client alone. It does no harm when nothing is connected.
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesFailed, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareFailed, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::webshareInviteFailed, this, nullptr);
    qDeleteAll(webShares);
    webShares.clear();
    sharesListed = false;
    awaitingSharedFolder = false;

    uploadProgress->hide();
    uploadPercent->hide();
    ui->copyLinkHolder->hide();
    ui->lblUpload->setText(QString());
    ui->lblUpload->setStyleSheet(QString());
    ui->lblError->hide();

    delete ownShare;
    ownShare = new CloudWebShare();
    // webShare may have pointed into the list freed above, or at the old ownShare. Steps that read
    // it, such as the button press below, have to come after this line.
    webShare = ownShare;
    sharePath.clear();

    // The recipients of an earlier item are not invited to this one.
    clearRecipients();
    ui->lblInviteError->hide();

    if (optionsShown) {
        ui->grpOptions->hide();
        ui->btnOptions->show();
    }
    // Goes through the button's connection to onBtnWebshare, which gives the new record the access
    // "read" and hides the password fields of the other kinds.
    ui->btnWebshare->click();
    optionsShown = false;
    changePage(LoadingPage);
}

void ShareDialog::clearRecipients()
{
    recipients.clear();
    // The chips are deleted later, so one whose own signal led here is not destroyed in the middle
    // of its call. The list is emptied at once, so no pointer to them is kept.
    for (TagNameWidget* chip : qAsConst(recipientChips))
        chip->deleteLater();
    recipientChips.clear();
}

// ---------------------------------------------------------------------------
// What is shared

void ShareDialog::shareLocalPath(QString path)
{
    // The reset comes first because it empties sharePath.
    resetShare();
    sharePath = path;
    loadShare();
}

// Fills the record from sharePath and asks for the share list. A path that is empty or no longer
// exists leads to the folder chooser, and the choice goes through this method again, so the link
// check applies to it as well.
void ShareDialog::loadShare()
{
    if (!sharePath.isEmpty() && QFileInfo(sharePath).isSymLink()) {
        // A sync folder whose root is a link (its files kept on another
        // disk) is shared as that folder; any other link is refused, as
        // sharing it would upload whatever it happens to lead to.
        SyncFolder* root = user ? FolderPathRule::rootPathLeadsTo(user->folders(), sharePath) : nullptr;
        if (!root) {
            show();
            prompts->information(this, tr("A link cannot be shared"),
                                 tr("\"%1\" is a link to another place. Share the folder it leads to instead.")
                                     .arg(QDir::toNativeSeparators(sharePath)));
            reject();
            return;
        }
        // From here on the sync folder's own stored path is used, not the spelling that was passed
        // in.
        sharePath = root->localPath();
    }
    const QFileInfo info(sharePath);
    if (!sharePath.isEmpty() && info.exists()) {
        // Finds out whether the item is already synchronized. Without an entry the folder id stays
        // empty, which later sends the item through the upload before a share is made.
        SnapshotEntry* entry = folderModel ? folderModel->findSnapshotEntry(sharePath) : nullptr;
        {
            // The inner block ends the lock once the record is filled, before loadWebShares is
            // called.
            QMutexLocker locker(&mutex);
            // Set even without an entry, because continueAfterList chooses the next step by it.
            webShare->setIsFolder(!info.isFile());
            if (entry) {
                webShare->setTargetName(entry->name());
                webShare->setFolderId(entry->folderId());
                webShare->setDocumentId(entry->documentId());
                // An item with an entry is already covered by a sync folder; this flag makes
                // createSyncFolder skip it.
                webShare->setNoSyncFolder(true);
                if (info.isFile()) {
                    webShare->setName(SharingLinks::fileShareName(entry->name()));
                    webShare->setIsFolder(false);
                } else {
                    webShare->setName(entry->name());
                    webShare->setIsFolder(true);
                }
            }
        }
        loadWebShares();
        return;
    }
    const QString chosen = prompts->chooseDirectory(this, tr("Choose folder"), QDir::homePath());
    // A cancelled chooser returns an empty string, which ends the dialog as rejected.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
        show();
        reject();
        return;
    }
    sharePath = chosen;
    loadShare();
}

// Shares a folder by its cloud id alone, without a local path. With no folder, no snapshot or no
// id it returns before the record is touched, as there is nothing the share could refer to.
void ShareDialog::shareSyncFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    {
        QMutexLocker locker(&mutex);
        Snapshot* snapshot = folder->snapshot();
        if (!snapshot)
            return;
        QString folderId = snapshot->folderId();
        // The id may be missing on the snapshot itself while its root entry has it, so both are
        // tried.
        if (folderId.isEmpty() && snapshot->rootEntry())
            folderId = snapshot->rootEntry()->folderId();
        if (folderId.isEmpty())
            return;
        const QString cloudPath = folder->cloudPath();
        // A cloud path ending in "/Photos" gives the name "Photos". If nothing follows the last
        // slash, the folder's own name is taken.
        QString name = cloudPath.mid(cloudPath.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.isEmpty())
            name = folder->name();
        webShare->setName(name);
        webShare->setTargetName(name);
        webShare->setFolderId(folderId);
        // The empty document id marks the share as one of a whole folder when onLoadWebShares
        // compares it with the list.
        webShare->setDocumentId(QString());
        webShare->setNoSyncFolder(true);
        webShare->setIsFolder(true);
    }
    loadWebShares();
}

void ShareDialog::loadWebShares()
{
    // One list request at a time: a second call while one is running changes nothing, and the
    // running answer serves both.
    if (listRequest)
        return;
    // The signals belong to the shared client, not to one request. They are therefore connected
    // only while an answer is awaited, and before the request starts.
    connect(apiClient, &QuorvelUnthreaded::loadWebsharesSuccess, this, &ShareDialog::onLoadWebShares,
            Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::loadWebsharesFailed, this,
            &ShareDialog::onLoadWebshareListFailed, Qt::UniqueConnection);
    listRequest = apiClient->webshareList();
}

// Looks for an existing share of the same item so that no second one is made. The first match
// becomes webShare and opens the link page; without a match continueAfterList decides.
void ShareDialog::onLoadWebShares(QDomElement element)
{
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesFailed, this, nullptr);
    if (!listRequest)
        return;
    releaseRequest(listRequest);
    qDeleteAll(webShares);
    webShares.clear();
    // From now on Next may create a share. Until a list has arrived, onBtnNext asks for it again
    // instead.
    sharesListed = true;
    ui->lblError->hide();

    const QDomNodeList nodes = element.elementsByTagName(QStringLiteral("webshare"));
    for (int i = 0; i < nodes.size(); ++i) {
        CloudWebShare* listed = CloudWebShare::parseWebShareElement(nodes.at(i).toElement());
        if (!listed)
            continue;
        webShares.append(listed);
        bool match = false;
        // An item without a folder id is not in the cloud and cannot match. For the folder F1, a
        // listed share of F1 without a document matches, but one of document D7 in F1 does not.
        // For the file D7 both ids have to agree.
        if (!webShare->folderId().isEmpty()) {
            if (webShare->documentId().isEmpty())
                match = listed->folderId() == webShare->folderId() && listed->documentId().isEmpty();
            else
                match = listed->folderId() == webShare->folderId()
                    && listed->documentId() == webShare->documentId();
        }
        if (match) {
            // The link is built from the user name, so it is set before the link page opens.
            listed->setUserName(user->userName());
            // The record stays owned by webShares. The loop stops here, so the list then holds
            // only the shares up to the match; the full list matters just for naming a new share.
            webShare = listed;
            changePage(GetLinkPage);
            return;
        }
    }
    continueAfterList();
}

void ShareDialog::onLoadWebshareListFailed(bool internetConnectionlost, QString errorCode)
{
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::loadWebsharesFailed, this, nullptr);
    if (!listRequest)
        return;
    releaseRequest(listRequest);
    qDebug().noquote() << "Share list failed:" << errorCode;
    // Without the list a share made now may be a second one of the same
    // item: the share page offers to try again instead.
    if (currentPage() != SharePage)
        changePage(SharePage);
    // Comes after the page change because showError picks its label by the current page. If the
    // share page was already open it was not set up again, so the user's input is still there.
    showError(internetConnectionlost
                  ? tr("Your shares could not be loaded, please check your connection and try again...")
                  : tr("Your shares could not be loaded, please try again..."));
}

// Called when the list holds no share of the item. A folder waits on the share page for the user's
// choices, a file in the cloud is shared at once, and any other file is uploaded first.
void ShareDialog::continueAfterList()
{
    // A folder is identified by its folder id alone. A file needs its document id too: with a
    // folder id but no document id it still counts as not uploaded.
    const bool inCloud = !webShare->folderId().isEmpty()
        && (webShare->isFolder() || !webShare->documentId().isEmpty());
    if (webShare->isFolder()) {
        // On a repeated try the share page is already open. Setting it up again would clear the
        // typed password, so only checkPassword runs, which turns Next back on if the input is
        // valid.
        if (currentPage() != SharePage)
            changePage(SharePage);
        else
            checkPassword();
        return;
    }
    if (inCloud) {
        // The page opens while the request is still running and shows the waiting text that
        // createWebShare put into lblUpload.
        createWebShare();
        changePage(GetLinkPage);
        return;
    }
    uploadFile();
}

// ---------------------------------------------------------------------------
// Kind, password and options

void ShareDialog::onBtnWebshare()
{
    // The access "read" needs no password, so both inline password fields go away and Next is
    // available at once.
    ui->lblWsPlusPass->hide();
    ui->inpWsPlusPass->hide();
    ui->lblColPass->hide();
    ui->inpColPass->hide();
    if (webShare)
        webShare->setAccess(QStringLiteral("read"));
    setPasswordValid();
    checkPassword();
    ui->chkPrivate->setEnabled(true);
}

void ShareDialog::onBtnWebsharePlus()
{
    // With the options open, their password field serves every kind of share and the inline fields
    // stay hidden. Otherwise this kind's field is shown and focused, as Next stays off until
    // something is typed there.
    if (!optionsShown) {
        ui->lblColPass->hide();
        ui->inpColPass->hide();
        ui->lblWsPlusPass->show();
        ui->inpWsPlusPass->show();
        ui->inpWsPlusPass->setFocus();
    }
    // This kind is always private: the box is ticked and locked.
    ui->chkPrivate->setChecked(true);
    ui->chkPrivate->setEnabled(false);
    if (webShare)
        webShare->setAccess(QStringLiteral("create"));
    // Has to follow the change of access, which decides whether a password is required.
    checkPassword();
}

void ShareDialog::onBtnCollaboration()
{
    // Same steps as in onBtnWebsharePlus, with the other inline field and the access "update".
    if (!optionsShown) {
        ui->lblWsPlusPass->hide();
        ui->inpWsPlusPass->hide();
        ui->lblColPass->show();
        ui->inpColPass->show();
        ui->inpColPass->setFocus();
    }
    ui->chkPrivate->setChecked(true);
    ui->chkPrivate->setEnabled(false);
    if (webShare)
        webShare->setAccess(QStringLiteral("update"));
    checkPassword();
}

// Copies the visible input into webShare and turns Next on or off. The password comes from the
// options field when the options are open, otherwise from the inline field of the current access.
void ShareDialog::checkPassword()
{
    if (!webShare) {
        setPasswordInvalid();
        return;
    }
    const QString access = webShare->access();
    if (optionsShown) {
        webShare->setDescription(ui->txtDescription->toPlainText());
        webShare->setPassword(ui->inpOptionsPass->text());
        // True only for a "read" share whose box is enabled and unticked. For "create" and
        // "update" it is false whatever the box says.
        webShare->setSettingsChanged(ui->chkPrivate->isEnabled() && access == QLatin1String("read")
                                     && !ui->chkPrivate->isChecked());
    } else if (access == QLatin1String("create")) {
        webShare->setPassword(ui->inpWsPlusPass->text());
        webShare->setSettingsChanged(false);
    } else if (access == QLatin1String("update")) {
        webShare->setPassword(ui->inpColPass->text());
        webShare->setSettingsChanged(false);
    } else {
        // A "read" share made without the options has no password; this drops one typed earlier
        // for another kind.
        webShare->setPassword(QString());
    }
    // "read" passes with an empty password, while "create" and "update" need at least one
    // character. Only emptiness is tested, so a single space is enough.
    const bool valid = access == QLatin1String("read") || !webShare->password().isEmpty();
    if (valid)
        setPasswordValid();
    else
        setPasswordInvalid();
}

// Also serves as the general switch that makes Next usable again, for example after a share has
// been created.
void ShareDialog::setPasswordValid()
{
    ui->lblOptionsPass->setStyleSheet(QStringLiteral("color:#000;"));
    ui->inpOptionsPass->setStyleSheet(QStringLiteral("border:1px solid #000;"));
    ui->btnNext->setEnabled(true);
}

// onBtnNext calls this as well, to block a second press while a share is being made; there it says
// nothing about the password.
void ShareDialog::setPasswordInvalid()
{
    ui->lblOptionsPass->setStyleSheet(QStringLiteral("color:red;"));
    ui->inpOptionsPass->setStyleSheet(QStringLiteral("border:1px solid red;"));
    ui->btnNext->setEnabled(false);
}

void ShareDialog::onBtnOptions()
{
    if (!webShare) {
        // resetShare empties sharePath, so the path is kept and put back.
        const QString kept = sharePath;
        resetShare();
        sharePath = kept;
        return;
    }
    // Carries the password typed so far into the options field, because checkPassword reads only
    // that one once the options are open.
    if (webShare->access() == QLatin1String("create")) {
        ui->lblWsPlusPass->hide();
        ui->inpWsPlusPass->hide();
        ui->inpOptionsPass->setText(ui->inpWsPlusPass->text());
    } else if (webShare->access() == QLatin1String("update")) {
        ui->lblColPass->hide();
        ui->inpColPass->hide();
        ui->inpOptionsPass->setText(ui->inpColPass->text());
    }
    ui->btnOptions->hide();
    const int height = this->height() + 50;
    // setFixedHeight sets both the least and the greatest height, so a dialog 390 high is now held
    // at 440 until onBtnNext folds the options away.
    setFixedHeight(height);
    ui->grpOptions->setFixedHeight(85);
    ui->grpOptions->show();
    resize(width(), maximumHeight());
    // Set before the check, which otherwise would read the inline fields.
    optionsShown = true;
    checkPassword();
}

// On the link page the error replaces the text of lblUpload in red; elsewhere it goes to lblError.
// createWebShare and showLink take the red away again. A caller that also changes the page must do
// that first.
void ShareDialog::showError(const QString& text)
{
    if (currentPage() == GetLinkPage) {
        ui->lblUpload->setStyleSheet(QStringLiteral("color:red;"));
        ui->lblUpload->setText(text);
        return;
    }
    ui->lblError->setText(text);
    ui->lblError->show();
}

// ---------------------------------------------------------------------------
// Share, link and cancel

void ShareDialog::onBtnNext()
{
    switch (currentPage()) {
    case SharePage:
        // Blocks further presses while the step below is running.
        setPasswordInvalid();
        if (optionsShown) {
            ui->grpOptions->hide();
            optionsShown = false;
            // onBtnOptions had fixed the height 50 pixels higher. Both limits return to 390, as
            // resize alone would be held at the old value.
            setMaximumHeight(390);
            setFixedHeight(390);
            resize(width(), 390);
        }
        if (!sharesListed) {
            // The list failed before: ask again, then go on from its answer.
            ui->lblError->hide();
            loadWebShares();
            return;
        }
        // A share can only refer to something in the cloud. An item with a folder id is shared at
        // once, the others are uploaded first.
        if (!webShare->folderId().isEmpty()) {
            createWebShare();
        } else if (webShare->isFolder()) {
            uploadFolder();
            return;
        } else {
            uploadFile();
        }
        searchingUser = false;
        sendAfterSearch = false;
        break;
    case GetLinkPage:
        if (channel == 0)
            postToFacebook();
        else if (channel == 1)
            postToTwitter();
        else if (searchingUser) {
            // The recipient lookup is still running: the press is remembered in sendAfterSearch,
            // and Next is turned off so that the same invitation is not requested twice.
            ui->btnNext->setEnabled(false);
            sendAfterSearch = true;
        } else {
            sendEmailInvites();
        }
        break;
    case LoadingPage:
        // The click is delivered through the event queue and can arrive after the page has changed
        // to loading; it is then ignored.
        break;
    }
}

void ShareDialog::createWebShare()
{
    // One creation at a time, since a second request would make a second share of the item.
    if (createRequest)
        return;
    // Before the request is built, because the name is sent with it and later becomes part of the
    // link.
    makeUniqueShareName();
    ui->lblUpload->setStyleSheet(QString());
    ui->lblUpload->setText(tr("Creating WebShare, please wait..."));
    connect(apiClient, &QuorvelUnthreaded::createWebshareSuccess, this,
            &ShareDialog::onCreateWebShareSuccess, Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::createWebshareFailed, this,
            &ShareDialog::onCreateWebShareFailed, Qt::UniqueConnection);
    if (webShare->isFolder())
        createRequest = apiClient->createFolderWebshare(
            webShare->name(), webShare->settingsChanged(), webShare->access(), webShare->password(),
            webShare->description(), webShare->targetName(), webShare->folderId());
    else
        createRequest = apiClient->createDocumentWebshare(
            webShare->name(), webShare->settingsChanged(), webShare->access(), webShare->password(),
            webShare->description(), webShare->targetName(), webShare->folderId(),
            webShare->documentId());
}

// Appends "_1" until no listed share has the name, ignoring case. Each change restarts the search,
// since the new name may clash with an entry already passed: with "photos_1" and "Photos" listed,
// "Photos" becomes "Photos_1", then "Photos_1_1". webShare must not itself be in the list, as it
// would clash with itself on every round.
void ShareDialog::makeUniqueShareName()
{
    bool clash = true;
    while (clash) {
        clash = false;
        for (CloudWebShare* listed : qAsConst(webShares)) {
            if (listed->name().toLower() == webShare->name().toLower()) {
                webShare->setName(webShare->name() + QStringLiteral("_1"));
                clash = true;
                break;
            }
        }
    }
}

void ShareDialog::onCreateWebShareSuccess(QDomElement elem)
{
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareFailed, this, nullptr);
    if (!createRequest)
        return;
    releaseRequest(createRequest);
    // The id marks the share as existing: onBtnCopyLink refuses without it and the link page
    // chooses its title by it. It is therefore set before the page opens.
    webShare->setId(elem.attribute(QStringLiteral("id")));
    // Needed before showLink, which builds the link from it.
    webShare->setUserName(user->userName());
    createSyncFolder();
    ui->btnCopyLink->setEnabled(true);
    setPasswordValid();
    uploadProgress->hide();
    uploadPercent->hide();
    showLink(false);
    changePage(GetLinkPage);
}

void ShareDialog::onCreateWebShareFailed(bool internetConnectionDown, QString errorCode)
{
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareSuccess, this, nullptr);
    disconnect(apiClient, &QuorvelUnthreaded::createWebshareFailed, this, nullptr);
    if (!createRequest)
        return;
    releaseRequest(createRequest);
    qDebug().noquote() << "Share creation failed:" << errorCode;
    showError(internetConnectionDown
                  ? tr("Error when trying to share, please check your connection and try again...")
                  : tr("Error when trying to share, please try again..."));
    // A file's share is made without a press of Share: the press retries.
    if (currentPage() == GetLinkPage && !webShare->isFolder())
        ui->btnNext->setEnabled(true);
}

// Makes a newly shared local folder a sync folder as well. Files, items already covered by a sync
// folder and shares without a local path are left alone.
void ShareDialog::createSyncFolder()
{
    if (!webShare->isFolder() || webShare->noSyncFolder() || !folderModel || sharePath.isEmpty())
        return;
    // With the target name "Photos" this is the documents root followed by "/Photos".
    const QString cloudPath = QV_CLOUD_DOCUMENTS_ROOT + QLatin1Char('/') + webShare->targetName();
    // The shared folder becomes a sync folder only where the folder rule lets one be.
    const bool allowed = FolderPathRule::check(
        sharePath, webShare->targetName(), user->folders(),
        [this](const QString& title, const QString& text, bool okCancel) {
            return prompts->message(title, text, okCancel);
        },
        [this](SyncFolder* replaced) {
            if (syncController)
                syncController->RemoveFolder(replaced);
        });
    // A refusal gives up only the sync folder; the share already exists and the link page still
    // opens.
    if (!allowed)
        return;
    SyncFolder* folder = folderModel->addNewFolder(sharePath, cloudPath);
    if (!folder)
        return;
    // Set before the signal, so its receivers see the folder as confirmed.
    folder->setConfirmed(true);
    emit folderAdded(folder, true);
}

QString ShareDialog::shareLink() const
{
    // Built from the user name and the share name alone, so a text may come back before the share
    // exists. Callers that need a working link check the id as well.
    return webShare ? SharingLinks::shareLink(webShare->userName(), webShare->name()) : QString();
}

void ShareDialog::showLink(bool copied)
{
    // The link itself is shown (and can be selected), so the user sees
    // what was or will be copied.
    ui->lblUpload->setStyleSheet(QString());
    // The link contains the share's name, which must not be read as markup. The format is set
    // before the text for that reason.
    ui->lblUpload->setTextFormat(Qt::PlainText);
    ui->lblUpload->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->lblUpload->setText((copied ? tr("Copied to the clipboard: %1") : tr("Link: %1")).arg(shareLink()));
}

void ShareDialog::onBtnCopyLink()
{
    // The id is the real test here: it arrives with the server's answer, while the names may be
    // filled in earlier.
    if (shareLink().isEmpty() || !webShare || webShare->id().isEmpty()) {
        ui->lblUpload->setText(tr("The link is not ready yet."));
        return;
    }
    QApplication::clipboard()->setText(shareLink());
    ui->btnCopyLink->setText(tr("Copied!"));
    showLink(true);
    // The button shows its usual text again after 1.5 seconds. With the dialog as context, the
    // timer does not fire once the dialog is gone.
    QTimer::singleShot(1500, this, &ShareDialog::resetCopyLink);
}

void ShareDialog::resetCopyLink()
{
    ui->btnCopyLink->setText(tr("Copy link"));
}

void ShareDialog::onBtnCancel()
{
    const Page page = currentPage();
    // Cancel has no effect on the loading page, where its button is hidden.
    if (page != SharePage && page != GetLinkPage)
        return;
    // Stops a running upload before the dialog closes.
    dropModel->abortDrop();
    reject();
}
