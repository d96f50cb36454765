/*
 * Builds the widget tree of the share dialog in code and keeps a pointer to its named parts so
 * that the owner can drive them. setupUi runs the whole build: it makes the frame and the page
 * stack, lets one helper per area add its widgets, then sets tab order, texts and the page shown
 * first. The helpers hand results on only through the member pointers, so each relies on what
 * earlier calls created and their order is fixed. Small static makers give buttons, labels, fonts
 * and spacers a common look. Texts come in one separate pass that can run again without a rebuild.
 * Which button leads to which page or tab is left to the owner.
 */
#ifndef SHAREDIALOG_FORM_H
#define SHAREDIALOG_FORM_H

// The form of the share dialog: widgets, layouts, fonts, styles and texts,
// no logic. The dialog fills the layouts left empty (header, recipient
// entry, upload progress).

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ui {

// The pointers have no initialisers, so they can be used only after setupUi has run. The widgets
// and layouts belong to the dialog through Qt's parent tree: deleting this object frees none of
// them, and once the dialog's children are destroyed the pointers dangle.
class sharedialog
{
public:
    QVBoxLayout* verticalLayout_2;
    // Sits above centralWidget with no margin or spacing, so its content touches the dialog's
    // edges, while everything below is inset by one pixel.
    QGridLayout* headerLayout;
    QWidget* centralWidget;
    QVBoxLayout* verticalLayout_3;
    // Page indexes come from the order of the addWidget calls: loading 0, share 1, link 2.
    // ShareDialog::Page uses the same numbers, so a page inserted anywhere but at the end shifts
    // the later ones and the enum has to change with it.
    QStackedWidget* stackedWidget;
    QWidget* loadingPage;
    QVBoxLayout* verticalLayout_13;
    QVBoxLayout* verticalLayout_10;
    QLabel* lblLoadingScreen;
    QWidget* sharePage;
    QVBoxLayout* verticalLayout_7;
    QHBoxLayout* horizontalLayout_2;
    QToolButton* btnWebshare;
    QToolButton* btnWebsharePlus;
    QToolButton* btnCollaboration;
    QWidget* widget2;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout_5;
    QLabel* lblWSDesc;
    QVBoxLayout* verticalLayout_6;
    QLabel* lblWsPlusPass;
    QLineEdit* inpWsPlusPass;
    QLabel* lblWsPlusDesc;
    QVBoxLayout* verticalLayout_4;
    QLabel* lblColPass;
    QLineEdit* inpColPass;
    QLabel* lblColDesc;
    QHBoxLayout* horizontalLayout_9;
    // Carries a general failure text from retranslateUi, and the form leaves it visible. Showing
    // it only when there is an error is up to the dialog.
    QLabel* lblError;
    QVBoxLayout* verticalLayout;
    QGroupBox* grpOptions;
    QHBoxLayout* horizontalLayout_11;
    QVBoxLayout* verticalLayout_21;
    QHBoxLayout* horizontalLayout_6;
    QVBoxLayout* verticalLayout_14;
    QLabel* lblOptionsPass;
    QLineEdit* inpOptionsPass;
    QVBoxLayout* verticalLayout_23;
    QCheckBox* chkPrivate;
    QVBoxLayout* verticalLayout_22;
    QLabel* label_8;
    QPlainTextEdit* txtDescription;
    QWidget* getLinkPage;
    QVBoxLayout* verticalLayout_9;
    QVBoxLayout* verticalLayout_8;
    QHBoxLayout* horizontalLayout_8;
    QVBoxLayout* verticalLayout_12;
    QHBoxLayout* horizontalLayout_4;
    QToolButton* btnMail;
    QToolButton* btnFacebook;
    QToolButton* btnTwitter;
    // Works as a second page stack: its tab bar is styled to no height and the three big buttons
    // above it stand where tabs would be. The order of the addTab calls gives mail 0, facebook 1,
    // twitter 2.
    QTabWidget* tabWidget;
    QWidget* mail;
    QVBoxLayout* verticalLayout_20;
    QVBoxLayout* verticalLayout_19;
    QLabel* lblEmailUsername;
    // Lies between the caption and the message label of the mail tab, so whatever is added here
    // pushes the message field down.
    QVBoxLayout* inputInviteLayout;
    QLabel* lblMessage;
    QPlainTextEdit* txtInviteMessage;
    QHBoxLayout* horizontalLayout_10;
    QLabel* lblInviteError;
    QWidget* facebook;
    QVBoxLayout* verticalLayout_18;
    QVBoxLayout* verticalLayout_17;
    QLabel* lblShareDescriptionFb;
    QWidget* twitter;
    QVBoxLayout* verticalLayout_16;
    QVBoxLayout* verticalLayout_15;
    QLabel* lblShareDescription;
    QVBoxLayout* verticalLayout_11;
    QLabel* lblUpload;
    QWidget* progressHolder;
    QHBoxLayout* horizontalLayout_7;
    QWidget* bottomWidget;
    QHBoxLayout* horizontalLayout_3;
    // The one spacer kept in a member. horizontalLayout_3 owns it, so it must not be deleted on
    // its own, and after a changeSize() the layout needs invalidate() before the new width counts.
    QSpacerItem* buttonBarSpacer;
    QPushButton* btnOptions;
    // Wraps btnCopyLink together with the wide gap to its right. Hiding this widget takes both out
    // of the button bar at once; hiding just the button would leave the gap.
    QWidget* copyLinkHolder;
    QHBoxLayout* horizontalLayout_5;
    QPushButton* btnCopyLink;
    QLabel* lblCopyright;
    QPushButton* btnNext;
    QPushButton* btnCancel;

    // With the default arguments only the family and the weight are fixed and the size stays the
    // default one.
    static QFont tahoma(int points = -1, bool bold = false)
    {
        QFont font(QStringLiteral("Tahoma"));
        // QFont rejects a point size of zero or less, so -1 serves as "leave the size alone".
        if (points > 0)
            font.setPointSize(points);
        // Set even when false: a weight stated explicitly is not inherited, so a label made with
        // tahoma() stays normal inside the bold tabWidget.
        font.setBold(bold);
        return font;
    }

    // Gives the three looks of a big button. Border and padding add up to the same in each, so
    // icon and text do not jump: vertically 2 + 10 = 12 pixels at rest and 1 + 11 = 12 under the
    // mouse, horizontally 2 + 0 = 2 and 1 + 1 = 2. Change a border width and the padding has to
    // follow.
    static QString bigButtonSheet(const QString& name)
    {
        const QString id = QStringLiteral("QToolButton#") + name;
        // The order of the first two rules matters. Hover and checked weigh the same, so the later
        // one wins and a checked button keeps its checked look under the mouse. The plain rule may
        // stand last because a rule without a state weighs less.
        return id + QStringLiteral(":hover{border:1px solid #68AEDD;padding:11px 1px;border-radius:10px;"
                                   "background:rgba(186,228,255, 50);}\n")
            + id + QStringLiteral(":checked{background:qradialgradient(spread:pad, cx:0.5, cy:0.5, "
                                  "radius:0.5, fx:0.5, fy:0.5, stop:0 rgba(255, 255, 255, 255), "
                                  "stop:0.45 rgba(255, 255, 255, 255), stop:1 rgba(186,228,255, 100));"
                                  "border:2px solid;border-color:#68AEDD;border-radius:10px;"
                                  "padding:10px 0px;}\n")
            + id + QStringLiteral("{border:2px solid transparent;border-radius:10px;padding:10px 0px;}");
    }

    // Makes a checkable 140 by 140 button with its icon over its text. The name serves twice, as
    // object name and as the id in the style sheet, so both have to come from the same argument.
    // The text is set later by retranslateUi.
    static QToolButton* bigButton(QWidget* parent, const QString& name, const QString& icon,
                                  bool autoRaise, QIcon::Mode mode)
    {
        QToolButton* button = new QToolButton(parent);
        button->setObjectName(name);
        button->setCheckable(true);
        // Exclusivity works among buttons with the same parent. The three on sharePage form one
        // group and the three on getLinkPage another, so moving a button to another parent takes
        // it out of its group. A click cannot uncheck the checked button of a group.
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(autoRaise);
        // Minimum and maximum are equal, which pins the size. Of the 140 pixels in height, 24 go
        // to border and padding and 96 to the icon, which leaves 20 for the caption: one short
        // line.
        button->setMinimumSize(140, 140);
        button->setMaximumSize(140, 140);
        button->setIconSize(QSize(96, 96));
        button->setFont(tahoma(9, true));
        QIcon picture;
        // One picture is registered, for the given mode; QIcon falls back on it for the other
        // modes. The empty QSize leaves the size to be read from the file.
        picture.addFile(QStringLiteral(":/quorvel/resources/Icons for Quorvel/") + icon, QSize(),
                        mode, QIcon::Off);
        button->setIcon(picture);
        button->setStyleSheet(bigButtonSheet(name));
        return button;
    }

    // The parent owns the label. It is created without text, which arrives in retranslateUi or
    // from the dialog, so a new label needs an entry in one of the two.
    static QLabel* label(QWidget* parent, const QString& name, const QFont& font)
    {
        QLabel* created = new QLabel(parent);
        created->setObjectName(name);
        created->setFont(font);
        return created;
    }

    // The layout that receives the item takes ownership of it. Width and height are hints read
    // through the policies: gap(30, 20, Fixed, Minimum) in a row is exactly 30 wide and asks for
    // at least 20 in height.
    static QSpacerItem* gap(int width, int height, QSizePolicy::Policy h, QSizePolicy::Policy v)
    {
        return new QSpacerItem(width, height, h, v);
    }

    // Call it once per dialog, before any member is used: a widget takes only one layout, so a
    // second call on the same dialog would not replace the first form.
    void setupUi(QWidget* dialog)
    {
        // A name the owner has already given is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("sharedialog"));
        dialog->resize(552, 423);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The 550 pixels are tied to the 548 used further down: verticalLayout_3 has a margin of 1
        // on each side, so 550 - 2 = 548 remain for a page. grpOptions has that as its minimum
        // width and getLinkPage as its maximum; change the three together.
        dialog->setMinimumSize(550, 0);
        // The selector matches QWidget and its subclasses, so descendants turn white too,
        // including widgets the dialog adds later. A widget that needs another background has to
        // state it in its own sheet, as the big buttons do for hover and checked.
        dialog->setStyleSheet(QStringLiteral("QWidget {background: #fff;}"));
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        headerLayout = new QGridLayout();
        headerLayout->setObjectName(QStringLiteral("headerLayout"));
        headerLayout->setSpacing(0);
        verticalLayout_2->addLayout(headerLayout);
        centralWidget = new QWidget(dialog);
        centralWidget->setObjectName(QStringLiteral("centralWidget"));
        centralWidget->setStyleSheet(QStringLiteral("QWidget {background: #fff;}"));
        verticalLayout_3 = new QVBoxLayout(centralWidget);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(1, 1, 1, 1);
        stackedWidget = new QStackedWidget(centralWidget);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        stackedWidget->setFrameShape(QFrame::NoFrame);
        stackedWidget->setLineWidth(1);
        stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

        // These calls need stackedWidget to exist, since each adds its page to it, and their order
        // fixes the page indexes. The pages are made without a parent and get one, and with it an
        // owner, when they are added.
        setupLoadingPage();
        setupSharePage();
        setupLinkPage();
        verticalLayout_3->addWidget(stackedWidget);
        // Comes after the stack has entered verticalLayout_3, which puts the bar below the pages.
        // It lies outside the stack and so stays in place whichever page is shown.
        setupButtonBar();
        verticalLayout_2->addWidget(centralWidget);

        // Each call places its second widget right after its first, so the calls form a chain and
        // must stay in this sequence. Both widgets have to be in the same window already, which is
        // why this waits until pages and button bar have been built and added. Hidden widgets are
        // skipped when tabbing.
        QWidget::setTabOrder(txtInviteMessage, btnNext);
        QWidget::setTabOrder(btnNext, btnCancel);
        QWidget::setTabOrder(btnCancel, btnWebsharePlus);
        QWidget::setTabOrder(btnWebsharePlus, btnCollaboration);
        QWidget::setTabOrder(btnCollaboration, inpWsPlusPass);
        QWidget::setTabOrder(inpWsPlusPass, inpColPass);
        QWidget::setTabOrder(inpColPass, btnOptions);
        QWidget::setTabOrder(btnOptions, btnWebshare);
        QWidget::setTabOrder(btnWebshare, btnCopyLink);
        QWidget::setTabOrder(btnCopyLink, tabWidget);

        // Needs every labelled widget and all three tabs to exist, so it follows the whole build.
        retranslateUi(dialog);
        // Index 2 is the link page. It stays current until the dialog picks another, so the dialog
        // has to choose its first page itself.
        stackedWidget->setCurrentIndex(2);
        tabWidget->setCurrentIndex(0);
        // Connects slots of the dialog named on_objectName_signalName to the child of that object
        // name. It looks children up by name, so the names must be set before this point.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Added first, which gives it index 0. Its single label is aligned to the bottom of its area
    // and centred across it.
    void setupLoadingPage()
    {
        loadingPage = new QWidget();
        loadingPage->setObjectName(QStringLiteral("loadingPage"));
        verticalLayout_13 = new QVBoxLayout(loadingPage);
        verticalLayout_13->setObjectName(QStringLiteral("verticalLayout_13"));
        verticalLayout_10 = new QVBoxLayout();
        verticalLayout_10->setObjectName(QStringLiteral("verticalLayout_10"));
        QFont big(QStringLiteral("Segoe UI"));
        // Large, yet the whole text fits the 550-pixel dialog with the
        // wider fonts that stand in for Segoe UI here.
        big.setPointSize(26);
        lblLoadingScreen = label(loadingPage, QStringLiteral("lblLoadingScreen"), big);
        lblLoadingScreen->setStyleSheet(QStringLiteral("color:#517cba"));
        lblLoadingScreen->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
        verticalLayout_10->addWidget(lblLoadingScreen);
        verticalLayout_13->addLayout(verticalLayout_10);
        stackedWidget->addWidget(loadingPage);
    }

    // Stacks four rows: the kind buttons, one description column per kind, the error line and the
    // options group. The last is built by setupOptions.
    void setupSharePage()
    {
        sharePage = new QWidget();
        sharePage->setObjectName(QStringLiteral("sharePage"));
        sharePage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        verticalLayout_7 = new QVBoxLayout(sharePage);
        verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
        verticalLayout_7->setSpacing(0);
        verticalLayout_7->setContentsMargins(0, 10, 0, 0);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        // A margin of -1 means "not set". For a layout nested in another, as here, that comes to
        // 0; for one installed on a widget it is the margin of the style. The same value therefore
        // has different effects in different places of this form.
        horizontalLayout_2->setContentsMargins(-1, 5, -1, 5);
        btnWebshare = bigButton(sharePage, QStringLiteral("btnWebshare"),
                                QStringLiteral("folder_webshare_96.png"), true, QIcon::Selected);
        // An exclusive group starts with nothing checked, so one button is preset. WebShare is the
        // kind selected until the user or the dialog changes it.
        btnWebshare->setChecked(true);
        btnWebsharePlus = bigButton(sharePage, QStringLiteral("btnWebsharePlus"),
                                    QStringLiteral("folder_webshareplus96.png"), true, QIcon::Selected);
        btnCollaboration = bigButton(sharePage, QStringLiteral("btnCollaboration"),
                                     QStringLiteral("folder_col96.png"), true, QIcon::Selected);
        horizontalLayout_2->addWidget(btnWebshare);
        horizontalLayout_2->addWidget(btnWebsharePlus);
        horizontalLayout_2->addWidget(btnCollaboration);
        verticalLayout_7->addLayout(horizontalLayout_2);

        widget2 = new QWidget(sharePage);
        widget2->setObjectName(QStringLiteral("widget2"));
        widget2->setMinimumSize(0, 100);
        horizontalLayout = new QHBoxLayout(widget2);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        // Margins and gaps take 1 + 30 + 20 + 20 + 25 + 1 = 97 pixels, so a page 548 wide leaves
        // 451 for the three text columns. Longer translations wrap and make the row taller
        // instead.
        horizontalLayout->setContentsMargins(1, 0, 1, 0);
        horizontalLayout->addItem(gap(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_5 = new QVBoxLayout();
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setSpacing(0);
        lblWSDesc = label(widget2, QStringLiteral("lblWSDesc"), tahoma());
        lblWSDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblWSDesc->setWordWrap(true);
        verticalLayout_5->addWidget(lblWSDesc);
        horizontalLayout->addLayout(verticalLayout_5);
        horizontalLayout->addItem(gap(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
        verticalLayout_6->setSpacing(0);
        // QFont() states no attributes, so this label takes its font from its parent instead of
        // the Tahoma of its neighbours.
        lblWsPlusPass = label(widget2, QStringLiteral("lblWsPlusPass"), QFont());
        inpWsPlusPass = new QLineEdit(widget2);
        inpWsPlusPass->setObjectName(QStringLiteral("inpWsPlusPass"));
        inpWsPlusPass->setMaximumHeight(25);
        lblWsPlusDesc = label(widget2, QStringLiteral("lblWsPlusDesc"), tahoma());
        // The description takes the spare height of its column, which keeps the caption and the
        // password field together at the top. The Collaboration column does the same.
        lblWsPlusDesc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        lblWsPlusDesc->setAlignment(Qt::AlignJustify | Qt::AlignTop);
        lblWsPlusDesc->setWordWrap(true);
        verticalLayout_6->addWidget(lblWsPlusPass);
        verticalLayout_6->addWidget(inpWsPlusPass);
        verticalLayout_6->addWidget(lblWsPlusDesc);
        horizontalLayout->addLayout(verticalLayout_6);
        horizontalLayout->addItem(gap(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_4 = new QVBoxLayout();
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        lblColPass = label(widget2, QStringLiteral("lblColPass"), QFont());
        inpColPass = new QLineEdit(widget2);
        inpColPass->setObjectName(QStringLiteral("inpColPass"));
        lblColDesc = label(widget2, QStringLiteral("lblColDesc"), tahoma());
        lblColDesc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        lblColDesc->setAlignment(Qt::AlignJustify | Qt::AlignTop);
        lblColDesc->setWordWrap(true);
        verticalLayout_4->addWidget(lblColPass);
        verticalLayout_4->addWidget(inpColPass);
        verticalLayout_4->addWidget(lblColDesc);
        horizontalLayout->addLayout(verticalLayout_4);
        horizontalLayout->addItem(gap(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_7->addWidget(widget2);

        horizontalLayout_9 = new QHBoxLayout();
        horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
        horizontalLayout_9->setContentsMargins(-1, -1, -1, 5);
        horizontalLayout_9->addItem(gap(1, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        QFont errorFont = tahoma(8, true);
        errorFont.setUnderline(false);
        lblError = label(sharePage, QStringLiteral("lblError"), errorFont);
        lblError->setStyleSheet(QStringLiteral("color:red"));
        lblError->setAlignment(Qt::AlignCenter);
        lblError->setWordWrap(true);
        horizontalLayout_9->addWidget(lblError);
        verticalLayout_7->addLayout(horizontalLayout_9);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(-1, -1, -1, 0);
        // Creates grpOptions with sharePage as parent, so it has to run after the page exists and
        // before the next line adds the group.
        setupOptions();
        verticalLayout->addWidget(grpOptions);
        verticalLayout_7->addLayout(verticalLayout);
        stackedWidget->addWidget(sharePage);
    }

    // Builds the password, the private box and the description in one group, so that showing or
    // hiding grpOptions covers all three. It only creates the group; setupSharePage places it.
    void setupOptions()
    {
        grpOptions = new QGroupBox(sharePage);
        grpOptions->setObjectName(QStringLiteral("grpOptions"));
        grpOptions->setFont(tahoma());
        grpOptions->setFlat(true);
        grpOptions->setStyleSheet(QStringLiteral("QGroupBox {border:none;}"));
        grpOptions->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grpOptions->setMinimumSize(548, 0);
        grpOptions->setMaximumHeight(85);
        horizontalLayout_11 = new QHBoxLayout(grpOptions);
        horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
        horizontalLayout_11->setSpacing(0);
        horizontalLayout_11->setContentsMargins(0, 0, 0, 0);
        verticalLayout_21 = new QVBoxLayout();
        verticalLayout_21->setObjectName(QStringLiteral("verticalLayout_21"));
        verticalLayout_21->setSpacing(0);
        verticalLayout_21->setContentsMargins(0, -1, -1, -1);
        horizontalLayout_6 = new QHBoxLayout();
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(1);
        horizontalLayout_6->setContentsMargins(-1, 0, -1, -1);
        verticalLayout_14 = new QVBoxLayout();
        verticalLayout_14->setObjectName(QStringLiteral("verticalLayout_14"));
        lblOptionsPass = label(grpOptions, QStringLiteral("lblOptionsPass"), tahoma());
        lblOptionsPass->setMinimumWidth(125);
        inpOptionsPass = new QLineEdit(grpOptions);
        inpOptionsPass->setObjectName(QStringLiteral("inpOptionsPass"));
        // Ignored drops the field's own width hint and lets it take what room there is, and the
        // maximum of 150 below then bounds it.
        inpOptionsPass->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        inpOptionsPass->setMaximumWidth(150);
        inpOptionsPass->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
        verticalLayout_14->addWidget(lblOptionsPass);
        verticalLayout_14->addWidget(inpOptionsPass);
        horizontalLayout_6->addLayout(verticalLayout_14);
        horizontalLayout_6->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_23 = new QVBoxLayout();
        verticalLayout_23->setObjectName(QStringLiteral("verticalLayout_23"));
        // The column to the left has a caption above its field. This gap of 18 pixels stands in
        // for that caption and brings the check box level with the field.
        verticalLayout_23->addItem(gap(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed));
        chkPrivate = new QCheckBox(grpOptions);
        chkPrivate->setObjectName(QStringLiteral("chkPrivate"));
        chkPrivate->setFont(tahoma());
        // A new share is private unless the user clears the box or the dialog changes it.
        chkPrivate->setChecked(true);
        chkPrivate->setTristate(false);
        chkPrivate->setMaximumHeight(15);
        verticalLayout_23->addWidget(chkPrivate);
        horizontalLayout_6->addLayout(verticalLayout_23);
        verticalLayout_21->addLayout(horizontalLayout_6);
        verticalLayout_22 = new QVBoxLayout();
        verticalLayout_22->setObjectName(QStringLiteral("verticalLayout_22"));
        verticalLayout_22->setSpacing(0);
        verticalLayout_22->setContentsMargins(-1, 0, -1, -1);
        label_8 = label(grpOptions, QStringLiteral("label_8"), tahoma());
        label_8->setMinimumWidth(150);
        txtDescription = new QPlainTextEdit(grpOptions);
        txtDescription->setObjectName(QStringLiteral("txtDescription"));
        txtDescription->setFont(tahoma());
        // Fixed holds the width at the widget's own hint, which the minimum of 510 raises, so the
        // field is 510 wide. Expanding applies to the height but is capped at 25, about one line
        // of text.
        txtDescription->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        txtDescription->setMinimumWidth(510);
        txtDescription->setMaximumHeight(25);
        txtDescription->setAutoFillBackground(false);
        txtDescription->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
        verticalLayout_22->addWidget(label_8);
        verticalLayout_22->addWidget(txtDescription);
        verticalLayout_21->addLayout(verticalLayout_22);
        horizontalLayout_11->addLayout(verticalLayout_21);
    }

    // From top to bottom: the channel buttons, the tab with the fields of the chosen channel, and
    // the upload line with its progress area. The upload part lies outside tabWidget and is the
    // same for all channels.
    void setupLinkPage()
    {
        getLinkPage = new QWidget();
        getLinkPage->setObjectName(QStringLiteral("getLinkPage"));
        // A stack asks for the largest hint among its pages. Ignored takes this tall page out of
        // that, so it does not stretch the other two. The price is that its own needs are not seen
        // either: its height has to be set from outside when it is shown, the job ShareDialog
        // declares fitLinkPage for.
        getLinkPage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        getLinkPage->setMaximumWidth(548);
        verticalLayout_9 = new QVBoxLayout(getLinkPage);
        verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
        verticalLayout_9->setContentsMargins(0, 0, 0, 0);
        verticalLayout_8 = new QVBoxLayout();
        verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
        verticalLayout_8->setSpacing(0);
        verticalLayout_8->setContentsMargins(-1, 0, -1, -1);
        verticalLayout_8->addItem(gap(20, 25, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_8 = new QHBoxLayout();
        horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
        horizontalLayout_8->setSpacing(0);
        horizontalLayout_8->setContentsMargins(0, 0, -1, -1);
        horizontalLayout_8->addItem(gap(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_12 = new QVBoxLayout();
        verticalLayout_12->setObjectName(QStringLiteral("verticalLayout_12"));
        verticalLayout_12->setSpacing(0);
        verticalLayout_12->setContentsMargins(-1, -1, 0, 0);
        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(0);
        horizontalLayout_4->setContentsMargins(-1, 0, 0, 0);
        btnMail = bigButton(getLinkPage, QStringLiteral("btnMail"), QStringLiteral("mail.png"), false,
                            QIcon::Normal);
        // Matches tab 0, which setupUi selects at the end. Button and tab are not tied together in
        // this form, so a change of one preset needs the other.
        btnMail->setChecked(true);
        btnMail->setContextMenuPolicy(Qt::NoContextMenu);
        btnFacebook = bigButton(getLinkPage, QStringLiteral("btnFacebook"),
                                QStringLiteral("facebook.png"), false, QIcon::Normal);
        btnTwitter = bigButton(getLinkPage, QStringLiteral("btnTwitter"),
                               QStringLiteral("twitterT.png"), false, QIcon::Normal);
        // A click on a channel leaves the keyboard focus where it was, for example in the message
        // field.
        for (QToolButton* button : {btnMail, btnFacebook, btnTwitter})
            button->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_4->addWidget(btnMail);
        // The two gaps share what the buttons leave: 548 - 2 * 25 = 498, less 3 * 140 = 420, makes
        // 78, or 39 each. That is just under the hint of 40, which Expanding allows, as it can
        // shrink as well as grow. A fixed gap of 40 would not fit.
        horizontalLayout_4->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_4->addWidget(btnFacebook);
        horizontalLayout_4->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_4->addWidget(btnTwitter);
        verticalLayout_12->addLayout(horizontalLayout_4);
        verticalLayout_12->addItem(gap(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
        // Creates tabWidget with getLinkPage as parent, so it has to come between the creation of
        // the page and the next line.
        setupTabs();
        verticalLayout_12->addWidget(tabWidget);
        horizontalLayout_8->addLayout(verticalLayout_12);
        horizontalLayout_8->addItem(gap(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_8->addLayout(horizontalLayout_8);
        verticalLayout_11 = new QVBoxLayout();
        verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
        verticalLayout_11->setSpacing(0);
        verticalLayout_11->setContentsMargins(-1, 0, -1, 0);
        QFont upright = tahoma();
        upright.setItalic(false);
        lblUpload = label(getLinkPage, QStringLiteral("lblUpload"), upright);
        lblUpload->setAlignment(Qt::AlignCenter);
        progressHolder = new QWidget(getLinkPage);
        progressHolder->setObjectName(QStringLiteral("progressHolder"));
        progressHolder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Keeps 25 pixels for the progress area even while horizontalLayout_7 has no content, so
        // filling it with something no taller moves nothing.
        progressHolder->setMinimumHeight(25);
        horizontalLayout_7 = new QHBoxLayout(progressHolder);
        horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
        // The side margins leave 548 - 80 = 468 pixels for the progress display at full page
        // width.
        horizontalLayout_7->setContentsMargins(40, 1, 40, 1);
        verticalLayout_11->addWidget(lblUpload);
        verticalLayout_11->addWidget(progressHolder);
        verticalLayout_8->addLayout(verticalLayout_11);
        verticalLayout_9->addLayout(verticalLayout_8);
        stackedWidget->addWidget(getLinkPage);
    }

    // Builds the three channel tabs. Each tab page is made without a parent, and addTab hands it
    // to tabWidget.
    void setupTabs()
    {
        tabWidget = new QTabWidget(getLinkPage);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        // The bold weight passes down to children that state no weight of their own.
        tabWidget->setFont(tahoma(-1, true));
        tabWidget->setFocusPolicy(Qt::NoFocus);
        // The tab height of 0 hides the bar while the tabs keep working through setCurrentIndex.
        // Without it an empty strip would show, as the tabs have no titles.
        tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{background:white; height:0px;border:0px;}\n"
                                                "QTabBar::tab:selected {background:white;border:0px;}\n"
                                                "QTabWidget::pane {border:none;background:white;}"));
        tabWidget->setTabShape(QTabWidget::Rounded);
        tabWidget->setElideMode(Qt::ElideNone);
        tabWidget->setUsesScrollButtons(true);
        tabWidget->setTabsClosable(false);

        mail = new QWidget();
        mail->setObjectName(QStringLiteral("mail"));
        verticalLayout_20 = new QVBoxLayout(mail);
        verticalLayout_20->setObjectName(QStringLiteral("verticalLayout_20"));
        verticalLayout_20->setSpacing(0);
        verticalLayout_20->setContentsMargins(0, 0, 0, 14);
        verticalLayout_19 = new QVBoxLayout();
        verticalLayout_19->setObjectName(QStringLiteral("verticalLayout_19"));
        verticalLayout_19->setSpacing(0);
        lblEmailUsername = label(mail, QStringLiteral("lblEmailUsername"), tahoma());
        lblEmailUsername->setStyleSheet(QStringLiteral("border:0px;"));
        verticalLayout_19->addWidget(lblEmailUsername);
        inputInviteLayout = new QVBoxLayout();
        inputInviteLayout->setObjectName(QStringLiteral("inputInviteLayout"));
        inputInviteLayout->setContentsMargins(0, 0, 0, 5);
        verticalLayout_19->addLayout(inputInviteLayout);
        // Takes its font from above, so it comes out in the bold Tahoma of tabWidget, unlike the
        // caption over the recipient entry, which states a normal weight.
        lblMessage = label(mail, QStringLiteral("lblMessage"), QFont());
        lblMessage->setStyleSheet(QStringLiteral("border:0;padding-top:3px;"));
        verticalLayout_19->addWidget(lblMessage);
        txtInviteMessage = new QPlainTextEdit(mail);
        txtInviteMessage->setObjectName(QStringLiteral("txtInviteMessage"));
        txtInviteMessage->setFont(tahoma());
        // Shows about one line; longer messages scroll, with the narrow bar styled below.
        txtInviteMessage->setMaximumHeight(25);
        txtInviteMessage->setFocusPolicy(Qt::WheelFocus);
        txtInviteMessage->setFrameShape(QFrame::StyledPanel);
        txtInviteMessage->setFrameShadow(QFrame::Sunken);
        txtInviteMessage->setLineWidth(1);
        // Without this the Tab key would insert a tab character and the chain set in setupUi would
        // end in this field.
        txtInviteMessage->setTabChangesFocus(true);
        txtInviteMessage->setOverwriteMode(false);
        txtInviteMessage->setStyleSheet(QStringLiteral(
            "QScrollBar:vertical {border:none;background:white;width:10px;margin:0px 0px 5px 0px;}\n"
            "QScrollBar::add-line:vertical {width:none;height:none;background:white;border:none;}\n"
            "QScrollBar::up-arrow:vertical {border:none;}\n"
            "QScrollBar::handle:vertical {border:1px solid black;background:rgba(173,168,168,255);"
            "min-height:5px;border-radius:5px;}"));
        verticalLayout_19->addWidget(txtInviteMessage);
        verticalLayout_19->addItem(gap(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_10 = new QHBoxLayout();
        horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
        horizontalLayout_10->setContentsMargins(0, 0, -1, -1);
        lblInviteError = label(mail, QStringLiteral("lblInviteError"), tahoma(8));
        // As high as its font: a line of 11 pixels cut the letters' tails.
        lblInviteError->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Its line is kept while it is hidden: a message shown later moves
        // nothing and squeezes nothing above it.
        QSizePolicy keptLine = lblInviteError->sizePolicy();
        keptLine.setRetainSizeWhenHidden(true);
        // sizePolicy() returns a copy, so the changed flag takes effect only once the policy is
        // set back.
        lblInviteError->setSizePolicy(keptLine);
        horizontalLayout_10->addWidget(lblInviteError);
        verticalLayout_19->addLayout(horizontalLayout_10);
        verticalLayout_20->addLayout(verticalLayout_19);
        tabWidget->addTab(mail, QString());

        facebook = new QWidget();
        facebook->setObjectName(QStringLiteral("facebook"));
        verticalLayout_18 = new QVBoxLayout(facebook);
        verticalLayout_18->setObjectName(QStringLiteral("verticalLayout_18"));
        verticalLayout_18->setSpacing(0);
        verticalLayout_18->setContentsMargins(0, 0, 0, 0);
        verticalLayout_17 = new QVBoxLayout();
        verticalLayout_17->setObjectName(QStringLiteral("verticalLayout_17"));
        verticalLayout_17->setSpacing(0);
        lblShareDescriptionFb = label(facebook, QStringLiteral("lblShareDescriptionFb"), tahoma(11, true));
        lblShareDescriptionFb->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        verticalLayout_17->addWidget(lblShareDescriptionFb);
        verticalLayout_18->addLayout(verticalLayout_17);
        tabWidget->addTab(facebook, QString());

        twitter = new QWidget();
        twitter->setObjectName(QStringLiteral("twitter"));
        verticalLayout_16 = new QVBoxLayout(twitter);
        verticalLayout_16->setObjectName(QStringLiteral("verticalLayout_16"));
        verticalLayout_16->setSpacing(0);
        verticalLayout_16->setContentsMargins(0, 0, 0, 0);
        verticalLayout_15 = new QVBoxLayout();
        verticalLayout_15->setObjectName(QStringLiteral("verticalLayout_15"));
        // Gets no text in retranslateUi, unlike its Facebook counterpart, and so stays empty until
        // the dialog sets one. It wraps, so a long text grows downwards.
        lblShareDescription = label(twitter, QStringLiteral("lblShareDescription"), tahoma(11, true));
        lblShareDescription->setLayoutDirection(Qt::LeftToRight);
        lblShareDescription->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        lblShareDescription->setWordWrap(true);
        verticalLayout_15->addWidget(lblShareDescription);
        verticalLayout_16->addLayout(verticalLayout_15);
        tabWidget->addTab(twitter, QString());
    }

    void setupButtonBar()
    {
        bottomWidget = new QWidget(centralWidget);
        bottomWidget->setObjectName(QStringLiteral("bottomWidget"));
        horizontalLayout_3 = new QHBoxLayout(bottomWidget);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(1, 1, 1, 9);
        // Starts with no width, so it changes nothing until someone resizes it. It stands before
        // the fixed gap of 15, so any width it gets moves the whole row to the right.
        buttonBarSpacer = gap(0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
        horizontalLayout_3->addItem(buttonBarSpacer);
        horizontalLayout_3->addItem(gap(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnOptions = new QPushButton(bottomWidget);
        btnOptions->setObjectName(QStringLiteral("btnOptions"));
        btnOptions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        horizontalLayout_3->addWidget(btnOptions);
        copyLinkHolder = new QWidget(bottomWidget);
        copyLinkHolder->setObjectName(QStringLiteral("copyLinkHolder"));
        // Maximum lets the holder shrink below its hint but not grow past it, so the gap of 350
        // inside gives way when the row is short of room.
        copyLinkHolder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
        horizontalLayout_5 = new QHBoxLayout(copyLinkHolder);
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        // This layout is installed on a widget, so the three values of -1 stand for the margins of
        // the style here, not for 0.
        horizontalLayout_5->setContentsMargins(-1, -1, 1, -1);
        btnCopyLink = new QPushButton(copyLinkHolder);
        btnCopyLink->setObjectName(QStringLiteral("btnCopyLink"));
        btnCopyLink->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        horizontalLayout_5->addWidget(btnCopyLink);
        horizontalLayout_5->addItem(gap(350, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_3->addWidget(copyLinkHolder);
        horizontalLayout_3->addItem(gap(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        lblCopyright = label(bottomWidget, QStringLiteral("lblCopyright"), tahoma(7));
        lblCopyright->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Held between 43 and 50 pixels, the note keeps the bar at nearly the same height however
        // it wraps. A translation that needs more than 50 pixels is cut off, so check long ones at
        // this width.
        lblCopyright->setMinimumHeight(43);
        lblCopyright->setMaximumHeight(50);
        lblCopyright->setStyleSheet(QStringLiteral("color:rgb(90, 90, 90);padding:3px 0;"));
        lblCopyright->setWordWrap(true);
        horizontalLayout_3->addWidget(lblCopyright);
        horizontalLayout_3->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnNext = new QPushButton(bottomWidget);
        btnNext->setObjectName(QStringLiteral("btnNext"));
        btnNext->setFont(tahoma(-1, true));
        // The form starts with sharing blocked; the dialog has to enable the button once there is
        // something to share.
        btnNext->setEnabled(false);
        btnNext->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        horizontalLayout_3->addWidget(btnNext);
        horizontalLayout_3->addItem(gap(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        btnCancel = new QPushButton(bottomWidget);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        QFont normal = tahoma();
        normal.setWeight(QFont::Normal);
        btnCancel->setFont(normal);
        btnCancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        horizontalLayout_3->addWidget(btnCancel);
        horizontalLayout_3->addItem(gap(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        verticalLayout_3->addWidget(bottomWidget);
    }

    // Sets every text that depends on the language. It may run again after a language change, but
    // it writes the starting texts: a message typed into txtInviteMessage is replaced, lblUpload
    // is emptied, and error or share texts set by the dialog are lost. The dialog has to put its
    // own texts back afterwards.
    void retranslateUi(QWidget* dialog)
    {
        // This class is not a QObject and has no tr() of its own. Translations are looked up under
        // the context "sharedialog" in lower case, so entries filed under ShareDialog are not
        // found. A text without a translation comes back unchanged.
        auto tr = [](const char* text) {
            return QCoreApplication::translate("sharedialog", text);
        };
        dialog->setWindowTitle(tr("Share"));
        lblLoadingScreen->setText(tr("Loading, Please wait..."));
        btnWebshare->setText(tr("WebShare"));
        btnWebsharePlus->setText(tr("WebShare+"));
        btnCollaboration->setText(tr("Collaboration"));
        lblWSDesc->setText(tr("Let your friends access and follow your files through a http link."));
        lblWsPlusPass->setText(tr("Password required"));
        lblWsPlusDesc->setText(tr("Share your files, but also allow your friends to upload to your "
                                  "WebShare. A file inbox provided through a http link."));
        lblColPass->setText(tr("Password required"));
        lblColDesc->setText(tr("Collaborate and share a WebShare with friends and work together in a "
                               "common folder through a http link."));
        lblError->setText(tr("Sharing did not work correctly, please try again..."));
        grpOptions->setTitle(QString());
        lblOptionsPass->setText(tr("Password"));
        chkPrivate->setToolTip(tr("Private WebShares will not be publicly listed but will be "
                                  "reachable if you know the url."));
        chkPrivate->setText(tr("Private"));
        label_8->setText(tr("Description"));
        btnMail->setText(tr("Mail"));
        btnFacebook->setText(tr("Facebook"));
        btnTwitter->setText(tr("Twitter"));
        lblEmailUsername->setText(tr("Enter email or Quorvel username"));
        lblMessage->setText(tr("Message"));
        // Not a placeholder but real content: left untouched, it is what the field returns as the
        // message.
        txtInviteMessage->setPlainText(tr("I'd like to share something with you."));
        lblInviteError->setText(tr("Missing recipients for invite, you need to enter atleast one "
                                   "valid email or username"));
        // The index is looked up from the page, so the right tab is named even if the order of the
        // tabs changes.
        tabWidget->setTabText(tabWidget->indexOf(mail), QString());
        // The word 'name' is literal text, not a marker that gets filled in. To show the real
        // item, the dialog has to set the whole sentence.
        lblShareDescriptionFb->setText(tr("You are about to share the folder 'name' on Facebook"));
        tabWidget->setTabText(tabWidget->indexOf(facebook), QString());
        tabWidget->setTabText(tabWidget->indexOf(twitter), QString());
        lblUpload->setText(QString());
        btnOptions->setText(tr("Options"));
        btnCopyLink->setText(tr("Copy link"));
        lblCopyright->setText(tr("Before publishing, make sure you own the copyrights and other "
                                 "rights to all materials you publish or that you obtained all "
                                 "necessary permissions."));
        btnNext->setText(tr("Share"));
        btnCancel->setText(tr("Cancel"));
    }
};

} // namespace Ui

#endif // SHAREDIALOG_FORM_H
