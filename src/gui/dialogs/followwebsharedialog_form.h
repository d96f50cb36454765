/*
 * Builds the widget tree of a QDialog in code and keeps a public pointer to the parts the dialog's
 * logic works with. setupUi is the entry point and the call the pointers depend on. It creates the
 * card, lets four page methods append themselves to one QStackedWidget, adds the button bar, then
 * has retranslateUi fill in the texts and finally connects slots by object name. The static
 * helpers at the top create fonts, labels, edits, spacers and two-widget rows, so that the page
 * methods deal mainly with layout. Page numbers come from the order of the page calls, and Qt's
 * parent tree owns the widgets.
 */
#ifndef FOLLOWWEBSHAREDIALOG_FORM_H
#define FOLLOWWEBSHAREDIALOG_FORM_H

// The form of the follow dialog: a white card with the header area, the
// pending-count line, four pages (link or owner and name, password,
// invitation, local folder) and the button bar. No logic.

#include "foundation/utils/constants.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/clickablewidgets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {

// Plain holder of pointers, not a QObject. The pointers have no initial value, so nothing may be
// read through them before setupUi has run. The class has no destructor that frees widgets: they
// belong to the dialog through Qt's parent tree, and the pointers dangle once the dialog has
// destroyed them.
class FollowWebshareDialog
{
public:
    QVBoxLayout* verticalLayout_10;
    QWidget* centralWidget;
    QVBoxLayout* centralLayout;
    // Gets no widget in this form; it only reserves the place above the pending-count line,
    // because it is the first item added to centralLayout.
    QGridLayout* headerLayout;
    QLabel* lblPendingInvites;
    // Holds the pages by index. The order of the setup calls in setupUi decides which page has
    // which number, and the dialog's Page enum relies on it.
    QStackedWidget* stackedWidget;
    // Page 0
    QWidget* pageInput;
    QVBoxLayout* verticalLayout_2;
    QWidget* widget;
    QVBoxLayout* verticalLayout;
    QVBoxLayout* verticalLayout_3;
    ClickableGroupBox* grbCopyLink;
    QRadioButton* rbCopyLink;
    QLabel* lblShareLink;
    QLabel* label;
    ClickableLineEdit* txtCopyLink;
    ClickableGroupBox* grbManualInput;
    QRadioButton* rbManual;
    QLabel* lblmanInput;
    QLabel* label_3;
    QLabel* lblUsername;
    ClickableLineEdit* txtUsername;
    QLabel* lblSharename;
    ClickableLineEdit* txtWebshareName;
    QLabel* lblUrl;
    QLabel* lblManualUrl;
    // Red line under both input blocks. It has no text until the dialog sets one, and
    // retranslateUi leaves it alone.
    QLabel* lblFailed;
    // Page 1
    QWidget* pagePassword;
    QWidget* passwordWidget;
    QLabel* lblPasswordTitle;
    QLabel* lblPasswordText;
    ClickableLineEdit* txtPassword;
    // Red line under the password field. Unlike lblFailed it gets a filler text from
    // retranslateUi, so the dialog has to set, clear or hide it before page 1 is shown.
    QLabel* lblPasswordFailed;
    // Page 2
    QWidget* pageWebshareInvite;
    QFrame* inviteInformation;
    QLabel* followDescription;
    QLabel* lblFromUser;
    QLabel* lblInviteMessage;
    QLabel* lblDescPassword;
    QLabel* lblInvitePassword;
    QWidget* verticalWidget_2;
    // Layout of the fixed 80 by 80 box around iconShareType; it is kept as a field so that the
    // picture area can be reached after setup.
    QVBoxLayout* avatarLayout;
    QLabel* iconShareType;
    // Page 3
    QWidget* pageDone;
    QLabel* lblSyncFavText;
    QLabel* label_6;
    QLabel* lblFavoriteName;
    QLabel* label_7;
    QLabel* lblFavoriteType;
    ClickableLabel* lblWebshareHelp;
    QLabel* label_2;
    QLabel* lblFavSharingUsername;
    QLabel* lblFolder;
    QLabel* label_11;
    // Starts disabled, so nothing can be typed here until the dialog enables it.
    QLineEdit* txtLocalPath;
    QPushButton* btnBrowseLocal;
    // Button bar
    QHBoxLayout* horizontalLayout_6;
    QLabel* lblOpenWeb;
    QGroupBox* progressWidget;
    // Empty after setup. Widgets that report progress can be added here and then sit between the
    // web link and the buttons.
    QHBoxLayout* progressLayout;
    QPushButton* btnNext;
    QPushButton* btnBack;
    // Empty last row of the card. It adds no widget and, being nested with margins of 0 or -1, no
    // margin either.
    QGridLayout* gridLayout;

    // A size of 0 or less is not applied, so a widget given this font takes its size from its
    // parent. Bold and italic are set even when false, so those two are not inherited from a bold
    // or italic parent.
    static QFont font(const QString& family, int points = -1, bool bold = false, bool italic = false)
    {
        QFont f(family);
        if (points > 0)
            f.setPointSize(points);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }
    // With the default size a label ends up with the 9 points that setupUi gives the dialog, while
    // tahoma(11, true) fixes 11 points and bold whatever the dialog uses.
    static QFont tahoma(int points = -1, bool bold = false, bool italic = false)
    {
        return font(QStringLiteral("Tahoma"), points, bold, italic);
    }
    // The object name is more than a label for debugging: style sheet selectors and
    // connectSlotsByName look widgets up by it. The name is read as Latin-1, so keep it to plain
    // ASCII.
    static QLabel* makeLabel(QWidget* parent, const char* name, const QFont& f = QFont())
    {
        QLabel* created = new QLabel(parent);
        created->setObjectName(QString::fromLatin1(name));
        // QFont() as the argument means no font of its own. The test skips setFont, and the label
        // goes on following the font of its parent.
        if (f != QFont())
            created->setFont(f);
        return created;
    }
    // The style sheet applies to this edit itself; a later setStyleSheet on the same edit replaces
    // the padding unless it repeats it.
    static ClickableLineEdit* makeEdit(QWidget* parent, const char* name)
    {
        ClickableLineEdit* edit = new ClickableLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setStyleSheet(QStringLiteral("padding: 2px;"));
        return edit;
    }
    // The spacer has no owner when it is returned. The layout that receives it through addItem
    // takes ownership, so pass each result to exactly one layout. The width and height are size
    // hints, and the policies decide whether the gap may grow or shrink from them.
    static QSpacerItem* gap(int w, int h, QSizePolicy::Policy hp, QSizePolicy::Policy vp)
    {
        return new QSpacerItem(w, h, hp, vp);
    }
    // The returned layout has no parent yet, so the caller must pass it to addLayout, which takes
    // ownership. Spacing is 0, so any distance between the two widgets has to come from their own
    // widths or from margins set by the caller.
    static QHBoxLayout* row(QWidget* a, QWidget* b)
    {
        QHBoxLayout* layout = new QHBoxLayout();
        layout->setSpacing(0);
        layout->addWidget(a);
        layout->addWidget(b);
        return layout;
    }

    // Call it once, before any other use of the form. The steps depend on each other: the card and
    // the stack must exist before the page methods, the pages and the button bar before
    // retranslateUi, and the whole tree before connectSlotsByName.
    void setupUi(QDialog* dialog)
    {
        // Keeps a name the caller has already chosen.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("FollowWebshareDialog"));
        dialog->resize(500, 382);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setMaximumWidth(500);
        dialog->setFont(tahoma(9));
        // Set on the dialog, so the rules reach the child widgets too: buttons lose their frame in
        // both states, and a group box that is disabled turns its text grey.
        dialog->setStyleSheet(QStringLiteral("QPushButton {border:none;}\nQPushButton:pressed {border:none;}\n"
                                             "QDialog {background-color: none;}\nQGroupBox {color: #000;}\n"
                                             "QGroupBox:disabled {color: #666;}"));
        dialog->setModal(false);
        verticalLayout_10 = new QVBoxLayout(dialog);
        verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
        // Ties the dialog to the size hint of its contents, so the user can't resize it, and it
        // grows or shrinks when widgets are shown or hidden. The resize above gives no more than a
        // starting size.
        verticalLayout_10->setSizeConstraint(QLayout::SetFixedSize);
        verticalLayout_10->setContentsMargins(0, 0, 0, 0);
        centralWidget = new QWidget(dialog);
        centralWidget->setObjectName(QStringLiteral("centralWidget"));
        centralWidget->setFont(tahoma());
        // The selector names the object, so the rounded border is drawn around the card only. A
        // plain QWidget rule would pass the same border on to the widgets inside it. The object
        // name set above has to stay in step with it.
        centralWidget->setStyleSheet(QStringLiteral(
            "QWidget #centralWidget{background:#fff; border-radius: 10px; border: 1px solid #000;}"));
        centralLayout = new QVBoxLayout(centralWidget);
        centralLayout->setObjectName(QStringLiteral("centralLayout"));
        centralLayout->setSpacing(0);
        centralLayout->setContentsMargins(6, 6, 6, 6);
        headerLayout = new QGridLayout();
        headerLayout->setObjectName(QStringLiteral("headerLayout"));
        headerLayout->setSpacing(0);
        centralLayout->addLayout(headerLayout);
        lblPendingInvites = makeLabel(centralWidget, "lblPendingInvites", tahoma());
        lblPendingInvites->setStyleSheet(QStringLiteral("margin-right: 20;"));
        lblPendingInvites->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblPendingInvites->setMargin(0);
        centralLayout->addWidget(lblPendingInvites);
        stackedWidget = new QStackedWidget(centralWidget);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        // Limits the height of the pages, and with it the height of the dialog, since the dialog
        // follows its contents.
        stackedWidget->setMaximumHeight(305);
        // Applies to the pages and the widgets in them, which therefore paint white unless they
        // carry a rule of their own.
        stackedWidget->setStyleSheet(QStringLiteral("QWidget {background: #fff;}"));
        // The next four calls must keep this order, because each one appends its page to the
        // stack: input becomes 0, password 1, invitation 2 and local folder 3. Swapping two of
        // them would make the dialog open the wrong page with no compile error.
        setupInputPage();
        setupPasswordPage();
        setupInvitePage();
        setupDonePage();
        centralLayout->addWidget(stackedWidget);
        // Appends its row to centralLayout itself, so it must come after the stack has been added;
        // otherwise the buttons would stand above the pages.
        setupButtonBar();
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(-1, 0, -1, -1);
        centralLayout->addLayout(gridLayout);
        verticalLayout_10->addWidget(centralWidget);

        // These three texts bypass translation and are missing from retranslateUi, so a later
        // language change leaves them, or what the dialog has put in their place, as they are.
        lblSharename->setText(QStringLiteral("WebShare"));
        iconShareType->setText(QStringLiteral("ShareTypeIcon"));
        lblInviteMessage->setText(QStringLiteral("\"I'd like to share something with you\""));
        // Writes to widgets of all four pages and of the button bar, so it can't move above the
        // calls that create them.
        retranslateUi(dialog);
        // Without this the stack would show page 0, the first one added. The dialog picks another
        // page when it needs one.
        stackedWidget->setCurrentIndex(2);
        // Looks for slots of the dialog named on_<object>_<signal>. The object lblOpenWeb with its
        // signal linkActivated matches on_lblOpenWeb_linkActivated. It searches the existing
        // children, so it runs last, and renaming the object breaks the connection without a
        // compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Builds two blocks, one for a pasted link and one for owner and share name, with a shared
    // error line below them. Needs stackedWidget, which takes over the page at the end.
    void setupInputPage()
    {
        pageInput = new QWidget();
        pageInput->setObjectName(QStringLiteral("pageInput"));
        verticalLayout_2 = new QVBoxLayout(pageInput);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(pageInput);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setStyleSheet(QStringLiteral("QWidget {background-color: #fff; }"));
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setSpacing(10);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        // Has no parent until it is added to verticalLayout near the end of the method. The
        // widgets put in it are created with their parents, so they don't depend on that moment.
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setSpacing(0);

        // With no border and an empty title the group box is an invisible frame; its use is to
        // make the whole block one widget that can react to a click.
        grbCopyLink = new ClickableGroupBox(widget);
        grbCopyLink->setObjectName(QStringLiteral("grbCopyLink"));
        grbCopyLink->setStyleSheet(QStringLiteral("QGroupBox {color: #000;border:none;}"));
        QVBoxLayout* verticalLayout_5 = new QVBoxLayout(grbCopyLink);
        verticalLayout_5->setSpacing(0);
        verticalLayout_5->setContentsMargins(10, 4, 10, 0);
        QHBoxLayout* horizontalLayout_13 = new QHBoxLayout();
        horizontalLayout_13->setSpacing(15);
        // The two radio buttons of this page have different parents, and Qt excludes radio buttons
        // automatically only among siblings. Checking one therefore does not uncheck the other,
        // and the dialog has to keep them in step. Neither is checked here.
        rbCopyLink = new QRadioButton(grbCopyLink);
        rbCopyLink->setObjectName(QStringLiteral("rbCopyLink"));
        horizontalLayout_13->addWidget(rbCopyLink);
        QVBoxLayout* verticalLayout_15 = new QVBoxLayout();
        // In a layout nested in another layout a margin of -1 counts as 0, so only the 15 above
        // and the 30 below take effect. Only a layout set directly on a widget takes the style's
        // default margin for -1.
        verticalLayout_15->setContentsMargins(-1, 15, -1, 30);
        lblShareLink = makeLabel(grbCopyLink, "lblShareLink", tahoma(-1, true));
        lblShareLink->setWordWrap(true);
        label = makeLabel(grbCopyLink, "label");
        label->setWordWrap(true);
        txtCopyLink = makeEdit(grbCopyLink, "txtCopyLink");
        txtCopyLink->setFont(font(QStringLiteral("Segoe UI")));
        verticalLayout_15->addWidget(lblShareLink);
        verticalLayout_15->addWidget(label);
        verticalLayout_15->addWidget(txtCopyLink);
        horizontalLayout_13->addLayout(verticalLayout_15);
        verticalLayout_5->addLayout(horizontalLayout_13);
        QHBoxLayout* horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setContentsMargins(5, 5, 5, 0);
        horizontalLayout_3->addWidget(grbCopyLink);
        verticalLayout_3->addLayout(horizontalLayout_3);

        grbManualInput = new ClickableGroupBox(widget);
        grbManualInput->setObjectName(QStringLiteral("grbManualInput"));
        grbManualInput->setStyleSheet(QStringLiteral("QGroupBox {border:none;}"));
        QVBoxLayout* verticalLayout_4 = new QVBoxLayout(grbManualInput);
        verticalLayout_4->setSpacing(10);
        verticalLayout_4->setContentsMargins(10, 0, 10, 0);
        QHBoxLayout* horizontalLayout_14 = new QHBoxLayout();
        horizontalLayout_14->setSpacing(15);
        horizontalLayout_14->setContentsMargins(-1, 0, -1, 0);
        rbManual = new QRadioButton(grbManualInput);
        rbManual->setObjectName(QStringLiteral("rbManual"));
        horizontalLayout_14->addWidget(rbManual);
        QVBoxLayout* verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setSpacing(0);
        verticalLayout_6->setContentsMargins(-1, 0, 0, 0);
        QHBoxLayout* horizontalLayout_18 = new QHBoxLayout();
        horizontalLayout_18->setSpacing(0);
        horizontalLayout_18->setContentsMargins(-1, -1, 10, -1);
        QVBoxLayout* verticalLayout_16 = new QVBoxLayout();
        verticalLayout_16->setContentsMargins(-1, 0, -1, -1);
        lblmanInput = makeLabel(grbManualInput, "lblmanInput", tahoma(-1, true));
        lblmanInput->setWordWrap(false);
        label_3 = makeLabel(grbManualInput, "label_3");
        lblUsername = makeLabel(grbManualInput, "lblUsername");
        // The same minimum of 90 is given to lblSharename, so that the two edit fields start at
        // the same position while the captions fit in it.
        lblUsername->setMinimumWidth(90);
        txtUsername = makeEdit(grbManualInput, "txtUsername");
        txtUsername->setFont(font(QStringLiteral("Segoe UI")));
        txtUsername->setMinimumWidth(160);
        // A longer paste is cut to 255 characters by the edit, so the dialog receives the
        // shortened text. The share name has the same limit; the link field gets none here.
        txtUsername->setMaxLength(255);
        lblSharename = makeLabel(grbManualInput, "lblSharename");
        lblSharename->setMinimumWidth(90);
        txtWebshareName = makeEdit(grbManualInput, "txtWebshareName");
        txtWebshareName->setFont(font(QStringLiteral("Segoe UI")));
        txtWebshareName->setMaxLength(255);
        verticalLayout_16->addWidget(lblmanInput);
        verticalLayout_16->addWidget(label_3);
        QHBoxLayout* horizontalLayout_4 = row(lblUsername, txtUsername);
        horizontalLayout_4->setContentsMargins(-1, 5, -1, -1);
        verticalLayout_16->addLayout(horizontalLayout_4);
        QHBoxLayout* horizontalLayout_5 = row(lblSharename, txtWebshareName);
        horizontalLayout_5->setContentsMargins(-1, 5, -1, 5);
        verticalLayout_16->addLayout(horizontalLayout_5);
        horizontalLayout_18->addLayout(verticalLayout_16);
        // Takes the spare width, so the edits stay at the left instead of stretching across the
        // block.
        horizontalLayout_18->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_6->addLayout(horizontalLayout_18);
        lblUrl = makeLabel(grbManualInput, "lblUrl", tahoma());
        lblUrl->setMaximumWidth(90);
        // Stays empty at setup and is not touched by retranslateUi. It wraps, so a long address
        // makes the block taller rather than wider.
        lblManualUrl = makeLabel(grbManualInput, "lblManualUrl", tahoma(-1, false, true));
        lblManualUrl->setWordWrap(true);
        QHBoxLayout* horizontalLayout_19 = new QHBoxLayout();
        horizontalLayout_19->setContentsMargins(-1, 0, -1, -1);
        horizontalLayout_19->addWidget(lblUrl);
        horizontalLayout_19->addWidget(lblManualUrl);
        verticalLayout_6->addLayout(horizontalLayout_19);
        horizontalLayout_14->addLayout(verticalLayout_6);
        verticalLayout_4->addLayout(horizontalLayout_14);
        QHBoxLayout* horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setContentsMargins(5, 0, 5, 5);
        horizontalLayout_2->addWidget(grbManualInput);
        verticalLayout_3->addLayout(horizontalLayout_2);

        lblFailed = makeLabel(widget, "lblFailed");
        lblFailed->setStyleSheet(QStringLiteral("QLabel {color: red; font-style:italic;font-size:10px; padding:2px;}"));
        lblFailed->setWordWrap(true);
        verticalLayout_3->addWidget(lblFailed);
        // Takes the spare height, which keeps the input blocks and the error line together at the
        // top.
        verticalLayout_3->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout->addLayout(verticalLayout_3);
        verticalLayout_2->addWidget(widget);
        stackedWidget->addWidget(pageInput);
    }

    // Centres one small block of title, text, field and error line by placing expanding gaps on
    // its four sides. lblPasswordText gets no text here or in retranslateUi, so the dialog has to
    // supply it.
    void setupPasswordPage()
    {
        pagePassword = new QWidget();
        pagePassword->setObjectName(QStringLiteral("pagePassword"));
        QVBoxLayout* verticalLayout_11 = new QVBoxLayout(pagePassword);
        verticalLayout_11->setContentsMargins(0, 0, 0, 0);
        passwordWidget = new QWidget(pagePassword);
        passwordWidget->setObjectName(QStringLiteral("passwordWidget"));
        passwordWidget->setStyleSheet(QStringLiteral("QWidget {color: #000;}"));
        QVBoxLayout* verticalLayout_7 = new QVBoxLayout(passwordWidget);
        verticalLayout_7->setSpacing(0);
        verticalLayout_7->setContentsMargins(0, 0, 0, 0);
        verticalLayout_7->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        QHBoxLayout* horizontalLayout_12 = new QHBoxLayout();
        horizontalLayout_12->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        QVBoxLayout* verticalLayout_9 = new QVBoxLayout();
        verticalLayout_9->setSpacing(6);
        lblPasswordTitle = makeLabel(passwordWidget, "lblPasswordTitle", font(QStringLiteral("Segoe UI"), 12, true));
        lblPasswordText = makeLabel(passwordWidget, "lblPasswordText", font(QStringLiteral("Segoe UI"), 9));
        lblPasswordText->setStyleSheet(QStringLiteral("QLabel {color: #444;}"));
        txtPassword = makeEdit(passwordWidget, "txtPassword");
        // Shows mask characters on screen; text() still returns what was typed.
        txtPassword->setEchoMode(QLineEdit::Password);
        lblPasswordFailed = makeLabel(passwordWidget, "lblPasswordFailed");
        lblPasswordFailed->setStyleSheet(QStringLiteral("QLabel {color: red; font-style:italic;font-size:10px;}"));
        verticalLayout_9->addWidget(lblPasswordTitle);
        verticalLayout_9->addWidget(lblPasswordText);
        verticalLayout_9->addWidget(txtPassword);
        verticalLayout_9->addWidget(lblPasswordFailed);
        horizontalLayout_12->addLayout(verticalLayout_9);
        horizontalLayout_12->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_7->addLayout(horizontalLayout_12);
        verticalLayout_7->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_11->addWidget(passwordWidget);
        stackedWidget->addWidget(pagePassword);
    }

    // Puts the text of the invitation on the left and an 80 by 80 picture on the right. The labels
    // hold sample or fixed texts until the dialog fills in the details of an invitation.
    void setupInvitePage()
    {
        pageWebshareInvite = new QWidget();
        pageWebshareInvite->setObjectName(QStringLiteral("pageWebshareInvite"));
        QVBoxLayout* verticalLayout_21 = new QVBoxLayout(pageWebshareInvite);
        verticalLayout_21->setContentsMargins(0, 0, 0, 0);
        QVBoxLayout* verticalLayout_19 = new QVBoxLayout();
        verticalLayout_19->setSpacing(0);
        verticalLayout_19->setContentsMargins(-1, -1, -1, 10);
        // With the Maximum policy 20 is the upper limit and the gap may shrink when height is
        // short; the Fixed gaps further down keep their 20 pixels.
        verticalLayout_19->addItem(gap(20, 20, QSizePolicy::Minimum, QSizePolicy::Maximum));
        QHBoxLayout* horizontalLayout_16 = new QHBoxLayout();
        horizontalLayout_16->setContentsMargins(15, 0, 15, 0);
        QVBoxLayout* verticalLayout_23 = new QVBoxLayout();
        verticalLayout_23->setSpacing(2);
        inviteInformation = new QFrame(pageWebshareInvite);
        inviteInformation->setObjectName(QStringLiteral("inviteInformation"));
        inviteInformation->setFrameShape(QFrame::NoFrame);
        inviteInformation->setFrameShadow(QFrame::Plain);
        QVBoxLayout* verticalLayout_22 = new QVBoxLayout(inviteInformation);
        verticalLayout_22->setSpacing(0);
        // This layout sits directly on a widget, so the -1 at the bottom means the default margin
        // of the style, not 0.
        verticalLayout_22->setContentsMargins(20, 10, 20, -1);
        followDescription = makeLabel(inviteInformation, "followDescription", tahoma(11, true));
        followDescription->setWordWrap(true);
        lblFromUser = makeLabel(inviteInformation, "lblFromUser", tahoma(-1, true));
        lblFromUser->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        lblInviteMessage = makeLabel(inviteInformation, "lblInviteMessage", tahoma(-1, false, true));
        lblInviteMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblInviteMessage->setWordWrap(true);
        lblDescPassword = makeLabel(inviteInformation, "lblDescPassword", tahoma());
        lblInvitePassword = makeLabel(inviteInformation, "lblInvitePassword", tahoma(-1, true));
        lblInvitePassword->setWordWrap(true);
        verticalLayout_22->addWidget(followDescription);
        verticalLayout_22->addItem(gap(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
        verticalLayout_22->addWidget(lblFromUser);
        verticalLayout_22->addWidget(lblInviteMessage);
        verticalLayout_22->addItem(gap(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
        QHBoxLayout* horizontalLayout_23 = new QHBoxLayout();
        horizontalLayout_23->setSpacing(0);
        horizontalLayout_23->setContentsMargins(-1, 7, -1, -1);
        horizontalLayout_23->addWidget(lblDescPassword);
        horizontalLayout_23->addItem(gap(2, 5, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout_23->addWidget(lblInvitePassword);
        // Pushes caption and password to the left, so the password follows its caption after the 2
        // pixel gap.
        horizontalLayout_23->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_22->addLayout(horizontalLayout_23);
        verticalLayout_23->addWidget(inviteInformation);
        horizontalLayout_16->addLayout(verticalLayout_23);
        horizontalLayout_16->addItem(gap(10, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
        QVBoxLayout* verticalLayout_24 = new QVBoxLayout();
        verticalLayout_24->setSpacing(0);
        verticalLayout_24->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalWidget_2 = new QWidget(pageWebshareInvite);
        verticalWidget_2->setObjectName(QStringLiteral("verticalWidget_2"));
        verticalWidget_2->setFixedSize(80, 80);
        avatarLayout = new QVBoxLayout(verticalWidget_2);
        avatarLayout->setObjectName(QStringLiteral("avatarLayout"));
        avatarLayout->setSpacing(0);
        avatarLayout->setContentsMargins(0, 0, 0, 0);
        // An expanding gap may shrink to nothing. The label below needs the full 80 pixels of the
        // box, so the gap gets 0 while the label is visible and fills the box when it is hidden.
        avatarLayout->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        iconShareType = makeLabel(verticalWidget_2, "iconShareType");
        iconShareType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        iconShareType->setFixedSize(80, 80);
        // Stretches any picture to exactly 80 by 80 without keeping its proportions, so a picture
        // that isn't square has to be cropped or padded before it is set.
        iconShareType->setScaledContents(true);
        iconShareType->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        avatarLayout->addWidget(iconShareType);
        verticalLayout_24->addWidget(verticalWidget_2);
        verticalLayout_24->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Lifts the picture a little above the middle. In a column 215 high, 80 for the picture
        // and 15 for this gap leave 120, so 60 lie above the picture and 75 below it.
        verticalLayout_24->addItem(gap(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_16->addLayout(verticalLayout_24);
        horizontalLayout_16->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_19->addLayout(horizontalLayout_16);
        verticalLayout_21->addLayout(verticalLayout_19);
        stackedWidget->addWidget(pageWebshareInvite);
    }

    // Shows name, type and owner of the share beside a folder picture, with the local path and its
    // browse button underneath. The three value labels hold filler text until the dialog sets
    // them.
    void setupDonePage()
    {
        pageDone = new QWidget();
        pageDone->setObjectName(QStringLiteral("pageDone"));
        QVBoxLayout* verticalLayout_13 = new QVBoxLayout(pageDone);
        verticalLayout_13->setContentsMargins(0, 0, 0, 0);
        QVBoxLayout* verticalLayout_12 = new QVBoxLayout();
        verticalLayout_12->setSpacing(0);
        verticalLayout_12->setContentsMargins(9, 0, 9, 0);
        QVBoxLayout* verticalLayout_14 = new QVBoxLayout();
        verticalLayout_14->setContentsMargins(-1, 0, -1, -1);
        verticalLayout_14->addItem(gap(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed));
        lblSyncFavText = makeLabel(pageDone, "lblSyncFavText", tahoma(11, true));
        lblSyncFavText->setWordWrap(true);
        verticalLayout_14->addWidget(lblSyncFavText);
        QHBoxLayout* horizontalLayout_15 = new QHBoxLayout();
        horizontalLayout_15->setContentsMargins(-1, 20, -1, 0);
        QVBoxLayout* verticalLayout_20 = new QVBoxLayout();
        verticalLayout_20->setSpacing(24);
        QHBoxLayout* horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(17);
        horizontalLayout->setContentsMargins(-1, 0, -1, -1);
        QVBoxLayout* verticalLayout_8 = new QVBoxLayout();
        verticalLayout_8->setSpacing(0);
        verticalLayout_8->setContentsMargins(-1, -1, 0, -1);
        verticalLayout_8->addItem(gap(20, 14, QSizePolicy::Minimum, QSizePolicy::Fixed));
        const QString grey = QStringLiteral("color: #666;");
        // Minimum and maximum width are both 50, which fixes the column, so the values in the
        // three rows start at the same position. The height may still grow beyond 20, for instance
        // beside an owner name that wraps.
        auto caption = [&](const char* name, const QFont& f) {
            QLabel* created = makeLabel(pageDone, name, f);
            created->setMinimumSize(50, 20);
            created->setMaximumWidth(50);
            created->setStyleSheet(grey);
            return created;
        };
        label_6 = caption("label_6", tahoma());
        lblFavoriteName = makeLabel(pageDone, "lblFavoriteName", tahoma());
        verticalLayout_8->addLayout(row(label_6, lblFavoriteName));
        label_7 = caption("label_7", tahoma());
        lblFavoriteType = makeLabel(pageDone, "lblFavoriteType", tahoma());
        lblFavoriteType->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        lblWebshareHelp = new ClickableLabel(pageDone);
        lblWebshareHelp->setObjectName(QStringLiteral("lblWebshareHelp"));
        lblWebshareHelp->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/help16x16.png")));
        QHBoxLayout* horizontalLayout_11 = row(label_7, lblFavoriteType);
        horizontalLayout_11->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout_11->addWidget(lblWebshareHelp);
        horizontalLayout_11->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_8->addLayout(horizontalLayout_11);
        // An empty QFont makes makeLabel skip setFont, so this caption uses the inherited font,
        // unlike the two above it.
        label_2 = caption("label_2", QFont());
        lblFavSharingUsername = makeLabel(pageDone, "lblFavSharingUsername");
        lblFavSharingUsername->setMinimumWidth(150);
        lblFavSharingUsername->setWordWrap(true);
        verticalLayout_8->addLayout(row(label_2, lblFavSharingUsername));
        verticalLayout_8->addItem(gap(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout->addLayout(verticalLayout_8);
        horizontalLayout->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        lblFolder = makeLabel(pageDone, "lblFolder");
        lblFolder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        lblFolder->setFixedSize(92, 80);
        // The picture is stretched to 92 by 80, so its proportions are kept only if it has that
        // ratio.
        lblFolder->setScaledContents(true);
        horizontalLayout->addWidget(lblFolder);
        horizontalLayout->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_20->addLayout(horizontalLayout);
        horizontalLayout_15->addLayout(verticalLayout_20);
        verticalLayout_14->addLayout(horizontalLayout_15);
        verticalLayout_14->addItem(gap(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_14->addItem(gap(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        label_11 = makeLabel(pageDone, "label_11", tahoma(9));
        verticalLayout_14->addWidget(label_11);
        QHBoxLayout* horizontalLayout_9 = new QHBoxLayout();
        horizontalLayout_9->setContentsMargins(0, 2, 0, 2);
        txtLocalPath = new QLineEdit(pageDone);
        txtLocalPath->setObjectName(QStringLiteral("txtLocalPath"));
        txtLocalPath->setFont(tahoma(8));
        txtLocalPath->setEnabled(false);
        // Enabling the field is enough to make it editable, since it isn't read-only as well.
        txtLocalPath->setReadOnly(false);
        txtLocalPath->setMaximumWidth(350);
        txtLocalPath->setStyleSheet(QStringLiteral("padding: 2px;"));
        btnBrowseLocal = new QPushButton(pageDone);
        btnBrowseLocal->setObjectName(QStringLiteral("btnBrowseLocal"));
        btnBrowseLocal->setFont(tahoma());
        horizontalLayout_9->addWidget(txtLocalPath);
        horizontalLayout_9->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout_9->addWidget(btnBrowseLocal);
        horizontalLayout_9->addItem(gap(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_14->addLayout(horizontalLayout_9);
        verticalLayout_12->addLayout(verticalLayout_14);
        verticalLayout_12->addItem(gap(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        verticalLayout_13->addLayout(verticalLayout_12);
        stackedWidget->addWidget(pageDone);
    }

    // Lays out, from left to right, the web link, the progress area, btnNext and btnBack. The
    // expanding gap after the progress area keeps the two buttons at the right edge when the link
    // or the progress area is hidden.
    void setupButtonBar()
    {
        horizontalLayout_6 = new QHBoxLayout();
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setContentsMargins(-1, 5, 0, 9);
        horizontalLayout_6->addItem(gap(20, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
        lblOpenWeb = makeLabel(centralWidget, "lblOpenWeb", tahoma());
        lblOpenWeb->setMaximumHeight(12);
        lblOpenWeb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A click on a link emits linkActivated instead of opening the browser, which leaves the
        // decision to the dialog's slot. The signal needs a text that contains a link; the one set
        // in retranslateUi is plain.
        lblOpenWeb->setOpenExternalLinks(false);
        horizontalLayout_6->addWidget(lblOpenWeb);
        progressWidget = new QGroupBox(centralWidget);
        progressWidget->setObjectName(QStringLiteral("progressWidget"));
        progressWidget->setFont(font(QStringLiteral("Segoe UI")));
        // Keeps the height of this area at 30 whatever is put into progressLayout.
        progressWidget->setFixedHeight(30);
        progressWidget->setStyleSheet(QStringLiteral("QGroupBox {border:none;}"));
        progressWidget->setAlignment(Qt::AlignCenter);
        progressLayout = new QHBoxLayout(progressWidget);
        progressLayout->setObjectName(QStringLiteral("progressLayout"));
        progressLayout->setSpacing(0);
        progressLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_6->addWidget(progressWidget);
        horizontalLayout_6->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnNext = new QPushButton(centralWidget);
        btnNext->setObjectName(QStringLiteral("btnNext"));
        horizontalLayout_6->addWidget(btnNext);
        horizontalLayout_6->addItem(gap(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnBack = new QPushButton(centralWidget);
        btnBack->setObjectName(QStringLiteral("btnBack"));
        horizontalLayout_6->addWidget(btnBack);
        horizontalLayout_6->addItem(gap(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        centralLayout->addLayout(horizontalLayout_6);
    }

    // Can be called again after a language change, but it overwrites texts the dialog may have
    // changed meanwhile, among them the window title, the pending count, the share's name, type
    // and owner, the password error and both buttons. The caller must set the current values again
    // afterwards.
    void retranslateUi(QDialog* dialog)
    {
        // The context string and the source text together are the lookup key. Changing either
        // loses the existing translation, and translate then returns the source text.
        auto tr = [](const char* text) {
            return QCoreApplication::translate("FollowWebshareDialog", text);
        };
        dialog->setWindowTitle(tr("Follow WebShare"));
        lblPendingInvites->setText(QString());
        grbCopyLink->setTitle(QString());
        rbCopyLink->setText(QString());
        lblShareLink->setText(tr("Have an existing link?"));
        label->setText(tr("Ask your friend for the link, or copy it directly from the browser address field"));
        // Put together from pieces: the translated part opens the bracket and the last literal
        // closes it, so a translation has to keep the opening bracket. The root and test/Public
        // are joined without a separator.
        txtCopyLink->setPlaceholderText(tr("Paste the shared link here (ex: ") + QV_WEBSHARE_ROOT
                                        + QStringLiteral("test/Public") + QStringLiteral(")"));
        grbManualInput->setTitle(QString());
        rbManual->setText(QString());
        lblmanInput->setText(tr("Manual link"));
        label_3->setText(tr("Type the owner of the WebShare and the WebShare name"));
        lblUsername->setText(tr("Username"));
        txtUsername->setPlaceholderText(tr("Sharing owner"));
        // The trailing space belongs to the lookup key; without it a translation stored for this
        // text would no longer be found.
        txtWebshareName->setPlaceholderText(tr("Name "));
        lblUrl->setText(tr("Link"));
        lblPasswordTitle->setText(tr("Password Required"));
        txtPassword->setPlaceholderText(tr("Password"));
        lblPasswordFailed->setText(tr("TextLabel"));
        followDescription->setText(tr("Would you like to follow this share and add it to your account?"));
        lblFromUser->setText(tr("From user:"));
        lblDescPassword->setText(tr("Password:"));
        lblSyncFavText->setText(tr("Do you want to sync this WebShare?"));
        label_6->setText(tr("Name"));
        lblFavoriteName->setText(tr("TextLabel"));
        label_7->setText(tr("Type"));
        lblFavoriteType->setText(tr("TextLabel"));
        lblWebshareHelp->setText(QString());
        // A QLabel shows either text or a picture, and the later call wins, so the icon is set
        // again after the empty text. The other order could leave the label blank.
        lblWebshareHelp->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/help16x16.png")));
        label_2->setText(tr("Owner"));
        lblFavSharingUsername->setText(tr("TextLabel"));
        lblFolder->setText(QString());
        label_11->setText(tr("Choose the location on your computer"));
        btnBrowseLocal->setText(tr("Browse"));
        lblOpenWeb->setText(tr("Click here to view this share"));
        progressWidget->setTitle(QString());
        // Starting captions only; the same two buttons serve all four pages, so the dialog changes
        // their text to suit the current step.
        btnNext->setText(tr("Create"));
        btnBack->setText(tr("Cancel"));
    }
};

} // namespace Ui

#endif // FOLLOWWEBSHAREDIALOG_FORM_H
