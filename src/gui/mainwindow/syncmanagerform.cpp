/*
 * Builds the main window's widget tree in code: the frame with its header, message bar and page
 * stack, and then the sign-in page. setupUi drives the work and calls one setup method for each
 * page. The frame has to come first, because it creates stackedWidget and each page shown here
 * ends by adding itself to that stack. A page's index is therefore decided by the order of the
 * calls and by nothing else. Texts, the starting page and the connections by name follow once the
 * widgets exist.
 */
#include "gui/mainwindow/syncmanagerform.h"

#include "gui/mainwindow/syncmanagerform_parts.h"
#include "gui/widgets/clickablewidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using namespace FormParts;

namespace Ui {

// Meant to run once for a window, since a second run would overwrite the member pointers with new
// widgets. Moving one of the page calls shifts the index of the pages after it, and with it the
// meaning of the fixed numbers used to select a page.
void SyncManager::setupUi(QMainWindow* window)
{
    setupFrame(window);
    setupLoginPage();
    setupAccountPage();
    setupWizardPage();
    setupNamePage();
    setupFinishedPage();
    setupMainPage();
    // The window takes ownership of centralWidget here, and through it of the pages in the stack.
    window->setCentralWidget(centralWidget);

    // Has to wait until the pages are built, because it writes texts into their widgets through
    // the member pointers.
    retranslateUi(window);
    // The stack would otherwise stay on the page added first, index 0. The form starts on index 1,
    // account creation, until other code selects a page.
    stackedWidget->setCurrentIndex(1);
    mainPageTab->setCurrentIndex(0);
    // Connects slots of the window named on_<object name>_<signal> to its child widgets. It finds
    // only children that already exist and carry their object name, so it stays last, and renaming
    // a widget silently drops such a connection.
    QMetaObject::connectSlotsByName(window);
}

void SyncManager::setupFrame(QMainWindow* window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("SyncManager"));
    // The window opens 458 high and may grow to 481, which leaves 23 pixels of play; its width
    // cannot go beyond 630.
    window->resize(630, 458);
    window->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    window->setMaximumSize(630, 481);
    window->setStyleSheet(QStringLiteral(
        "QPushButton {border:none;}\nQPushButton:pressed {border:none;}\nQMainWindow {background: none;}"));

    centralWidget = make<QWidget>(window, "centralWidget");
    centralWidget->setMaximumWidth(630);
    centralWidget->setFont(tahoma());
    // The space makes this a descendant selector: it matches centralWidget because that widget
    // sits inside the main window, itself a QWidget. Selecting by name keeps the border and the
    // rounded corners off the child widgets.
    centralWidget->setStyleSheet(QStringLiteral(
        "QWidget #centralWidget { background: #fff; border: 1px solid #666; border-radius: 10px; }"));
    centralLayout = hbox("centralLayout", 0, 5, 5, 5, 5);
    centralWidget->setLayout(centralLayout);
    verticalLayout = vbox("verticalLayout", 0, -1, -1, 0, -1);
    centralLayout->addLayout(verticalLayout);

    appHeaderWidget = make<QWidget>(centralWidget, "appHeaderWidget");
    // The layout is installed on the header widget but gets no content in this method.
    headerLayout = new QGridLayout(appHeaderWidget);
    headerLayout->setObjectName(QStringLiteral("headerLayout"));
    headerLayout->setSpacing(6);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(appHeaderWidget);

    // The bar is built from two nested widgets: this outer one, capped at 25 pixels, and
    // popMessageWidget2 with the yellow background, which holds the text and the button.
    popMessageWidget = make<QWidget>(centralWidget, "popMessageWidget");
    popMessageWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    popMessageWidget->setMaximumHeight(25);
    popMessageWidget->setStyleSheet(QStringLiteral("QWidget{background-color: #fff;}"));
    QVBoxLayout* horizontalLayout_37 = vbox("horizontalLayout_37", 0, 0, 0, 0, 0);
    popMessageWidget->setLayout(horizontalLayout_37);
    verticalLayout_35 = vbox("verticalLayout_35", 0, -1, 0, -1, -1);
    horizontalLayout_37->addLayout(verticalLayout_35);
    popMessageWidget2 = make<QWidget>(popMessageWidget, "popMessageWidget2");
    popMessageWidget2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Its minimum (25) outweighs its maximum (20): the bar is 25 high.
    popMessageWidget2->setMinimumHeight(25);
    popMessageWidget2->setFont(tahoma());
    popMessageWidget2->setStyleSheet(QStringLiteral(
        "QWidget{position: absolute; background-color: rgba(255, 255, 214, 255);}"));
    QHBoxLayout* horizontalLayout_12 = hbox("horizontalLayout_12", 6, 0, 0, 0, 0);
    popMessageWidget2->setLayout(horizontalLayout_12);
    lblPopMessageRecieved = make<QLabel>(popMessageWidget2, "lblPopMessageRecieved");
    lblPopMessageRecieved->setMinimumHeight(25);
    lblPopMessageRecieved->setFont(tahoma(7));
    // The label can be reached with the Tab key, but a mouse click does not give it the focus.
    lblPopMessageRecieved->setFocusPolicy(Qt::TabFocus);
    lblPopMessageRecieved->setStyleSheet(QStringLiteral("QLabel{top:0px;line-height:7px;}"));
    // A sample text that stays in the label until something else sets it.
    lblPopMessageRecieved->setText(QStringLiteral("This could be a message from the server!!!!"));
    lblPopMessageRecieved->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblPopMessageRecieved->setWordWrap(true);
    horizontalLayout_12->addWidget(lblPopMessageRecieved);
    btnPopMessage = make<QPushButton>(popMessageWidget2, "btnPopMessage");
    btnPopMessage->setMaximumWidth(15);
    btnPopMessage->setStyleSheet(QStringLiteral("border-bottom:0px;"));
    btnPopMessage->setIcon(QIcon(QStringLiteral(":/quorvel/resources/Icons for Quorvel/delete2_48.png")));
    btnPopMessage->setIconSize(QSize(10, 20));
    btnPopMessage->setFlat(true);
    horizontalLayout_12->addWidget(btnPopMessage);
    verticalLayout_35->addWidget(popMessageWidget2);
    verticalLayout->addWidget(popMessageWidget);

    QVBoxLayout* stackedWidgetHolder = vbox("stackedWidgetHolder", 0, -1, 0, -1, -1);
    stackedWidgetHolder->addItem(spacer(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stackedWidget = make<QStackedWidget>(centralWidget, "stackedWidget");
    // With a fixed vertical policy the stack keeps to its size hint, which covers the largest of
    // its pages, so switching pages does not change the height. The cap of 400 still applies.
    stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stackedWidget->setMaximumSize(630, 400);
    // This rule reaches every widget inside the stack, so a child that should let its parent's
    // background show has to override it, as signupLabel does.
    stackedWidget->setStyleSheet(QStringLiteral("QWidget {background: #fff;}"));
    stackedWidgetHolder->addWidget(stackedWidget);
    verticalLayout->addLayout(stackedWidgetHolder);
}

void SyncManager::setupLoginPage()
{
    // Created without a parent; stackedWidget becomes the owner when the page is added at the end
    // of this method.
    pageLogin = make<QWidget>(nullptr, "pageLogin");
    pageLogin->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The 635 here is wider than the stack's own limit of 630, so the stack decides the width.
    pageLogin->setMaximumSize(635, 400);
    pageLogin->setStyleSheet(QStringLiteral("background:white"));
    QVBoxLayout* verticalLayout_2 = vbox("verticalLayout_2", 6, 0, 40, 0, 0);
    pageLogin->setLayout(verticalLayout_2);
    QVBoxLayout* verticalLayout_6 = vbox("verticalLayout_6", 10);
    verticalLayout_2->addLayout(verticalLayout_6);
    QHBoxLayout* horizontalLayout_7 = hbox("horizontalLayout_7", 6);
    verticalLayout_6->addLayout(horizontalLayout_7);
    horizontalLayout_7->addItem(spacer(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));

    // Rows are addressed by fixed numbers, and a cell that is already taken refuses a second item,
    // so a new row needs a free number such as 11 or 12. The captions go into the field column,
    // one row above their edit (5 over 6, 7 over 8), which stacks them instead of placing them
    // side by side.
    auto* formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setSpacing(6);
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout->setItem(1, QFormLayout::LabelRole, spacer(5, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    lblLoginStatus = make<QLabel>(pageLogin, "lblLoginStatus");
    lblLoginStatus->setFont(tahoma(13, QFont::Normal));
    lblLoginStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblLoginStatus->setWordWrap(true);
    formLayout->setWidget(1, QFormLayout::FieldRole, lblLoginStatus);
    lblLoginInfo = make<QLabel>(pageLogin, "lblLoginInfo");
    formLayout->setWidget(2, QFormLayout::FieldRole, lblLoginInfo);
    lblLoginError = make<QLabel>(pageLogin, "lblLoginError");
    lblLoginError->setFont(tahoma());
    formLayout->setWidget(3, QFormLayout::FieldRole, lblLoginError);
    formLayout->setItem(4, QFormLayout::FieldRole, spacer(20, 17, QSizePolicy::Minimum, QSizePolicy::Fixed));
    labelLgnUser = make<QLabel>(pageLogin, "labelLgnUser");
    labelLgnUser->setFont(tahoma(10));
    formLayout->setWidget(5, QFormLayout::FieldRole, labelLgnUser);
    txtUser = make<QLineEdit>(pageLogin, "txtUser");
    formLayout->setWidget(6, QFormLayout::FieldRole, txtUser);
    labelLgnPassword = make<QLabel>(pageLogin, "labelLgnPassword");
    labelLgnPassword->setFont(tahoma(10));
    formLayout->setWidget(7, QFormLayout::FieldRole, labelLgnPassword);
    txtPass = make<QLineEdit>(pageLogin, "txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    formLayout->setWidget(8, QFormLayout::FieldRole, txtPass);
    chbHideAfterLogin = make<QCheckBox>(pageLogin, "chbHideAfterLogin");
    chbHideAfterLogin->setFont(tahoma());
    // Ticked from the start; SyncManager::onTrayShow of the window clears it when the window is
    // brought up from the tray.
    chbHideAfterLogin->setChecked(true);
    formLayout->setWidget(9, QFormLayout::FieldRole, chbHideAfterLogin);
    formLayout->setItem(10, QFormLayout::FieldRole, spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    QHBoxLayout* horizontalLayout_2 = hbox("horizontalLayout_2", 6);
    QVBoxLayout* verticalLayout_3 = vbox("verticalLayout_3", 0);
    recoverPassword = make<QPushButton>(pageLogin, "recoverPassword");
    recoverPassword->setCursor(Qt::PointingHandCursor);
    recoverPassword->setStyleSheet(QStringLiteral("color:blue;"));
    verticalLayout_3->addWidget(recoverPassword);
    horizontalLayout_2->addLayout(verticalLayout_3);
    // The expanding spacer takes the free width, which keeps password recovery at the left and the
    // sign-in button at the right.
    horizontalLayout_2->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnLogin = make<QPushButton>(pageLogin, "btnLogin");
    btnLogin->setMinimumWidth(100);
    btnLogin->setFont(tahoma());
    btnLogin->setText(QStringLiteral("Sign in"));
    btnLogin->setFlat(true);
    horizontalLayout_2->addWidget(btnLogin);
    formLayout->setLayout(13, QFormLayout::FieldRole, horizontalLayout_2);
    // An item without height across both columns; its fixed width keeps the form at least 250
    // pixels wide even when the texts are short.
    formLayout->setItem(14, QFormLayout::SpanningRole, spacer(250, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    horizontalLayout_7->addLayout(formLayout);
    horizontalLayout_7->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QVBoxLayout* verticalLayout_32 = vbox("verticalLayout_32", 6, -1, -1, 10, -1);
    rightLoginWidget = make<QWidget>(pageLogin, "rightLoginWidget");
    rightLoginWidget->setMinimumSize(303, 249);
    // The panel gets an empty layout here, and its minimum size reserves the room whether or not
    // anything is put into it.
    rightLoginWidget->setLayout(vbox("verticalLayout_5", 6, 100, 50, -1, -1));
    verticalLayout_32->addWidget(rightLoginWidget);
    horizontalLayout_7->addLayout(verticalLayout_32);
    horizontalLayout_7->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    bottomLoginWidget = make<ClickableWidgets>(pageLogin, "bottomLoginWidget");
    bottomLoginWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bottomLoginWidget->setMinimumHeight(113);
    bottomLoginWidget->setMaximumHeight(113);
    bottomLoginWidget->setCursor(Qt::PointingHandCursor);
    // The rule is opened in the first piece and closed in the last, so hintGradient must hold
    // declarations only, without braces. The name in the selector keeps the gradient off the two
    // buttons inside.
    bottomLoginWidget->setStyleSheet(
        QStringLiteral("QWidget#bottomLoginWidget {padding-top: 3px;\npadding-bottom: 3px;\n")
        + QLatin1String(hintGradient)
        + QStringLiteral("}\nQWidget#bottomLoginWidget::hover {background-color:rgba( 0,213, 0, 255);}\n"));
    QVBoxLayout* bottomLayout = vbox("bottomLayout", 10, -1, -1, -1, 10);
    bottomLoginWidget->setLayout(bottomLayout);
    // Together with the same spacer after the buttons, this centres the two lines vertically in
    // the 113 pixels.
    bottomLayout->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    signupLabel = make<QToolButton>(bottomLoginWidget, "signupLabel");
    signupLabel->setMaximumWidth(635);
    signupLabel->setFont(tahoma(14));
    signupLabel->setStyleSheet(QStringLiteral("background:transparent;"));
    bottomLayout->addWidget(signupLabel, 0, Qt::AlignHCenter);
    undersignupLabel = make<QToolButton>(bottomLoginWidget, "undersignupLabel");
    undersignupLabel->setMaximumWidth(635);
    undersignupLabel->setFont(tahoma(9));
    undersignupLabel->setStyleSheet(QStringLiteral("background:transparent;"));
    bottomLayout->addWidget(undersignupLabel, 0, Qt::AlignHCenter);
    bottomLayout->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    verticalLayout_6->addWidget(bottomLoginWidget);

    // The first page to be added, and so index 0.
    stackedWidget->addWidget(pageLogin);
}

} // namespace Ui
