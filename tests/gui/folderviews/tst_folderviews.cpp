// Folder tiles and menus: the delegates' clicks by card part and folder
// state, their painting into a grid, and the context menus' entries and
// enabled states, built without running them.

#include "../../engine/foldermodels/viewtesting.h"

#include "gui/views/contextmenu.h"
#include "gui/views/folderdelegate.h"
#include "gui/widgets/clickablewidgets.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QAction>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

using namespace ViewTesting;

namespace {

// Points of a 100 x 100 card at the origin.
const QPoint kLeftButton(15, 16);
const QPoint kCentreButton(50, 16);
const QPoint kRightButton(83, 16);
// The buttons are centred at y = 16, so y = 60 lies well under the bar on the same card.
const QPoint kBelowTopBar(50, 60);

// Turns the part column of the data rows into a point. Every name but left, centre and right gives
// the point below the bar, so a misspelt part ends up there too.
QPoint pointOf(const QString& part)
{
    if (part == QLatin1String("left"))
        return kLeftButton;
    if (part == QLatin1String("centre"))
        return kCentreButton;
    if (part == QLatin1String("right"))
        return kRightButton;
    return kBelowTopBar;
}

// Hands a mouse event straight to the delegate without a view and returns whether it was consumed.
// The type can be changed to show that presses and moves are left alone.
bool release(FolderDelegate* delegate, QAbstractItemModel* model, const QModelIndex& index,
             QPoint at, QEvent::Type type = QEvent::MouseButtonRelease)
{
    QStyleOptionViewItem option;
    // The card sits at the origin whichever index is passed, so the same points fit every cell,
    // such as the empty one in column 3.
    option.rect = QRect(QPoint(0, 0), SyncFolder::cardSize());
    QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    return delegate->editorEvent(&event, model, option, index);
}

// Signals of a delegate as "name:folder-name" lines.
struct Heard : QObject {
    // Collects the signals in the order they come. The struct needs no Q_OBJECT since it declares
    // no signals or slots of its own. As the context object of the connections, it ends them when
    // it is destroyed.
    QStringList lines;
    void listen(FolderDelegate* delegate)
    {
        // Builds one slot for each signal name. The name is kept as a bare pointer, which is fine
        // for the string literals passed below.
        auto note = [this](const char* name) {
            return [this, name](SyncFolder* folder) {
                // A null folder is written as "null" and not skipped, since followDelegateClicks
                // expects exactly that in one row. The + binds tighter than <<, so a single line
                // is added.
                lines << QLatin1String(name) + QLatin1Char(':')
                             + (folder ? folder->name() : QStringLiteral("null"));
            };
        };
        connect(delegate, &FolderDelegate::folderShare, this, note("share"));
        connect(delegate, &FolderDelegate::folderSync, this, note("sync"));
        connect(delegate, &FolderDelegate::folderInactivate, this, note("inactivate"));
        connect(delegate, &FolderDelegate::folderSettings, this, note("settings"));
        connect(delegate, &FolderDelegate::folderActivate, this, note("activate"));
        connect(delegate, &FolderDelegate::folderSyncFavorite, this, note("syncFavorite"));
    }
};

// A grid of 100 x 100 cards without headers, six across, as the window has it.
void makeGrid(QTableView* view, QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    view->setModel(model);
    // The view takes ownership of neither model nor delegate. Both must outlive it, which the
    // tests ensure by declaring them first.
    view->setItemDelegate(delegate);
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->verticalHeader()->setDefaultSectionSize(100);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    // Six columns of 100 and one row of 100, with 20 pixels to spare each way, so no card of the
    // first row is cut off.
    view->resize(620, 120);
}

// The entries of a menu, top to bottom: "-" a separator, "!" before a
// disabled entry.
QString layout(QMenu* menu)
{
    // Texts keep their & mnemonic marks, so the expected strings must contain them. A disabled
    // skip entry reads "!&Cannot Skip Sync on Folder", for instance.
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else
            entries << (action->isEnabled() ? QString() : QStringLiteral("!")) + action->text();
    }
    return entries.join(QLatin1Char('|'));
}

} // namespace

// The delegate tests put folders into the shared user, build a model over it or over a list of
// shares, send mouse events to the delegate and compare what Heard wrote down. The grid tests have
// a real table view paint the cards or show their tip. The menu tests work on folders of their
// own: they build a menu, compare its layout and call its slots directly, so no menu has to be
// opened.
class TestFolderViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void syncDelegateClicks_data();
    void syncDelegateClicks();
    void followDelegateClicks_data();
    void followDelegateClicks();
    void onlyReleasesAreConsumed();
    void gridPaintsCards();
    void cardTipStaysWhileTheMouseRests();
    void ownFolderMenu_data();
    void ownFolderMenu();
    void ownFolderMenuChoices();
    void followMenu();

private:
    // Shared by the tests but emptied by cleanup after each one, so every test and data row starts
    // without folders.
    User user;
};

void TestFolderViews::initTestCase()
{
    // Lets QSignalSpy store SyncFolder pointers as variants, from which the menu tests read them
    // back with value<SyncFolder*>().
    qRegisterMetaType<SyncFolder*>();
    QVERIFY(openDatabase());
}

void TestFolderViews::cleanup()
{
    // Runs after every data row, also when a check failed and left the test early, so one row's
    // folders cannot show up in the next.
    freeFolders(&user);
}

void TestFolderViews::syncDelegateClicks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("state"); // idle, inactive, suggested, busy, removing
    QTest::addColumn<int>("syncMode");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("heard");

    // An empty heard column means that the click is consumed without a signal. By the row names,
    // type 1 is the default folder and type 2 a followed share.
    QTest::newRow("share button") << 0 << "idle" << 0 << "centre" << "share:Docs";
    QTest::newRow("share button of the default folder") << 1 << "idle" << 0 << "centre" << "share:Docs";
    QTest::newRow("centre of a followed share") << 2 << "idle" << 0 << "centre" << "";
    // The left button changes its meaning with the folder: it syncs an idle scheduled one (mode
    // 0), inactivates a live one (mode 1) or a busy one, and activates an inactive one.
    QTest::newRow("sync a scheduled folder") << 0 << "idle" << 0 << "left" << "sync:Docs";
    QTest::newRow("inactivate a live folder") << 0 << "idle" << 1 << "left" << "inactivate:Docs";
    QTest::newRow("inactivate a busy folder") << 0 << "busy" << 0 << "left" << "inactivate:Docs";
    QTest::newRow("activate an inactive folder") << 0 << "inactive" << 0 << "left" << "activate:Docs";
    // The right point would open the settings on an ordinary card. Here it activates, which shows
    // that a suggested card acts as one large button.
    QTest::newRow("anywhere on a suggested folder") << 0 << "suggested" << 0 << "right" << "activate:Docs";
    QTest::newRow("settings") << 0 << "idle" << 0 << "right" << "settings:Docs";
    QTest::newRow("no settings while busy") << 0 << "busy" << 0 << "right" << "";
    QTest::newRow("nothing while removing") << 0 << "removing" << 0 << "left" << "";
    QTest::newRow("below the top bar") << 0 << "idle" << 0 << "below" << "";
}

void TestFolderViews::syncDelegateClicks()
{
    QFETCH(int, type);
    QFETCH(QString, state);
    QFETCH(int, syncMode);
    QFETCH(QString, part);
    QFETCH(QString, heard);

    // The last argument makes the folder start inactivated; the other states are set one by one
    // below. Once added to the user, the folder is freed by cleanup.
    SyncFolder* docs = folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"), type,
                              state == QLatin1String("inactive"));
    docs->setFolderSyncMode(syncMode);
    if (state == QLatin1String("suggested"))
        docs->setSuggested(true);
    // Status 2 stands for a running sync and 5 for a removal. The remaining states keep the status
    // the folder came with.
    if (state == QLatin1String("busy"))
        docs->setStatus(2);
    if (state == QLatin1String("removing"))
        docs->setStatus(5);
    user.addFolder(docs);
    FolderModelSync model(&user);
    // Both counts are refreshed after the folder was added and before an index is asked for, so
    // that cell (0, 0) refers to it.
    model.updateRowCount();
    model.updateColumnCount();
    FolderDelegateSync delegate(&user);
    Heard listener;
    listener.listen(&delegate);

    // The release must be consumed even in rows where nothing is heard, so the return value is
    // checked apart from the signals.
    QVERIFY(release(&delegate, &model, model.index(0, 0), pointOf(part)));
    QCOMPARE(listener.lines.join(QLatin1Char(',')), heard);
    // An empty cell consumes the release and says nothing.
    QVERIFY(release(&delegate, &model, model.index(0, 3), kLeftButton));
    QCOMPARE(listener.lines.join(QLatin1Char(',')), heard);
}

void TestFolderViews::followDelegateClicks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("synced"); // the user syncs the share in a folder of his own
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("heard");

    // On an offered share (type 3) the left and right buttons both ask to sync it, whether or not
    // the user already has a folder for it.
    QTest::newRow("offered share, left") << 3 << false << "left" << "syncFavorite:Offered";
    QTest::newRow("offered share, right") << 3 << true << "right" << "syncFavorite:Offered";
    QTest::newRow("offered share, below the bar") << 3 << false << "below" << "";
    QTest::newRow("followed share's settings go to the own folder")
        << 2 << true << "right" << "settings:Offered";
    // The signal is still sent when no own folder is found, so its receivers have to cope with a
    // null pointer.
    QTest::newRow("without an own folder the target is null") << 2 << false << "left" << "inactivate:null";
}

void TestFolderViews::followDelegateClicks()
{
    QFETCH(int, type);
    QFETCH(bool, synced);
    QFETCH(QString, part);
    QFETCH(QString, heard);

    FolderModelFollow model;
    SyncFolder* tile = folder(QString(), QStringLiteral("Favorites://Offered"), type);
    // The favourite id ties the tile to the user's own folder below, which carries the same one.
    tile->setFavoriteId(QStringLiteral("fav-1"));
    tile->setFolderSyncMode(1);
    model.addFolder(tile);
    if (synced) {
        // Tile and own folder are both called Offered, so the name heard cannot tell them apart.
        // It is the row without an own folder, where null is heard, that shows the tile itself is
        // not sent.
        SyncFolder* own = folder(QStringLiteral("/home/u/Offered"), QStringLiteral("Favorites://Offered"), 2);
        own->setFavoriteId(QStringLiteral("fav-1"));
        user.addFolder(own);
    }
    FolderDelegateFollow delegate(&user, &model);
    Heard listener;
    listener.listen(&delegate);
    QVERIFY(release(&delegate, &model, model.index(0, 0), pointOf(part)));
    QCOMPARE(listener.lines.join(QLatin1Char(',')), heard);
    model.clearFolders();
    // Carries out pending deleteLater() calls now, for every object since the receiver is null, as
    // no event loop runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFolderViews::onlyReleasesAreConsumed()
{
    user.addFolder(folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs")));
    FolderModelSync model(&user);
    model.updateRowCount();
    model.updateColumnCount();
    FolderDelegateSync delegate(&user);
    Heard listener;
    listener.listen(&delegate);
    const QModelIndex cell = model.index(0, 0);
    // A release at this point asks for the settings of an idle folder, so the silence here is due
    // to the event type and not to the place.
    QVERIFY(!release(&delegate, &model, cell, kRightButton, QEvent::MouseButtonPress));
    QVERIFY(!release(&delegate, &model, cell, kRightButton, QEvent::MouseButtonDblClick));
    QVERIFY(!release(&delegate, &model, cell, kRightButton, QEvent::MouseMove));
    QVERIFY(listener.lines.isEmpty());
    // A release outside any cell is consumed as well, the same as one on an empty cell.
    QVERIFY(release(&delegate, &model, QModelIndex(), kRightButton));
    // The size does not depend on the index: an invalid one gets the full card size too.
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(100, 100));
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), cell), QSize(100, 100));
}

void TestFolderViews::gridPaintsCards()
{
    fill(&user, 2);
    FolderModelSync model(&user);
    model.updateRowCount();
    model.updateColumnCount();
    FolderDelegateSync delegate(&user);
    QTableView view;
    makeGrid(&view, &model, &delegate);
    // grab() renders the view into a pixmap without the window having to be shown.
    const QImage image = view.grab().toImage();
    // The filled cells show a card; an empty one stays the view's background.
    auto colours = [&image](const QRect& area) {
        // Counts the different colours among samples taken every third pixel. A 90 x 90 area gives
        // 30 x 30 = 900 samples, enough to hit the card's drawing without reading every pixel.
        QSet<QRgb> seen;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    // Each area is inset by 5 pixels to keep clear of the grid lines. With 100-pixel columns, x =
    // 5 and x = 105 fall into the two filled cells and x = 305 into column 3, which is empty with
    // two folders.
    QVERIFY(colours(QRect(5, 5, 90, 90)) > 3);
    QVERIFY(colours(QRect(105, 5, 90, 90)) > 3);
    QCOMPARE(colours(QRect(305, 5, 90, 90)), 1);
}

void TestFolderViews::cardTipStaysWhileTheMouseRests()
{
    // The window's grid: the card under the resting mouse tells where its
    // folder lies, and keeps telling it after the view's own tip time came.
    fill(&user, 2);
    FolderModelSync model(&user);
    model.updateRowCount();
    model.updateColumnCount();
    FolderDelegateSync delegate(&user);
    ClickableTableView view;
    makeGrid(&view, &model, &delegate);
    view.show();
    // The window has to be on screen before the mouse is moved, or no tip would be shown for it.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint body(50, 60);
    // The real cursor and a synthetic move both go to the same point of the first card, so that
    // the position Qt reports and the event agree.
    QCursor::setPos(view.viewport()->mapToGlobal(body));
    QTest::mouseMove(view.viewport(), body);
    // Tips appear after a delay, so this polls instead of checking once.
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("Local path:")));
    // Long enough to outlast the view's own tip time, with no mouse movement meanwhile that could
    // bring up a new tip.
    QTest::qWait(2500);
    QVERIFY(QToolTip::isVisible());
    // The tip belongs to the whole application, so it is taken down here and not left standing for
    // the next test.
    QToolTip::hideText();
}

void TestFolderViews::ownFolderMenu_data()
{
    // The entries column uses the notation of layout(): "-" for a separator and "!" before a
    // disabled entry.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("syncMode");
    QTest::addColumn<QString>("entries");

    QTest::newRow("idle")
        << 0 << "idle" << 0
        << "Share Folder|Open Folder|Open In Browser|-|&Sync Folder Now|-|Settings|&Inactivate|Remove";
    QTest::newRow("inactive")
        << 0 << "inactive" << 0 << "Share Folder|Open Folder|Open In Browser|-|&Activate|Remove";
    // A suggested folder offers Activate even though its inactivated flag is off, and it keeps
    // Settings, which an inactive folder lacks. Neither gets a sync entry.
    QTest::newRow("suggested, active")
        << 0 << "suggested" << 0 << "Share Folder|Open Folder|Open In Browser|-|Settings|&Activate|Remove";
    // While busy, the sync entry turns into a skip entry. It can be picked for a scheduled folder
    // (mode 0) and is disabled for a live one (mode 1).
    QTest::newRow("busy live folder")
        << 0 << "busy" << 1
        << "Share Folder|Open Folder|Open In Browser|-|!&Cannot Skip Sync on Folder|-|Settings|&Inactivate|Remove";
    QTest::newRow("busy scheduled folder")
        << 0 << "busy" << 0
        << "Share Folder|Open Folder|Open In Browser|-|&Skip Sync on Folder|-|Settings|&Inactivate|Remove";
    // During removal the same disabled text stands in two places: where the sync entry was, and in
    // place of both Inactivate and Remove. Aborting follows the same pattern with its own text.
    QTest::newRow("removing")
        << 0 << "removing" << 0
        << "Share Folder|Open Folder|Open In Browser|-|!&Removing folder...|-|Settings|!&Removing folder...";
    QTest::newRow("aborting")
        << 0 << "aborting" << 0
        << "Share Folder|Open Folder|Open In Browser|-|!&Folder is Aborting...|-|Settings|!&Folder is Aborting...";
    QTest::newRow("followed share")
        << 2 << "idle" << 1 << "Open Folder|Open In Browser|-|&Sync Folder Now|-|Settings|&Inactivate|Remove";
    // The default folder offers Remove as every other folder does, busy or
    // not: its removal dialog tells why it stays.
    QTest::newRow("default folder")
        << 1 << "idle" << 0
        << "Share Folder|Open Folder|Open In Browser|-|&Sync Folder Now|-|Settings|&Inactivate|Remove";
    QTest::newRow("busy default folder")
        << 1 << "busy" << 1
        << "Share Folder|Open Folder|Open In Browser|-|!&Cannot Skip Sync on Folder|-|Settings|&Inactivate|Remove";
    QTest::newRow("inactive default folder")
        << 1 << "inactive" << 0 << "Share Folder|Open Folder|Open In Browser|-|&Activate|Remove";
}

void TestFolderViews::ownFolderMenu()
{
    QFETCH(int, type);
    QFETCH(QString, state);
    QFETCH(int, syncMode);
    QFETCH(QString, entries);

    SyncFolder docs(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    docs.setFolderType(type);
    docs.setFolderSyncMode(syncMode);
    docs.setInactivated(state == QLatin1String("inactive"));
    // The inactivated flag is written after setSuggested, so it is certainly off when the menu is
    // built.
    if (state == QLatin1String("suggested")) {
        docs.setSuggested(true);
        docs.setInactivated(false);
    }
    const QMap<QString, int> statuses{{QStringLiteral("busy"), 3}, {QStringLiteral("removing"), 5},
                                      {QStringLiteral("aborting"), 6}};
    // States missing from the map, namely idle, inactive and suggested, get status 0. Busy is 3
    // here and 2 in syncDelegateClicks; both count as a running sync.
    docs.setStatus(statuses.value(state, 0));

    ContextMenu menu;
    QVERIFY(menu.buildForFolder(&docs));
    QCOMPARE(layout(&menu), entries);
    QCOMPARE(menu.styleSheet(), ContextMenu::styleSheetText());
    // Built again, the menu shows the same entries once.
    QVERIFY(menu.buildForFolder(&docs));
    QCOMPARE(layout(&menu), entries);
}

void TestFolderViews::ownFolderMenuChoices()
{
    SyncFolder docs(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    docs.setInactivated(false);
    docs.setFolderSyncMode(0);
    ContextMenu menu;
    // The slots are called directly and the spies record what they send, so no menu is popped up
    // and no folder is really synced.
    QSignalSpy stop(&menu, &ContextMenu::stopFolder);
    QSignalSpy sync(&menu, &ContextMenu::syncFolder);
    QSignalSpy activate(&menu, &ContextMenu::activateFolder);
    QSignalSpy inactivate(&menu, &ContextMenu::inactivateFolder);

    // Nothing remembered yet: the slots say nothing.
    menu.onContextSync();
    QCOMPARE(sync.count() + stop.count(), 0);

    QVERIFY(menu.buildForFolder(&docs));
    menu.onContextSync();
    QCOMPARE(sync.count(), 1);
    // The menu is not built again after this change. The same slot now sends stopFolder, so it
    // looks at the folder's state when called and not when the entries were made.
    docs.setStatus(2);
    menu.onContextSync();
    QCOMPARE(stop.count(), 1);
    QCOMPARE(stop.at(0).at(0).value<SyncFolder*>(), &docs);
    menu.onContextInactivateFolder();
    QCOMPARE(inactivate.count(), 1);
    // Again without a rebuild: one slot serves both directions and sends activateFolder once the
    // flag is set.
    docs.setInactivated(true);
    menu.onContextInactivateFolder();
    QCOMPARE(activate.count(), 1);

    // Without a cloud path there is nothing to build a menu for, so the call returns false and
    // leaves the menu empty.
    SyncFolder noCloud(QStringLiteral("/home/u/X"), QString());
    ContextMenu other;
    QVERIFY(!other.buildForFolder(&noCloud));
    QVERIFY(other.actions().isEmpty());
    // Nothing is compared afterwards; the call with null simply has to return.
    other.showForFolder(nullptr);
}

void TestFolderViews::followMenu()
{
    // An offered share has no local path yet, so opening it is disabled and Sync is enabled. For
    // the followed share below it is the other way round.
    SyncFolder offered(QString(), QStringLiteral("Favorites://Offered"));
    offered.setFolderType(3);
    ContextMenuFollow menu;
    QVERIFY(menu.buildForFolder(&offered));
    QCOMPARE(layout(&menu), QStringLiteral("!Open Folder|Open In Browser|-|Sync|Unfollow"));
    SyncFolder followed(QStringLiteral("/home/u/Offered"), QStringLiteral("Favorites://Offered"));
    followed.setFolderType(2);
    // Building for another folder replaces both the entries and the remembered folder, which is
    // why the signal below carries followed and not offered.
    QVERIFY(menu.buildForFolder(&followed));
    QCOMPARE(layout(&menu), QStringLiteral("Open Folder|Open In Browser|-|!Sync|Unfollow"));
    QSignalSpy unfollow(&menu, &ContextMenuFollow::unfollowWebshare);
    menu.onContextUnfollowWebshare();
    QCOMPARE(unfollow.count(), 1);
    QCOMPARE(unfollow.at(0).at(0).value<SyncFolder*>(), &followed);

    // The list of shares came again while the menu was open and its tile's
    // folder went with the old list: the entry picked then names nothing.
    auto* dropped = new SyncFolder(QString(), QStringLiteral("Favorites://Dropped"));
    dropped->setFolderType(3);
    QVERIFY(menu.buildForFolder(dropped));
    // The folders of this part live on the heap so that they can be deleted between building the
    // menu and picking an entry.
    delete dropped;
    menu.onContextUnfollowWebshare();
    menu.onContextSync();
    // Still the one signal from the followed share above: the slot sent nothing for the deleted
    // folder.
    QCOMPARE(unfollow.count(), 1);
    ContextMenu own;
    QSignalSpy removal(&own, &ContextMenu::removeFolder);
    auto* removed = new SyncFolder(QStringLiteral("/home/u/Gone"), QStringLiteral("vmos://Sync/Gone"));
    QVERIFY(own.buildForFolder(removed));
    delete removed;
    // The menu of own folders must likewise notice that its folder is gone, for the removal as
    // well as for the sync slot.
    own.onContextRemoveFolder();
    own.onContextSync();
    QCOMPARE(removal.count(), 0);
}

// The Q_OBJECT class is declared in this source, so the .moc include has to follow it for the
// generated code to be compiled in.
QTEST_MAIN(TestFolderViews)
#include "tst_folderviews.moc"
