/*
 * Builds the main page of the form: a tab widget of fixed height with a home tab and two tabs of
 * folder tiles, and two status strips below it. setupMainPage creates mainPageTab and then calls
 * setupHomeTab and setupFolderTabs, which add their pages to it, so neither can run before the tab
 * widget exists. stackedWidget has to exist too, since it takes the finished page. Local helpers
 * make the repeated pieces, and some hand widgets back through pointers to members. Several
 * heights are fixed in pixels and depend on one another, so a change to one has to be checked
 * against the rest.
 */
#include "gui/mainwindow/syncmanagerform.h"

#include "gui/mainwindow/syncmanagerform_parts.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/draganddropwidget.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using namespace FormParts;

namespace Ui {

namespace {

// Pressed and hover can hold at the same time, and then both rules apply: the first clears border
// and lower padding, the second adds the underline.
const char* const linkStyle =
    "QToolButton {border:none;background:transparent;text-align:left;}\n"
    "QToolButton:pressed {border:none;padding-bottom:0px;text-align:left;}\n"
    "QToolButton:hover {text-decoration:underline;}";
// Differs from linkStyle in its base rule: no top margin or padding, and a right margin of -5 px
// that lets the button reach further to the right.
const char* const smallLinkStyle =
    "QToolButton {border:none;background:transparent;text-align:left;margin-top:0;padding:0;margin-right:-5px;}\n"
    "QToolButton:pressed {border:none;padding-bottom:0px;text-align:left;}\n"
    "QToolButton:hover {text-decoration:underline;}";

// Sets family and size only; weight and the other attributes stay inherited.
QFont arial10()
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

// One link row of the home tab: a blue ">" and a link-styled button.
QHBoxLayout* linkRow(QWidget* page, const char* rowName, int topMargin, QLabel** arrow,
                     const char* arrowName, QToolButton** button, const char* buttonName,
                     bool pointingHand = true)
{
    // setMargins turns negative sides into 0, so the row has no margins whether topMargin is 0 or
    // -1: the first passes -1, 0, -1, -1 and the second 0, -1, -1, -1. Only a positive value would
    // move the row down.
    QHBoxLayout* row = hbox(rowName, 0, topMargin == 0 ? -1 : 0, topMargin, -1, -1);
    *arrow = make<QLabel>(page, arrowName);
    (*arrow)->setFont(tahoma(11));
    (*arrow)->setStyleSheet(QStringLiteral("color:blue;"));
    row->addWidget(*arrow);
    *button = make<QToolButton>(page, buttonName);
    (*button)->setFont(arial10());
    // Without the flag the button keeps the cursor of its parent.
    if (pointingHand)
        (*button)->setCursor(Qt::PointingHandCursor);
    (*button)->setStyleSheet(QLatin1String(linkStyle));
    row->addWidget(*button);
    // Takes the spare width, so arrow and button stay together at the left. The returned row has
    // no parent; the caller must add it to a layout, which then owns it.
    row->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

// tahoma() without arguments sets the family alone, so the size is inherited unless the caller
// sets another font, as setupHomeTab does for btnSyncNow.
QPushButton* syncButton(QWidget* page, const char* name)
{
    QPushButton* button = make<QPushButton>(page, name);
    button->setFont(tahoma());
    return button;
}

QToolButton* smallLink(QWidget* page, const char* name)
{
    QToolButton* button = make<QToolButton>(page, name);
    // The two links in the status panel are stacked without spacing, so this cap holds them to 38
    // px together.
    button->setMaximumHeight(19);
    button->setFont(tahoma(10));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(smallLinkStyle));
    // An icon set on the button would not be drawn.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// The grid of folder tiles: 100 x 100 cells, no headers, no frame.
void tileView(ClickableTableView* view, const char* scrollStyle, bool showGrid)
{
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fixes the height at 331 px: three whole rows of 100 px and 31 px of a fourth. The folder
    // tabs add their own margins to this within the 362 px of mainPageTab, so these values have to
    // change together.
    view->setMinimumHeight(331);
    view->setMaximumHeight(331);
    view->setStyleSheet(QLatin1String(scrollStyle));
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Columns beyond the width of the view get no scroll bar, so the number of columns has to fit
    // that width.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::DoubleClicked);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Scrolling by item would jump a whole row of 100 px at a time.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setShowGrid(showGrid);
    // The grid is on but drawn without a pen, so no lines show. Qt still reserves a pixel per cell
    // for it, which leaves a tile 99 x 99 px instead of the 100 x 100 it gets with the grid off.
    if (showGrid)
        view->setGridStyle(Qt::NoPen);
    view->setWordWrap(false);
    // Hidden headers still decide the cell sizes. The minimum keeps sections from becoming smaller
    // than a tile, and the last one must not stretch: with five columns in 600 px it would grow to
    // 200 px.
    for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
        header->setVisible(false);
        header->setMinimumSectionSize(100);
        header->setDefaultSectionSize(100);
        header->setStretchLastSection(false);
    }
}

QWidget* statusStrip(QWidget* page, const char* name, const char* layoutName, const char* style,
                     QGridLayout** layout, int bottomMargin)
{
    // Makes a strip fixed at 38 px and returns its grid layout through the pointer, which must not
    // be null. The top margin of 2 and a bottom margin of 3 or 4 leave 33 or 32 px for the rows.
    // The style selects the strip by object name, so name and the id inside style have to agree,
    // or the strip loses its background.
    QWidget* strip = make<QWidget>(page, name);
    strip->setMinimumHeight(38);
    strip->setMaximumHeight(38);
    strip->setFont(tahoma(10));
    strip->setStyleSheet(QLatin1String(style));
    *layout = new QGridLayout(strip);
    (*layout)->setObjectName(QString::fromLatin1(layoutName));
    (*layout)->setHorizontalSpacing(6);
    (*layout)->setVerticalSpacing(2);
    (*layout)->setContentsMargins(10, 2, 10, bottomMargin);
    return strip;
}

} // namespace

void SyncManager::setupMainPage()
{
    // The page gets its owner only when stackedWidget takes it at the end; until then it is a
    // top-level widget that is not shown.
    pageMain = make<QWidget>(nullptr, "pageMain");
    pageMain->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHBoxLayout* horizontalLayout_29 = hbox("horizontalLayout_29", 0, 0, 0, 0, 0);
    pageMain->setLayout(horizontalLayout_29);
    QWidget* verticalWidget = make<QWidget>(pageMain, "verticalWidget");
    // Lets the widget take the focus by a click as well as by Tab, so a click on blank ground can
    // move the focus away from another control.
    verticalWidget->setFocusPolicy(Qt::StrongFocus);
    // This rule reaches each QWidget below, including the tab pages once they are added. A child
    // that needs another background has to set it itself, as the status strips do.
    verticalWidget->setStyleSheet(QStringLiteral("QWidget { background-color: #FFF; }"));
    horizontalLayout_29->addWidget(verticalWidget);
    QVBoxLayout* mainLayout = vbox("mainLayout", 0, 0, 0, 0, 0);
    verticalWidget->setLayout(mainLayout);

    mainPageTab = make<QTabWidget>(verticalWidget, "mainPageTab");
    mainPageTab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mainPageTab->setMinimumHeight(362);
    mainPageTab->setMaximumHeight(362);
    mainPageTab->setFont(tahoma(8));
    // A selected tab is also enabled, so both tab rules match it and the later one wins; in
    // reverse order border:none would remove its outline. The selected tab has no bottom border
    // while the others keep a line there, which makes it look joined to the pane.
    mainPageTab->setStyleSheet(QStringLiteral(
        "QTabWidget::pane {background:white;border-top:1px solid #CCC;border-top-right-radius:2px;"
        "border-top-left-radius:2px;position:absolute;top:-1px;border-bottom:0px solid #FFF;}"
        "QTabBar::tab:enabled{background:white; border:none;padding-left:15px;padding-right:10px;"
        "padding-top:5px;border-bottom:1px solid #CCC;}\nQTabBar::tab:selected {background:white;"
        "border:1px solid #CCC;border-top-right-radius:4px;border-top-left-radius:4px;border-bottom:none;"
        "padding-left:15px;padding-right:10px;padding-top:5px;} \nQTabWidget {top:0px;}\nQTabBar::tab{\n"
        "padding-bottom: 4px;\n} QTabWidget::tab-bar { alignment: left; }"));
    // Titles are neither shortened nor scrolled, so longer titles make the tab bar ask for more
    // width.
    mainPageTab->setElideMode(Qt::ElideNone);
    mainPageTab->setUsesScrollButtons(false);
    // Both calls append to mainPageTab, and their order fixes the indexes: home is 0, the synced
    // folders 1 and the followed folders 2.
    setupHomeTab();
    setupFolderTabs();
    mainLayout->addWidget(mainPageTab);

    // Both strips are in the layout, and a hidden one takes no space. With no spacing or vertical
    // margins the page is 362 + 38 = 400 px high with one strip visible and 438 px with both.
    QVBoxLayout* verticalLayout_15 = vbox("verticalLayout_15", 0, -1, 0, -1, 0);
    gridStatusNormal = statusStrip(verticalWidget, "gridStatusNormal", "gridStatusNormalLayout",
                                   "QWidget #gridStatusNormal {\nbackground-color: rgba(0,0,0,0.7); position: absolute;}",
                                   &gridStatusNormalLayout, 3);
    verticalLayout_15->addWidget(gridStatusNormal);
    gridStatusProgress = statusStrip(verticalWidget, "gridStatusProgress", "gridStatusProgressLayout",
                                     "QWidget #gridStatusProgress {\nbackground-color: rgba(0,0,0,0.7); z-index: 100;}",
                                     &gridStatusProgressLayout, 4);
    verticalLayout_15->addWidget(gridStatusProgress);
    mainLayout->addLayout(verticalLayout_15);

    stackedWidget->addWidget(pageMain);
}

void SyncManager::setupHomeTab()
{
    homePage = make<QWidget>(nullptr, "homePage");
    QWidget* page = homePage;
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The status panel needs its full 285 pixels under the tab bar: the
    // bottom margin leaves them.
    QHBoxLayout* middleLayout_2 = hbox("middleLayout_2", 0, 2, 0, 2, 20);
    page->setLayout(middleLayout_2);
    QVBoxLayout* verticalLayout_17 = vbox("verticalLayout_17", 6, -1, -1, 0, -1);
    middleLayout_2->addLayout(verticalLayout_17);
    // Together with the status panel of 285 px and the bottom margin of 20 px, this fixed spacer
    // brings the tab to 315 of the 362 px of mainPageTab, before the tab bar takes its share.
    verticalLayout_17->addItem(spacer(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    QHBoxLayout* horizontalLayout_3 = hbox("horizontalLayout_3", 0, -1, 0, -1, 0);
    verticalLayout_17->addLayout(horizontalLayout_3);

    QVBoxLayout* leftSideContainer = vbox("leftSideContainer", 6, 6, -1, -1, -1);
    // All three buttons share this column. Which of them is visible is not decided here; a hidden
    // one leaves no gap.
    QVBoxLayout* syncButtonLayout = vbox("syncButtonLayout", 10, 0, -1, -1, 10);
    syncButtonLayout->addItem(spacer(20, 25, QSizePolicy::Minimum, QSizePolicy::Fixed));
    btnSyncNow = syncButton(page, "btnSyncNow");
    btnSyncNow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Replaces the font from syncButton, so only this button has a size and weight of its own.
    btnSyncNow->setFont(tahoma(8, QFont::Normal));
    // Neither a click nor the Tab key gives this button the keyboard focus.
    btnSyncNow->setFocusPolicy(Qt::NoFocus);
    syncButtonLayout->addWidget(btnSyncNow);
    btnPauseSync = syncButton(page, "btnPauseSync");
    syncButtonLayout->addWidget(btnPauseSync);
    btnResumeSync = syncButton(page, "btnResumeSync");
    syncButtonLayout->addWidget(btnResumeSync);
    syncButtonLayout->addItem(spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    leftSideContainer->addLayout(syncButtonLayout);

    QVBoxLayout* textLayouts = vbox("textLayouts", 10, 9, -1, -1, -1);
    // Stretches to push the link rows to the lower end of the left side.
    textLayouts->addItem(spacer(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
    textLayouts->addLayout(linkRow(page, "horizontalLayout_24", -1, &label_15, "label_15", &btnOpenQuorvel, "btnOpenQuorvel"));
    // label_15 is assigned inside linkRow, so this line has to come after the call. The fixed
    // policy keeps the arrow from growing in width.
    label_15->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The one link row that asks for no pointing hand cursor.
    textLayouts->addLayout(linkRow(page, "horizontalLayout_14", 0, &label_7, "label_7", &btnShareFolder, "btnShareFolder", false));
    textLayouts->addLayout(linkRow(page, "horizontalLayout_26", -1, &label_9, "label_9", &btnAddFolder, "btnAddFolder"));
    textLayouts->addLayout(linkRow(page, "horizontalLayout_36", -1, &labe_19, "labe_19", &btnFollowWebShare, "btnFollowWebShare"));
    textLayouts->addLayout(linkRow(page, "horizontalLayout_38", 0, &label_10, "label_10", &btnViewSyncFolders, "btnViewSyncFolders"));
    textLayouts->addLayout(linkRow(page, "horizontalLayout_39", 0, &label_13, "label_13", &btnOnlineHelp, "btnOnlineHelp"));
    leftSideContainer->addLayout(textLayouts);
    horizontalLayout_3->addLayout(leftSideContainer);
    // Takes the width left over between the two sides; the panel's Maximum policy keeps it from
    // growing past its preferred width.
    horizontalLayout_3->addItem(spacer(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    rightSideWidget = make<DragAndDropWidget>(page, "rightSideWidget");
    rightSideWidget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    rightSideWidget->setMinimumSize(305, 285);
    rightSideWidget->setMaximumHeight(285);
    QVBoxLayout* rightSideContainer_2 = vbox("rightSideContainer_2", 0, 0, 9, 6, 0);
    rightSideWidget->setLayout(rightSideContainer_2);
    // Both spacers may shrink to 0, so their 500 px are a wish and add nothing to the minimum
    // height of the panel.
    rightSideContainer_2->addItem(spacer(20, 500, QSizePolicy::Minimum, QSizePolicy::Expanding));
    rightSideContainer_2->addItem(spacer(20, 500, QSizePolicy::Minimum, QSizePolicy::Maximum));
    QHBoxLayout* horizontalLayout_28 = hbox("horizontalLayout_28", 0, -1, 0, 0, 0);
    horizontalLayout_28->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QVBoxLayout* verticalLayout_16 = vbox("verticalLayout_16", 0, -1, -1, 10, -1);
    verticalLayout_16->addItem(spacer(20, 220, QSizePolicy::Minimum, QSizePolicy::Fixed));
    QHBoxLayout* horizontalLayout_31 = hbox("horizontalLayout_31", 0);
    syncIconStatus = make<QLabel>(rightSideWidget, "syncIconStatus");
    syncIconStatus->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    syncIconStatus->setMinimumSize(64, 64);
    syncIconStatus->setMaximumSize(64, 64);
    QFont iconFont;
    iconFont.setPointSize(36);
    syncIconStatus->setFont(iconFont);
    syncIconStatus->setStyleSheet(QStringLiteral("border:none;"));
    syncIconStatus->setAlignment(Qt::AlignCenter);
    horizontalLayout_31->addWidget(syncIconStatus);
    verticalLayout_16->addLayout(horizontalLayout_31);
    horizontalLayout_28->addLayout(verticalLayout_16);
    QVBoxLayout* verticalLayout_10 = vbox("verticalLayout_10", 0, -1, -1, 6, -1);
    // Pushes the status text and the links under it to the lower end of their column.
    verticalLayout_10->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QVBoxLayout* verticalLayout_8 = vbox("verticalLayout_8", 0, -1, 0, -1, -1);
    syncTextLabel = make<QLabel>(rightSideWidget, "syncTextLabel");
    syncTextLabel->setFont(tahoma(14));
    syncTextLabel->setAlignment(Qt::AlignBottom | Qt::AlignRight);
    syncTextLabel->setIndent(0);
    verticalLayout_8->addWidget(syncTextLabel);
    QHBoxLayout* horizontalLayout_13 = hbox("horizontalLayout_13", 0, -1, 0, -1, -1);
    // Takes the spare width to the left of the links but never falls below 20 px, so the links
    // stay at the right under the status text.
    horizontalLayout_13->addItem(spacer(20, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    QVBoxLayout* verticalLayout_12 = vbox("verticalLayout_12", 0, -1, -1, 0, -1);
    btnCompName = smallLink(rightSideWidget, "btnCompName");
    btnCompName->setText(QStringLiteral("for computer"));
    verticalLayout_12->addWidget(btnCompName);
    btnAbortSync = smallLink(rightSideWidget, "btnAbortSync");
    verticalLayout_12->addWidget(btnAbortSync);
    horizontalLayout_13->addLayout(verticalLayout_12);
    verticalLayout_8->addLayout(horizontalLayout_13);
    verticalLayout_10->addLayout(verticalLayout_8);
    horizontalLayout_28->addLayout(verticalLayout_10);
    rightSideContainer_2->addLayout(horizontalLayout_28);
    horizontalLayout_3->addWidget(rightSideWidget);
    verticalLayout_17->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // addTab makes the page a child of the tab widget. The title is empty at this point, so the
    // tab shows its icon only.
    mainPageTab->addTab(page, QIcon(QStringLiteral(":/resources/quorvel.png")), QString());
}

void SyncManager::setupFolderTabs()
{
    // Both folder tabs have the same build: a page, a widget inside it that holds the margins, and
    // a tile view in that widget.
    syncedPage = make<QWidget>(nullptr, "syncedPage");
    syncedPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QVBoxLayout* verticalLayout_31 = vbox("verticalLayout_31", 0, 0, 0, 0, 0);
    syncedPage->setLayout(verticalLayout_31);
    // Here the inner widget is a DragAndDropWidget, while the followed folders tab uses a plain
    // QWidget in its place.
    syncDropWidget = make<DragAndDropWidget>(syncedPage, "syncDropWidget");
    syncDropWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    syncDropWidget->setMinimumHeight(27);
    // The top margin of 5 and the view's 331 px use 336 px, which leaves 26 of the 362 px of
    // mainPageTab for the tab bar.
    QVBoxLayout* verticalLayout_18 = vbox("verticalLayout_18", 0, 6, 5, 6, 0);
    syncDropWidget->setLayout(verticalLayout_18);
    tbvSyncFolders = make<ClickableTableView>(syncDropWidget, "tbvSyncFolders");
    // The long handle minimum keeps the scroll bar easy to grab when there are many rows. The grid
    // is off, so tiles fill their cells.
    tileView(tbvSyncFolders,
             "QScrollBar:vertical {border:none;background:white;width:10px;margin-top:0px;margin-bottom:5px;}"
             "QScrollBar::add-line:vertical{width:none;height:none;background:white;border:none;} "
             "QScrollBar::up-arrow:vertical{border:none;} QScrollBar::handle:vertical {background: "
             "rgba(238,238,238,255);min-height: 150px;}",
             false);
    verticalLayout_18->addWidget(tbvSyncFolders);
    verticalLayout_31->addWidget(syncDropWidget);
    mainPageTab->addTab(syncedPage, QIcon(QStringLiteral(":/resources/icons/16x16/sync16.png")), QString());

    followPage = make<QWidget>(nullptr, "followPage");
    followPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QVBoxLayout* verticalLayout_26 = vbox("verticalLayout_26", 0, 0, 0, 0, 0);
    followPage->setLayout(verticalLayout_26);
    favDropWidget = make<QWidget>(followPage, "favDropWidget");
    favDropWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The bottom margin of 5 px, absent on the synced folders tab, brings this one to 341 px and
    // leaves 21 px for the tab bar.
    QHBoxLayout* horizontalLayout_277 = hbox("horizontalLayout_277", 0, 6, 5, 6, 5);
    favDropWidget->setLayout(horizontalLayout_277);
    tbvFollowingFolders = make<ClickableTableView>(favDropWidget, "tbvFollowingFolders");
    tileView(tbvFollowingFolders,
             "QScrollBar:vertical {border:none;background:white;width:10px;margin-top:0px;margin-bottom:5px;}"
             "QScrollBar::add-line:vertical{width:none;height:none;background:white;border:none;} "
             "QScrollBar::up-arrow:vertical{border:none;} QScrollBar::handle:vertical {border: 1px solid "
             "black; background: rgba(173,168,168,255);min-height: 150px; border-radius:5px;}",
             true);
    // At this width six columns of 100 px fit exactly. Once the 10 px vertical scroll bar shows,
    // 590 px remain and only five columns fit whole.
    tbvFollowingFolders->setMinimumWidth(600);
    horizontalLayout_277->addWidget(tbvFollowingFolders);
    verticalLayout_26->addWidget(favDropWidget);
    mainPageTab->addTab(followPage, QIcon(QStringLiteral(":/quorvel/resources/Icons for Quorvel/star_green.png")),
                        QString());
}

} // namespace Ui
