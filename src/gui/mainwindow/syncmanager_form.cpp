// The window's own form: title, fonts, key filters, header, pictures and
// button looks, busy indicators, the pop-message bar, the tab-bar buttons,
// the form's connections and the switching between pages.
#include "gui/mainwindow/syncmanager.h"

#include "gui/mainwindow/appheader.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/widgets/keyfilter.h"
#include "gui/widgets/loadingwidget.h"
#include "gui/widgets/progressspinner.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/draganddropwidget.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/widgets/uiutility.h"

#include <QApplication>
#include <QDebug>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {
// Builds the window's fixed look and wires its widgets to the slots, then moves it between pages.
// The key filters and the header have to exist before setupConnections runs, as it connects to
// their signals. Later changes go through setCurrentPage, which adjusts the header and the sign-in
// page, switches the stack, shrinks the window to its minimum size and renews the pop-message bar.
// The sign-in button is wired apart from the rest, by setLoginRole, because its meaning changes
// during an attempt.
const QString iconFolder = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");

// The size is in pixels, not points, so text keeps its proportion to the pages and buttons, which
// are also fixed in pixels.
QFont tahomaPixels(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}
} // namespace

// The argument is ignored: both values give the same title.
void SyncManager::setTitle(bool)
{
    setWindowTitle(tr("Quorvel Sync"));
}

// The font set on the window reaches children that have none of their own; a font set on a widget
// itself wins over the inherited one.
void SyncManager::applyFonts()
{
    const QFont windowFont = tahomaPixels(13);
    setFont(windowFont);
    // The casts give the braced list one element type; with mixed button classes the loop would
    // not compile.
    for (QWidget* widget : {static_cast<QWidget*>(ui->btnAddFolder), static_cast<QWidget*>(ui->btnFollowWebShare),
                            static_cast<QWidget*>(ui->btnShareFolder), static_cast<QWidget*>(ui->btnOnlineHelp),
                            static_cast<QWidget*>(ui->btnOpenQuorvel), static_cast<QWidget*>(ui->btnViewSyncFolders)})
        widget->setFont(windowFont);
    const QFont small = tahomaPixels(11);
    for (QWidget* widget : {static_cast<QWidget*>(ui->mainPageTab), static_cast<QWidget*>(ui->btnCompName),
                            static_cast<QWidget*>(ui->btnAbortSync), static_cast<QWidget*>(ui->lblSignUpInfomative),
                            static_cast<QWidget*>(ui->lblPopMessageRecieved)})
        widget->setFont(small);
    ui->recoverPassword->setFont(tahomaPixels(9));
    // Texts that the window fills in later wrap instead of being cut off
    // at the edge of their column.
    for (QLabel* label : {ui->lblcompNameError, ui->label_2, ui->label_5, ui->lblLoginError})
        label->setWordWrap(true);
    ui->chbInactivateBlueFolder->setFont(tahomaPixels(11));
    // Measured after the 11-pixel font was set above, or the width would belong to the old font. A
    // text 200 pixels wide gets a minimum of 208. A text set later is not measured again.
    ui->lblSignUpInfomative->setMinimumWidth(
        ui->lblSignUpInfomative->fontMetrics().horizontalAdvance(ui->lblSignUpInfomative->text()) + 8);
    ui->lblSignUp->setFont(tahomaPixels(15));
    ui->lblLoginStatus->setFont(tahomaPixels(17));
}

// Must come before setupConnections, which needs both filters as senders. Installing a filter does
// not hand over its ownership, and a second call would put another filter beside the first, so
// this runs once.
void SyncManager::setupKeyFilters()
{
    loginKeyFilter = new KeyFilter();
    deviceNameKeyFilter = new KeyFilter();
    filetypeRatio = new FiletypeRatio(300, 195);
    // One filter serves both fields, so a key pressed in either arrives at
    // onKeyPressedOnLoginScreen, which acts on Return alone.
    ui->txtPass->installEventFilter(loginKeyFilter);
    ui->txtUser->installEventFilter(loginKeyFilter);
    ui->txtComputerName->installEventFilter(deviceNameKeyFilter);
}

// Must come before setupConnections, which takes the header's close, minimize and logout signals.
// setCurrentPage tests the pointer and so can also run without a header.
void SyncManager::setupAppHeader()
{
    appHeader = new AppHeader(0, &user, QString(), false, this);
    ui->headerLayout->addWidget(appHeader, 0, 0);
}

void SyncManager::setupImages()
{
    // Stretched to exactly 64 by 53, the size the label is fixed to next. Keeping the aspect ratio
    // would shrink a square picture to 53 by 53.
    ui->syncIconStatus->setPixmap(Utility::cachedPixmap(iconFolder + QStringLiteral("Green Check Mark_64.png"))
                                      .scaled(64, 53, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ui->syncIconStatus->setFixedSize(64, 53);
    setupButtonTexts();
    // Starts from the user label's present font and changes just the size, so both labels end up
    // with the same family and weight.
    QFont labels = ui->labelLgnUser->font();
    labels.setPixelSize(12);
    ui->labelLgnUser->setFont(labels);
    ui->labelLgnPassword->setFont(labels);

    // The file name is appended to iconFolder, so the first call loads ":/quorvel/resources/Icons
    // for Quorvel/UploadImage2_249.png".
    auto panel = [](QWidget* widget, const QString& picture) {
        widget->setStyleSheet(QStringLiteral("QWidget {background-image: url(%1); background-repeat: no-repeat;}")
                                  .arg(iconFolder + picture));
    };
    panel(ui->rightLoginWidget, QStringLiteral("UploadImage2_249.png"));
    // Named by its object name: the labels inside the panel would otherwise
    // each paint the picture again behind their text.
    ui->rightSideWidget->setStyleSheet(QStringLiteral(
        "QWidget#rightSideWidget {background-image: url(:/resources/Connectivity_275x220.png); "
        "background-repeat: no-repeat; background-position: top-right; margin-top: 20px;}"));
    // Makes the two tool buttons look like plain text. The %1 stays open for the pixel size, 19
    // for the upper line and 12 for the lower; a size in a style sheet overrides one given with
    // setFont.
    const QString signupStyle = QStringLiteral(
        "QToolButton {border: none;background:transparent;}QToolButton:pressed {border:none;padding-bottom:0px;}"
        "QToolButton {color: black; font-family:\"Tahoma\"; font-size:%1px;}");
    ui->signupLabel->setStyleSheet(signupStyle.arg(19));
    ui->undersignupLabel->setStyleSheet(signupStyle.arg(12));
    panel(ui->rightcompNameWidget, QStringLiteral("newbgrIphone249.png"));
    panel(ui->rightWizWidget, QStringLiteral("icloudShare249.png"));
}

// Called from setupImages. Besides the captions it sets the starting visibility: Sync Now and the
// naming page's Cancel begin hidden, until other code shows them.
void SyncManager::setupButtonTexts()
{
    UiUtility::setButtonStyle(ui->btnCreateAccountNow, 15);
    UiUtility::setButtonStyle(ui->btnBackToLogin, 15);

    const QPixmap play = Utility::cachedPixmap(iconFolder + QStringLiteral("PlayDarkerGlare2.png"));
    const QPixmap pause = Utility::cachedPixmap(iconFolder + QStringLiteral("PauseDarkerGlare2.png"));
    // The fixed size of 310 by 110 keeps the layout steady when one of the three buttons takes
    // another's place.
    auto bigButton = [](QPushButton* button, const QPixmap& icon, const QSize& iconSize) {
        button->setFixedSize(310, 110);
        button->setIcon(QIcon(icon));
        button->setIconSize(iconSize);
        button->setCursor(Qt::PointingHandCursor);
    };
    bigButton(ui->btnSyncNow, play, play.size());
    // The leading space keeps the caption a little apart from the icon.
    ui->btnSyncNow->setText(tr(" Sync Now"));
    ui->btnSyncNow->hide();
    bigButton(ui->btnPauseSync, pause, pause.size());
    // Resume shows the play picture within the pause picture's size, so its icon area matches that
    // of the Pause button.
    bigButton(ui->btnResumeSync, play, pause.size());

    ui->btnLogin->setText(tr("Login"));
    UiUtility::setButtonStyle(ui->btnLogin, 15);
    ui->btnPage2Next->setText(tr("Continue"));
    UiUtility::setButtonStyle(ui->btnPage2Next, 15);
    ui->btnCompNameCancel->setText(tr("Cancel"));
    UiUtility::setButtonStyle(ui->btnCompNameCancel, 15);
    ui->btnCompNameCancel->hide();
    ui->btnFinishWizard->setText(tr("Open Quorvel"));
    UiUtility::setButtonStyle(ui->btnFinishWizard, 15);
}

void SyncManager::setupSpinners()
{
    spinner = new ProgressSpinner();
    spinner->setColor(QColor(52, 121, 195, 255));
    loadingWidget = new LoadingWidget(ui->centralWidget);
    // Hidden explicitly, as a child widget would otherwise appear together with its parent.
    loadingWidget->hide();
    transferProgress.setShowUsage(true);
}

// Runs at the end of each setCurrentPage call, not just at start, so every step here has to bear
// repetition.
void SyncManager::setupPopMessage()
{
    ui->verticalLayout_35->setAlignment(ui->popMessageWidget2, Qt::AlignTop);
    ui->btnPopMessage->setCursor(Qt::PointingHandCursor);
    // Without the unique connection, three page switches would make one click call
    // onPopMessageClosed three times.
    connect(ui->btnPopMessage, &QPushButton::clicked, this, &SyncManager::onPopMessageClosed,
            Qt::UniqueConnection);
    // Cleared before the call below, which may put a standing notice up again; clearing afterwards
    // could wipe that notice's text.
    ui->lblPopMessageRecieved->clear();
    onHidePopMessage();
    // The service's alert is fetched again at every page switch (the
    // reactions, and their timer, exist once the window is built).
    if (alertTimer)
        checkForAnyAlertMessages();
}

// Either replaces the bar's message with a standing notice or hides the bar and shrinks the
// window. A caller therefore cannot count on the bar being gone afterwards.
void SyncManager::onHidePopMessage()
{
    // A folder held for its root stays named while it is held: what takes
    // the bar away for the service's alert or the connection gives it back
    // to that notice (the service's empty alert came within seconds of a
    // start and the user was never told).
    if (!standingNotices.isEmpty()) {
        // With several notices held, the first in the container's order is shown.
        showPopMessage(standingNotices.constBegin().value());
        return;
    }
    // Read before hide() changes it. isHidden() tells the bar's own state, even while the window
    // itself is off screen.
    const bool wasShown = !ui->popMessageWidget2->isHidden();
    ui->popMessageWidget2->hide();
    // The window grew by the bar's height when it came; it gives that height
    // back, or a white gap would stay above the page where the bar was.
    if (wasShown && isVisible() && !isMaximized() && !isFullScreen()) {
        // Waits for the event loop, so the resize comes after the current work, such as a page
        // switch. With the window as context, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this]() {
            // A new message may have brought the bar back in the meantime; shrinking now would
            // take away the room it needs.
            if (!ui->popMessageWidget2->isHidden())
                return;
            // The layouts learn of the hidden bar first, from the bar's holder
            // up to the window, or the old height would come back.
            for (QWidget* level : {ui->popMessageWidget, centralWidget(), static_cast<QWidget*>(this)}) {
                // Under Qt's default size constraint, activating the window's layout renews its
                // minimum size, which sizeHint() returns below.
                if (level && level->layout())
                    level->layout()->activate();
            }
            // The width stays as it is; the height drops to the window's minimum.
            resize(width(), sizeHint().height());
        });
    }
}

// Can run again: existing buttons are hidden, set up anew and placed again. They sit in no layout,
// so their positions follow the window's width at the time of the call and not a later resize.
void SyncManager::setupTabButtons()
{
    // Takes the pointer by reference so that a newly made button is stored in the member. The
    // members must start as null.
    auto reuse = [this](QToolButton*& button) {
        if (button)
            button->hide();
        else
            button = new QToolButton(ui->mainPageTab);
    };
    reuse(followButton);
    reuse(addFolderButton);
    reuse(helpButton);
    followButton->setText(tr("Follow"));
    followButton->setIcon(QIcon(iconFolder + QStringLiteral("star_green.png")));
    UiUtility::setToolButtonStyle(followButton, 0);
    // No layout sizes the button, and its width is used for the placing below, so this comes after
    // text, icon and style are set.
    followButton->adjustSize();
    followButton->show();
    addFolderButton->setText(tr("Add folder"));
    addFolderButton->setIcon(QIcon(iconFolder + QStringLiteral("add2_48.png")));
    UiUtility::setToolButtonStyle(addFolderButton, 0);
    addFolderButton->adjustSize();
    addFolderButton->show();
    helpButton->setIcon(QIcon(iconFolder + QStringLiteral("help2.png")));
    helpButton->setToolTip(tr("Open Help Page"));
    UiUtility::setToolButtonStyle(helpButton, 0);
    helpButton->show();

    const int width = this->width();
    const int height = followButton->height();
    const int wh = helpButton->width();
    const int wa = addFolderButton->width();
    const int wf = followButton->width();
    // Placed from the right edge inwards. With a window 640 wide and buttons 30, 90 and 70 wide
    // for help, add and follow, they start at 605, 510 and 430, leaving gaps of 5 and 10 pixels.
    // All three take the follow button's height, and the top of -6 lets the tab widget clip their
    // upper edge.
    helpButton->setGeometry(width - wh - 5, -6, wh, height);
    addFolderButton->setGeometry(width - wa - wh - 10, -6, wa, height);
    followButton->setGeometry(width - wf - wa - wh - 20, -6, wf, height);

    // The unique connection matters because the button is reused when this method runs again.
    // QOverload<> picks the overload without parameters.
    connect(addFolderButton, &QToolButton::clicked, syncedController,
            QOverload<>::of(&TabController::onAddSyncFolder), Qt::UniqueConnection);
}

// Runs once, as these connections are not unique and a second call would run each slot twice per
// signal. The click on btnLogin is left out because setLoginRole manages it.
void SyncManager::setupConnections()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SyncManager::onAboutToQuit);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SyncManager::onCommitData);
    connect(appHeader, &AppHeader::onCloseClicked, this, &SyncManager::close);
    connect(appHeader, &AppHeader::onMinimizeClicked, this, &SyncManager::showMinimized);
    connect(appHeader, &AppHeader::onLogoutClicked, this, &SyncManager::onLogoutNow);
    connect(ui->btnCompNameCancel, &QPushButton::clicked, this, &SyncManager::onCancelCompName);
    connect(ui->signupLabel, &QToolButton::clicked, this, &SyncManager::onSignup);
    connect(ui->undersignupLabel, &QToolButton::clicked, this, &SyncManager::onSignup);
    connect(ui->bottomLoginWidget, &ClickableWidgets::onMouseClicked, this, &SyncManager::onSignup);
    connect(ui->mainPageTab, &QTabWidget::currentChanged, this, &SyncManager::onSwitchMainTabPage);
    connect(loginKeyFilter, &KeyFilter::keyPressed, this, &SyncManager::onKeyPressedOnLoginScreen);
    connect(ui->txtUser, &QLineEdit::editingFinished, this, &SyncManager::onEditingFinished);
    connect(ui->txtCAFirstName, &QLineEdit::editingFinished, this, &SyncManager::onCAFEditingFinished);
    connect(ui->txtCALastName, &QLineEdit::editingFinished, this, &SyncManager::onCALEditingFinished);
    connect(ui->txtCAEmail, &QLineEdit::editingFinished, this, &SyncManager::onCAEEditingFinished);
    connect(ui->txtCAPassword, &QLineEdit::editingFinished, this, &SyncManager::onCAPEditingFinished);
    connect(ui->txtCARepeatPassword, &QLineEdit::editingFinished, this, &SyncManager::onCARPEditingFinished);
    // editingFinished carries no argument, so the lambda supplies the one the slot needs.
    connect(ui->txtCAUsername, &QLineEdit::editingFinished, this, [this]() { onCAUEditingFinished(true); });
    connect(ui->btnBackToLogin, &QPushButton::clicked, this, &SyncManager::onCreateAccountCancel);
    connect(ui->chbCAAcceptAgreement, &QCheckBox::clicked, this, &SyncManager::onCAAgreement);
    connect(ui->lblCAAcceptAgreement, &QLabel::linkActivated, this, &SyncManager::onCAShowAgreement);
    connect(ui->btnCreateAccountNow, &QPushButton::clicked, this, &SyncManager::onCreateAccountNow);
    connect(&api, &QuorvelUnthreaded::verifyUsernameSuccess, this, &SyncManager::onVerifyUsernameSuccess);
    connect(&api, &QuorvelUnthreaded::veriFyUsernameFailed, this, &SyncManager::onVerifyUsernameFailed);
    // The category totals reach the file-type panel once, through this
    // connection only (not also from the sync thread's set-up).
    connect(folderModel, &FolderModel::categorySizeChanged, this, &SyncManager::onCategorySizeChanged);
    connect(&api, &QuorvelUnthreaded::connectStatus, this, &SyncManager::onConnectionStatusChange);
    connect(&api, &QuorvelUnthreaded::loginFailed, this, &SyncManager::onLoginFailed);
    connect(&api, &QuorvelUnthreaded::deviceXmlLoaded, this, &SyncManager::onDeviceTakenLoaded);
    connect(&api, &QuorvelUnthreaded::getFailed, this, &SyncManager::onGetFailed);
    connect(&api, &QuorvelUnthreaded::authenticateError, this, &SyncManager::onAuthenticateFailure);
    connect(&api, &QuorvelUnthreaded::touchedLoginSuccess, this, &SyncManager::startTimerTouchLogin);
    connect(&api, &QuorvelUnthreaded::touchedLoginFailed, this, &SyncManager::onTouchLoginFailed);
    // With the default connection type, a signal emitted in another thread is queued and the slot
    // runs in the window's thread, where widgets may be touched.
    connect(&loadingThread, &LoadingThread::setupComplete, this, &SyncManager::onSetupComplete);
    connect(ui->btnPage2Next, &QPushButton::clicked, this, &SyncManager::onTourCompleted);
    connect(ui->btnFinishWizard, &QPushButton::clicked, this, &SyncManager::onFinishWizard);
    connect(ui->txtComputerName, &QLineEdit::textChanged, this, &SyncManager::onDeviceNameEdit);
    connect(deviceNameKeyFilter, &KeyFilter::keyPressed, this, &SyncManager::onKeyPressedCompNamePage);
}

// May be called with the page already shown: nothing is logged and the spinner goes on, but the
// size and the message bar are still renewed.
void SyncManager::setCurrentPage(int page)
{
    QStackedWidget* stack = ui->stackedWidget;
    if (page != stack->currentIndex() && spinner)
        spinner->stopAnimation();
    if (page == PageMain) {
        if (appHeader)
            appHeader->showUserControls();
        // Called directly, as currentChanged fires only when the tab really changes and not when
        // the stack returns to this page.
        onSwitchMainTabPage(1);
        ui->lblLoginStatus->hide();
    } else {
        if (appHeader)
            appHeader->hideUserControls();
        // Compares with the page being left, so it must come before setCurrentIndex. From the
        // sign-in page to itself nothing is reset: the error text onLoginFailed sets before
        // showLoginPage stays.
        if (page == PageLogin && stack->currentIndex() == PageMain) {
            ui->lblLoginStatus->show();
            resetLoginPage();
        }
    }
    if (page != stack->currentIndex())
        qDebug() << "Main window: page" << page;
    stack->setCurrentIndex(page);
    stack->setFixedSize(630, 400);
    // Return or the space bar finishes the first run.
    if (page == PageWizardFinished)
        ui->btnFinishWizard->setFocus();
    // Takes the size from sizeHint(), so the window goes back to its minimum size at each call.
    adjustSize();
    setupPopMessage();
}

// Both adjustSize() in setCurrentPage and the resize in onHidePopMessage rely on this: the
// preferred size is the smallest allowed, so the window closes tightly around its page.
QSize SyncManager::sizeHint() const
{
    return minimumSize();
}

// The only plain GET is the check for a newer version. It is never sent
// again, and never without TLS: the next check is the one at the daily
// renewal of the sign-in.
void SyncManager::onGetFailed(bool ic, bool sslError)
{
    Q_UNUSED(ic)
    if (sslError)
        qWarning() << "The check for a newer version failed: the TLS handshake with the web site failed;"
                      " not retried, the next check comes with the daily renewal of the sign-in";
}

void SyncManager::resetLoginPage()
{
    // Comes before setFocus, as a disabled field cannot take the focus.
    setLoginFieldsEnabled(true);
    ui->txtUser->selectAll();
    ui->txtUser->setFocus();
    ui->btnCompNameCancel->hide();
    ui->btnFinishWizard->setEnabled(true);
    ui->lblLoginStatus->setText(tr("Sign in with your account"));
    ui->lblLoginError->clear();
    ui->lblLoginInfo->clear();
    // Changes the caption only; which slot a click reaches is decided by setLoginRole, which
    // showLoginPage calls.
    ui->btnLogin->setText(tr("Login"));
    ui->btnLogin->setEnabled(true);
    ui->chbHideAfterLogin->setChecked(false);
    ui->chbInactivateBlueFolder->setChecked(false);
}

// Exactly one of the two roles of the sign-in button is connected.
void SyncManager::setLoginRole(bool cancel)
{
    // Both are removed first, so the same role can be set twice in a row. A refused sign-in does
    // so through endLoginAttempt and then showLoginPage; with two connections, one click would
    // send two requests. Disconnecting what is not connected does no harm.
    disconnect(ui->btnLogin, &QPushButton::clicked, this, &SyncManager::onLoginRequest);
    disconnect(ui->btnLogin, &QPushButton::clicked, this, &SyncManager::onLoginCancel);
    if (cancel) {
        connect(ui->btnLogin, &QPushButton::clicked, this, &SyncManager::onLoginCancel);
        ui->btnLogin->setText(tr("Cancel"));
    } else {
        connect(ui->btnLogin, &QPushButton::clicked, this, &SyncManager::onLoginRequest);
        ui->btnLogin->setText(tr("Login"));
    }
    // onKeyPressedOnLoginScreen disables the button once Return has sent a request; the next
    // change of role makes it usable again.
    ui->btnLogin->setEnabled(true);
}

// Leaves the sign-in button alone, since it serves as Cancel while the fields are locked during an
// attempt.
void SyncManager::setLoginFieldsEnabled(bool enabled)
{
    ui->txtUser->setEnabled(enabled);
    ui->txtPass->setEnabled(enabled);
    ui->signupLabel->setEnabled(enabled);
    ui->undersignupLabel->setEnabled(enabled);
}
