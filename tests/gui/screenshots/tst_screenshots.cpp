// Every painted widget and small control shown on a real X server (Xvfb,
// the xcb platform) and saved as it appears on the screen, under
// screenshots/ in the build folder, for a person to look at.
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QWindow>
#include <QtTest>

#include "../../support/screenshotfiles.h"

#include "gui/mainwindow/appheader.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/widgets/loadingwidget.h"
#include "gui/widgets/progressspinner.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "gui/mainwindow/runstatelook.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/views/foldercard.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/transferprogress.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/draganddropwidget.h"
#include "gui/widgets/dropandprogresswidget.h"
#include "gui/widgets/favoritelistviewitem.h"
#include "gui/widgets/inviteinput/flowlayout.h"
#include "gui/widgets/inviteinput/tagnamewidget.h"
#include "gui/widgets/syncfolderwidget.h"
#include "xserver.h"

namespace {

// Shows the window, lets it settle, takes it off the screen and saves it.
// Checks that what the screen holds is the window's size and not one flat
// colour (something was drawn).
QImage shoot(QWidget* window, const QString& name)
{
    window->setWindowTitle(name);
    window->show();
    // A window that is not exposed in time gives a null image, which SHOOT reports as "window not
    // exposed"; grabbing anyway would read whatever the screen holds at that place.
    if (!QTest::qWaitForWindowExposed(window))
        return QImage();
    // Exposed means the window is on the screen, not that its last paint is done. The 150 ms run
    // the event loop, so pending layouts, repaints and timers get their turn before the grab.
    QTest::qWait(150);
    QCoreApplication::processEvents();
    // Reads the pixels back from the screen by window id. QWidget::grab() would render the widget
    // afresh and so would not show what the X server really displays.
    const QImage shot = window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
    shot.save(shotPath(name));
    return shot;
}

// A macro and not a function, because QVERIFY2 and QCOMPARE leave the function they stand in when
// they fail: a failed check has to end the test slot itself. It therefore fits only in functions
// returning void, and statements after it run only when all three checks passed. The expected size
// is multiplied by the device pixel ratio, since the grab is in device pixels and size() is not.
// The do/while makes the whole a single statement.
#define SHOOT(window, name)                                                                                    \
    do {                                                                                                       \
        const QImage shot = shoot(window, name);                                                               \
        QVERIFY2(!shot.isNull(), "window not exposed");                                                        \
        QCOMPARE(shot.size(), (window)->size() * (window)->devicePixelRatioF());                               \
        QVERIFY2(colourCount(shot) > 8, "nothing drawn");                                                      \
    } while (0)

// QWidget::font() gives a read-only reference, so the font is copied, changed and set again. The
// parent owns the label.
QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    return l;
}

// Cards painted the way the grids paint them: several folders, some with
// the mouse over them.
class CardSheet : public QWidget
{
public:
    // One card to draw: the folder, which the sheet does not own, and the style state it is
    // painted with. The same folder may appear in several cards with different states.
    struct Card {
        SyncFolder* folder;
        QStyle::State state;
    };
    explicit CardSheet(const QList<Card>& cards)
        : m_cards(cards)
    {
        // Cells are 110 wide and high, a card of 100 and a gap of 10, with 10 more for the far
        // edge. Adding 4 before dividing by 5 rounds the rows up: 17 cards give (17 + 4) / 5 = 4
        // rows, so the sheet is 560 by 450. With fewer than five cards the sheet is as narrow as
        // its single row.
        setFixedSize(110 * qMin(5, cards.size()) + 10, 110 * ((cards.size() + 4) / 5) + 10);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        // One variable is handed to all the cards of a pass by address, and it starts at 0 again
        // on each repaint.
        int shape = 0;
        // Index 7, for example, falls in column 2 of row 1, so its card starts at x 230, y 120.
        // The 5 and the 110 here must stay the same as in the constructor, or cards are cut off at
        // the edge.
        for (int i = 0; i < m_cards.size(); ++i)
            FolderCard::paint(m_cards.at(i).folder, &p, this, QRect(10 + (i % 5) * 110, 10 + (i / 5) * 110, 100, 100),
                              m_cards.at(i).state, &shape);
    }

private:
    // The list is a copy but its pointers are not: the folders must live for as long as the sheet
    // can be painted.
    QList<Card> m_cards;
};

} // namespace

// QTest runs the private slots in the order they are declared. Each builds its window on the
// stack, fills it with fixed values and hands it to SHOOT under a name of its own; a name used
// twice would make two slots save to the same place. There is no init or cleanup slot, so a slot
// that changes shared state has to put it back itself.
class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void transferProgress();
    void spinners();
    void loadingOverlay();
    void headers();
    void fileTypePanel();
    void statusStrips();
    void runStatePictures();
    void dropAreas();
    void clickableForm();
    void nameChips();
    void followedShareRows();
    void folderCards();
    void folderCardWidget();
};

void TestScreenshots::transferProgress()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QVBoxLayout* l = new QVBoxLayout(&window);
    TransferProgress* quota = new TransferProgress(false, true);
    quota->setShowUsage(true);
    // The total comes first, then the part used: 6 GiB and 400 MiB of 10 GiB, about 64%. The LL
    // suffix is needed because 10 * 1024 * 1024 * 1024 does not fit a 32-bit int.
    quota->setProgress(10LL * 1024 * 1024 * 1024, 6LL * 1024 * 1024 * 1024 + 400 * 1024 * 1024);
    TransferProgress* full = new TransferProgress(false, true);
    full->setShowUsage(true);
    // 930 of 1000 is 93%, past the 80% its caption speaks of.
    full->setProgress(1000, 930);
    TransferProgress* share = new TransferProgress(true, true);
    share->setActiveItems(3);
    // The whole transfer stands at 21 of 50 MiB, which is 42%, and the current file below at 35%.
    // The two differ so that they can be told apart in the picture.
    share->setProgress(50 * 1024 * 1024, 21 * 1024 * 1024);
    share->setCurrentProgress(100, 35);
    // Going by the captions, the second constructor argument chooses between the large bar and the
    // small one.
    TransferProgress* small = new TransferProgress(false, false);
    small->setProgress(100, 62);
    small->setCurrentProgress(100, 30);
    TransferProgress* smallHigh = new TransferProgress(false, false);
    smallHigh->setShowUsage(true);
    smallHigh->setProgress(100, 91);
    // The bars were made without a parent. Adding them to the layout below makes them children of
    // the window, which deletes them when the slot ends. The order here is the order from top to
    // bottom.
    const QList<QPair<QString, QWidget*>> rows = {{QStringLiteral("Storage use (large bar, usage text)"), quota},
                                                   {QStringLiteral("Storage use above 80%"), full},
                                                   {QStringLiteral("Upload with three items and a current file"), share},
                                                   {QStringLiteral("Small bar with a current item"), small},
                                                   {QStringLiteral("Small bar in usage mode above 80% (red)"), smallHigh}};
    for (const auto& row : rows) {
        l->addWidget(caption(row.first, &window));
        l->addWidget(row.second);
    }
    window.resize(420, 260);
    SHOOT(&window, QStringLiteral("transferprogress"));
}

void TestScreenshots::spinners()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QHBoxLayout* l = new QHBoxLayout(&window);
    // Sizes with their colours; the four widths add up to 340, which leaves 80 of the window's 420
    // for margins and gaps.
    const QList<QPair<int, QColor>> spinners = {{140, QColor(Qt::blue)}, {120, QColor(40, 118, 204)},
                                                 {50, QColor(Qt::black)}, {30, QColor(Qt::black)}};
    for (const auto& s : spinners) {
        ProgressSpinner* spinner = new ProgressSpinner;
        spinner->setSize(s.first, s.first);
        spinner->setColor(s.second);
        // No spinner is started here, so this flag is what keeps an idle one visible for the
        // picture.
        spinner->setDisplayedWhenStopped(true);
        l->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    window.resize(420, 170);
    SHOOT(&window, QStringLiteral("spinners"));
}

void TestScreenshots::loadingOverlay()
{
    QWidget window;
    // Sized before the overlay is made, so the parent already has its final size when
    // showLoading() runs.
    window.resize(630, 482);
    QVBoxLayout* l = new QVBoxLayout(&window);
    for (int i = 0; i < 8; ++i)
        l->addWidget(new QLabel(QStringLiteral("Window content that the overlay dims, line %1").arg(i + 1)));
    // A child of the window but not part of its layout, so it can lie over the labels instead of
    // taking a row below them. It is created after the labels were added, which puts it on top of
    // them in the stacking order.
    LoadingWidget* overlay = new LoadingWidget(&window);
    // A child hidden explicitly does not come up with its parent. The overlay seen in the picture
    // is therefore the work of showLoading().
    overlay->hide();
    overlay->showLoading(QStringLiteral("UPGRADING APPLICATION"), QStringLiteral("Please do not turn off the application"),
                         QStringLiteral("(this may take several minutes)"));
    SHOOT(&window, QStringLiteral("loadingoverlay"));
    overlay->hideLoading();
}

void TestScreenshots::headers()
{
    QWidget window;
    QVBoxLayout* l = new QVBoxLayout(&window);
    l->setSpacing(8);
    // Static, so that it outlives the window and the header that is given its address.
    static User user;
    user.setUserName(QStringLiteral("ann"));
    AppHeader* main = new AppHeader(0, &user, QString(), false);
    main->showUserControls();
    main->setUserName(QStringLiteral("Ann Example"));
    // Total, then used: 64%. The text is set separately and is not worked out from these numbers,
    // so the two have to be kept in step by hand.
    main->setQuota(1000, 640);
    main->setQuotaFormat(QStringLiteral("6.4 GB of 10 GB"));
    // No user object is passed to this header or to the two after it; what they show comes from
    // the setters and the title text alone.
    AppHeader* nearlyFull = new AppHeader(0, nullptr, QString(), false);
    nearlyFull->showUserControls();
    nearlyFull->setUserName(QStringLiteral("Ann Example"));
    // 905 of 1000 is 90.5%, matching the 9.05 GB of 10 GB in the text.
    nearlyFull->setQuota(1000, 905);
    nearlyFull->setQuotaFormat(QStringLiteral("9.05 GB of 10 GB"));
    AppHeader* share = new AppHeader(4, nullptr, QStringLiteral("Share folder 'Holiday' as"));
    AppHeader* follow = new AppHeader(3, nullptr, QStringLiteral("You can sync your followed WebShares in the next step"));
    // The picture comes from the Qt resources built into the program. A path that cannot be loaded
    // gives a null pixmap and no error.
    follow->setIcon(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/pictures/avatar.png")));
    for (AppHeader* h : {main, nearlyFull, share, follow})
        l->addWidget(h);
    // The main window is at most 630 wide: its header about 620.
    window.resize(620, 4 * 56 + 5 * 8 + 16);
    SHOOT(&window, QStringLiteral("headers"));
}

void TestScreenshots::fileTypePanel()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QVBoxLayout* l = new QVBoxLayout(&window);
    FiletypeRatio* panel = new FiletypeRatio(300, 195);
    // The sizes are in bytes and add up to 6784 MiB, so Video takes about 46% and Other just under
    // 1%. The LL suffix matters for Pictures and Video, which are past the 2048 MiB where a 32-bit
    // int overflows.
    panel->setCategorySize(QStringLiteral("Documents"), 420LL * 1024 * 1024);
    panel->setCategorySize(QStringLiteral("Pictures"), 2300LL * 1024 * 1024);
    panel->setCategorySize(QStringLiteral("Music"), 900LL * 1024 * 1024);
    panel->setCategorySize(QStringLiteral("Video"), 3100LL * 1024 * 1024);
    panel->setCategorySize(QStringLiteral("Other"), 64LL * 1024 * 1024);
    l->addWidget(panel);
    // 20 more each way than the 300 by 195 given to the panel.
    window.resize(320, 215);
    SHOOT(&window, QStringLiteral("filetyperatio"));
}

void TestScreenshots::runStatePictures()
{
    // The tray icon of each run state in both sets, at tray size and large,
    // and the home page's picture beside them: each state told apart.
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QGridLayout* grid = new QGridLayout(&window);
    const QList<QPair<Utility::GlobalStates, QString>> states = {{Utility::StateIdle, QStringLiteral("Idle")},
                                                                 {Utility::StateSyncing, QStringLiteral("Syncing")},
                                                                 {Utility::StatePaused, QStringLiteral("Paused")},
                                                                 {Utility::StateOffline, QStringLiteral("Offline")}};
    int column = 0;
    // One column for each state: its caption in row 0, the tray icons in rows 1 to 4 and the home
    // picture in row 5.
    for (const auto& state : states) {
        grid->addWidget(caption(state.second, &window), 0, column, Qt::AlignHCenter);
        int row = 1;
        // Goes through 22 and 48 pixels in one set and then in the other, with row counting on
        // through both loops and so ending at 5.
        for (bool monochrome : {false, true}) {
            const QIcon icon(RunStateLook::trayIcon(state.first, monochrome));
            // Checked for each icon, because SHOOT would still find enough colours in the other
            // pictures if one were missing. A failure ends the slot before the window is shown.
            QVERIFY(!icon.isNull());
            for (int size : {22, 48}) {
                QLabel* picture = new QLabel(&window);
                picture->setPixmap(icon.pixmap(size, size));
                grid->addWidget(picture, row++, column, Qt::AlignHCenter);
            }
        }
        QLabel* home = new QLabel(&window);
        home->setPixmap(QPixmap(RunStateLook::homePicture(state.first)));
        // QPixmap does not report a failed load, so the label is asked whether it really holds a
        // picture.
        QVERIFY(!home->pixmap(Qt::ReturnByValue).isNull());
        grid->addWidget(home, row, column, Qt::AlignHCenter);
        ++column;
    }
    window.resize(360, 400);
    SHOOT(&window, QStringLiteral("runstatepictures"));
}

void TestScreenshots::statusStrips()
{
    QWidget window;
    // The rule matches by object name, so the gradient goes to the strips and not to the window or
    // to what is put inside them.
    window.setStyleSheet(QStringLiteral("QWidget#strip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #3b84d0, stop:1 #1f5ea8); }"));
    QVBoxLayout* l = new QVBoxLayout(&window);
    // Two copies of the pair of strips: one idle, one during a run.
    for (bool running : {false, true}) {
        QWidget* normal = new QWidget;
        QWidget* progress = new QWidget;
        for (QWidget* w : {normal, progress}) {
            w->setObjectName(QStringLiteral("strip"));
            w->setAttribute(Qt::WA_StyledBackground);
            // The layout belongs to the strip it is made for. Nothing is put in it here; the
            // strips are handed to the controller with their empty grids in place.
            new QGridLayout(w);
            w->setMinimumHeight(50);
            l->addWidget(w);
        }
        StatusBarController* status = new StatusBarController(normal, progress, &window);
        status->setActiveFolders(3);
        status->setInactiveFolders(2);
        if (running) {
            status->showProgress(true);
            status->setStatusText(QStringLiteral("Uploading Holiday/2013/beach.jpg"));
            status->setTimeText(QStringLiteral("About 2 Minutes left"));
            status->setSizeText(QStringLiteral("12.4 MB of 48 MB"));
            // 124 of 480 is the 12.4 MB of 48 MB from the size text, in tenths of a megabyte, or
            // about 26%. The part done comes first here, the other way round from
            // TransferProgress::setProgress().
            status->setTransferProgress(124, 480, 40, 100);
        }
    }
    window.resize(560, 130);
    SHOOT(&window, QStringLiteral("statusbar"));
}

void TestScreenshots::dropAreas()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QHBoxLayout* l = new QHBoxLayout(&window);
    DragAndDropWidget* area = new DragAndDropWidget;
    area->setObjectName(QStringLiteral("syncDropWidget"));
    // Selecting by object name keeps the dashed border on the area itself. A bare border rule
    // would be passed down and also draw a frame around the hint label. The two panels below do
    // the same.
    area->setStyleSheet(QStringLiteral("QWidget#syncDropWidget { border: 2px dashed #9ab; border-radius: 10px; }"));
    QVBoxLayout* al = new QVBoxLayout(area);
    QLabel* hint = new QLabel(QStringLiteral("Drop a folder here\nto sync it"));
    hint->setAlignment(Qt::AlignCenter);
    al->addWidget(hint);
    area->setMinimumSize(200, 150);

    DropAndProgressWidget* drop = new DropAndProgressWidget;
    drop->setObjectName(QStringLiteral("dropPanel"));
    drop->setStyleSheet(QStringLiteral("QWidget#dropPanel { border: 1px solid #bbb; border-radius: 10px; }"));
    drop->setDefaultDropTexts(QStringLiteral("Drop files to share"), QStringLiteral("They are uploaded to Dropped Files"));
    drop->setMinimumSize(260, 150);

    DropAndProgressWidget* busy = new DropAndProgressWidget;
    busy->setObjectName(QStringLiteral("busyPanel"));
    busy->setStyleSheet(QStringLiteral("QWidget#busyPanel { border: 1px solid #bbb; border-radius: 10px; }"));
    busy->setHeaderTexts(QStringLiteral("Uploading"), QStringLiteral("3 of 7"));
    busy->setItemTexts(QStringLiteral("beach.jpg"), QStringLiteral("Holiday/2013"), QStringLiteral("2.1 MB"));
    // The total first and then the part done, so 43%.
    busy->setProgress(100, 43);
    busy->setActiveItems(2);
    busy->setTimes(40, 130);
    busy->setMinimumSize(300, 150);
    // A braced list in a range for needs one element type, and these are pointers to two different
    // classes, hence the casts to QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(area), static_cast<QWidget*>(drop), static_cast<QWidget*>(busy)})
        l->addWidget(w);
    // The minimum widths of 200, 260 and 300 add up to 760, leaving 40 for margins and gaps.
    window.resize(800, 180);
    SHOOT(&window, QStringLiteral("dropareas"));
}

void TestScreenshots::clickableForm()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QVBoxLayout* l = new QVBoxLayout(&window);
    // The group boxes and the sign-up strip are made without a parent and become the window's when
    // they are added to the outer layout further down.
    ClickableGroupBox* link = new ClickableGroupBox;
    link->setTitle(QStringLiteral("Paste the link you were sent"));
    QHBoxLayout* ll = new QHBoxLayout(link);
    ClickableLineEdit* txtCopyLink = new ClickableLineEdit;
    txtCopyLink->setPlaceholderText(QStringLiteral("https://www.quorvel.example/ws/..."));
    ClickableLabel* help = new ClickableLabel;
    help->setPixmap(QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/help16x16.png")));
    help->setToolTip(QStringLiteral("The link is in the invitation mail"));
    ll->addWidget(txtCopyLink);
    ll->addWidget(help);
    ClickableGroupBox* manual = new ClickableGroupBox;
    manual->setTitle(QStringLiteral("Or name the share"));
    QFormLayout* ml = new QFormLayout(manual);
    ml->addRow(QStringLiteral("User name"), new ClickableLineEdit);
    ml->addRow(QStringLiteral("WebShare name"), new ClickableLineEdit);
    ClickableLineEdit* password = new ClickableLineEdit;
    password->setEchoMode(QLineEdit::Password);
    // With the password echo mode set, the text is drawn as mask characters, so the picture shows
    // how a filled field looks.
    password->setText(QStringLiteral("secret"));
    ml->addRow(QStringLiteral("Password"), password);
    ClickableWidgets* signUp = new ClickableWidgets;
    signUp->setObjectName(QStringLiteral("bottomLoginWidget"));
    // Selects by class name, so the frame and background stay off the label inside.
    signUp->setStyleSheet(QStringLiteral("ClickableWidgets {background: #eaf2fb; border: 1px solid #b8cde6; border-radius: 6px;}"));
    QHBoxLayout* sl = new QHBoxLayout(signUp);
    sl->addWidget(new QLabel(QStringLiteral("No account yet? Click here to sign up.")));
    l->addWidget(link);
    l->addWidget(manual);
    l->addWidget(signUp);
    window.resize(420, 280);
    SHOOT(&window, QStringLiteral("clickablewidgets"));
}

void TestScreenshots::nameChips()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QVBoxLayout* outer = new QVBoxLayout(&window);
    ClickableWidgets* box = new ClickableWidgets;
    box->setStyleSheet(QStringLiteral("ClickableWidgets {border:0px solid black;background:white;}"));
    FlowLayout* flow = new FlowLayout(-1, 3, 3);
    // Left, top, right and bottom, set explicitly so that they do not depend on the style.
    flow->setContentsMargins(4, 4, 4, 2);
    box->setLayout(flow);
    ClickableSpaceLineEdit* input = new ClickableSpaceLineEdit;
    input->setStyleSheet(QStringLiteral("border:0px solid black;font-size:11px;margin:0px;padding:0px;"));
    input->setPlaceholderText(QStringLiteral("Add e-mail addresses"));
    // Added before any chip, so it is the first item of the layout.
    flow->addWidget(input);
    // The flag picks the colours of the chip in the loop below: green for true, red for false. The
    // names differ in length so that the chips do not line up in even columns when they wrap.
    const QList<QPair<QString, bool>> people = {{QStringLiteral("Ann Example"), true},
                                                {QStringLiteral("bob@example.org"), false},
                                                {QStringLiteral("Carla"), true},
                                                {QStringLiteral("dieter.mustermann@example.net"), false},
                                                {QStringLiteral("Eve"), true}};
    for (const auto& person : people) {
        // The same text is given for both constructor arguments.
        TagNameWidget* chip = new TagNameWidget(person.first, person.first);
        chip->createTag();
        // Has the style sheet's background and border painted even if the class draws neither
        // itself.
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(person.second
                                ? QStringLiteral("TagNameWidget {background:#dff3d8; border:1px solid #7cc46a; border-radius:4px;}")
                                : QStringLiteral("TagNameWidget {background:#fbdede; border:1px solid #e08a8a; border-radius:4px;}"));
        flow->addWidget(chip);
    }
    box->setFixedWidth(330);
    // The height of a flow layout depends on how its items wrap, so it is asked for after the last
    // chip was added and for the same 330 that the box is fixed to. Asked earlier, it would leave
    // out the rows still to come.
    box->setMinimumHeight(flow->heightForWidth(330));
    outer->addWidget(box);
    // Takes up the height left over, so the box stays at the top and is not stretched.
    outer->addStretch();
    window.resize(350, 120);
    SHOOT(&window, QStringLiteral("namechips"));
}

void TestScreenshots::followedShareRows()
{
    QWidget window;
    QVBoxLayout* l = new QVBoxLayout(&window);
    QListView* view = new QListView;
    // Owned by the view, since setModel() does not take ownership. The model in turn owns the rows
    // appended to it.
    QStandardItemModel* model = new QStandardItemModel(view);
    // The rows are given the addresses of these folders, and being static they outlive the view
    // and its model. The first argument differs for each, so the list shows three kinds of
    // followed share.
    static CloudFavoriteFolder read(0, QStringLiteral("Holiday photos"), QStringLiteral("f1"));
    static CloudFavoriteFolder plus(1, QStringLiteral("Team inbox"), QStringLiteral("f2"));
    static CloudFavoriteFolder coll(2, QStringLiteral("A project with a rather long name that does not fit the row"),
                                    QStringLiteral("f3"));
    read.setSharingUserName(QStringLiteral("bob"));
    plus.setSharingUserName(QStringLiteral("carla"));
    coll.setSharingUserName(QStringLiteral("dieter"));
    model->appendRow(new FavoriteListViewItem(&read, false));
    model->appendRow(new FavoriteListViewItem(&plus, true));
    model->appendRow(new FavoriteListViewItem(&coll, false));
    view->setModel(model);
    // The view does not take ownership of a delegate either, so the view is passed as its parent.
    view->setItemDelegate(new ListViewFavoriteDelegate(view));
    l->addWidget(view);
    window.resize(380, 200);
    SHOOT(&window, QStringLiteral("followedshares"));
}

void TestScreenshots::folderCards()
{
    // The profile is a single object shared by the whole program, so it is emptied first to make
    // the cards independent of what ran before.
    CloudProfile::instance()->clear();
    QString sysname;
    CloudProfile::instance()->updateDriveFromXML(
        "<a><drive><sysname>vmos</sysname><currentSize>20</currentSize><quotaLimit>10</quotaLimit></drive></a>",
        sysname);
    QList<SyncFolder*> folders;
    auto folder = [&folders](const QString& cloud, int method) {
        SyncFolder* f = new SyncFolder(QStringLiteral("/home/ann/") + cloud.section(QLatin1Char('/'), -1), cloud);
        f->setInactivated(false);
        f->setFolderSyncMode(method);
        folders << f;
        return f;
    };
    SyncFolder* home = folder(QStringLiteral("vmos://Documents/Quorvel"), 1);
    home->setFolderType(1);
    SyncFolder* live = folder(QStringLiteral("vmos://Documents/Work"), 1);
    SyncFolder* scheduled = folder(QStringLiteral("vmos://Documents/Archive"), 0);
    scheduled->setFolderMode(SyncFolder::UploadMode);
    SyncFolder* inactive = folder(QStringLiteral("vmos://Documents/Old stuff"), 1);
    inactive->setInactivated(true);
    SyncFolder* busy = folder(QStringLiteral("vmos://Documents/Pictures/Android Camera"), 1);
    busy->setStatus(3);
    // Ten requests counted up and four counted down leave six open. With 250 of 1000 bytes
    // remaining, the transfer is 75% through by size.
    for (int i = 0; i < 10; ++i)
        busy->incrementRequestCounters();
    for (int i = 0; i < 4; ++i)
        busy->decrementRequestCounters(false);
    busy->addRequestBytes(1000);
    busy->setRemainingBytes(250);
    // The animation is moved on by hand, two steps here and one for the queued folder, so the
    // picture shows the same frame on every run.
    busy->advanceBusyAnimation();
    busy->advanceBusyAnimation();
    SyncFolder* queued = folder(QStringLiteral("vmos://Documents/Music"), 1);
    queued->setHotsyncPending(0);
    queued->setStatus(1);
    queued->advanceBusyAnimation();
    SyncFolder* suggested = folder(QStringLiteral("vmos://Documents/Movies"), 1);
    suggested->setSuggested(true);
    SyncFolder* followed = folder(QStringLiteral("Favorites://Team inbox"), 1);
    followed->setFolderType(2);
    followed->setFavoriteType(SyncFolder::CreateFavorite);
    followed->setSharingUsername(QStringLiteral("carla"));
    SyncFolder* offered = folder(QStringLiteral("Favorites://Holiday photos"), 1);
    offered->setFolderType(3);
    offered->setFavoriteType(SyncFolder::UpdateFavorite);
    offered->setInactivated(true);
    SyncFolder* full = folder(QStringLiteral("vmos://Documents/Big"), 0);
    full->setSyncState(9);
    SyncFolder* locked = folder(QStringLiteral("vmos://Documents/A very long folder name indeed"), 1);
    locked->setSyncNotCompleted(true);
    SyncFolder* removing = folder(QStringLiteral("vmos://Documents/Leaving"), 1);
    removing->setStatus(5);

    // Each of the twelve folders is shown once in its plain state, then four again with the mouse
    // over them and one selected. That makes 17 cards: three full rows and two cards in the
    // fourth.
    CardSheet sheet({{home, QStyle::State()}, {live, QStyle::State()}, {scheduled, QStyle::State()},
                     {inactive, QStyle::State()}, {busy, QStyle::State()}, {queued, QStyle::State()},
                     {suggested, QStyle::State()}, {followed, QStyle::State()}, {offered, QStyle::State()},
                     {full, QStyle::State()}, {locked, QStyle::State()}, {removing, QStyle::State()},
                     {live, QStyle::State_MouseOver}, {inactive, QStyle::State_MouseOver},
                     {suggested, QStyle::State_MouseOver}, {offered, QStyle::State_MouseOver},
                     {scheduled, QStyle::State_Selected}});
    SHOOT(&sheet, QStringLiteral("foldercards"));
    // Comes after the picture is taken, because the sheet paints straight from these objects.
    qDeleteAll(folders);
    CloudProfile::instance()->clear();
}

void TestScreenshots::folderCardWidget()
{
    // Declared before the window so that it is destroyed after it: the card inside the window is
    // given this object's address.
    SyncFolder folder(QStringLiteral("/home/ann/Work"), QStringLiteral("vmos://Documents/Work"));
    folder.setInactivated(false);
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #ffffff;"));
    QHBoxLayout* l = new QHBoxLayout(&window);
    SyncFolderWidget* card = new SyncFolderWidget;
    card->setObjectName(QStringLiteral("folderWidget"));
    card->setSyncFolder(&folder);
    l->addWidget(card);
    // Puts the readable form of the cloud path beside the card.
    l->addWidget(new QLabel(Utility::cloudPlaceText(QStringLiteral("vmos://Documents/Work"))));
    window.resize(320, 120);
    SHOOT(&window, QStringLiteral("syncfolderwidget"));
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is destroyed last and the X server is still there
    // while QApplication shuts down.
    TestXServer server;
    QString error;
    // Has to succeed before QApplication is created, since the xcb platform connects to the X
    // server at that point. A failure ends the program with status 1, so the run counts as failed
    // and not as skipped.
    if (!server.start(&error)) {
        fprintf(stderr, "tst_screenshots: no X server: %s\n", qPrintable(error));
        return 1;
    }
    // These tests look at real screen output: the xcb platform, not the
    // offscreen one the other tests use.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestScreenshots test;
    // The return value is the number of failed tests, so the exit status is 0 only when none
    // failed. Passing the arguments on lets single slots be run by name from the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshots.moc"
