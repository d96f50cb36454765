// The folder grids of the synced and following tabs and the folder menus
// shown on a real X server (Xvfb, the xcb platform) and saved as they
// appear on the screen, under screenshots/ in the build folder.

#include "../screenshots/xserver.h"

#include "gui/views/contextmenu.h"
#include "gui/views/folderdelegate.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include "../../support/screenshotfiles.h"

namespace {

// Returns a null image if the window is never exposed, so callers check isNull() first. The shot
// is saved before the callers' checks on its colours, so a picture that fails them can still be
// looked at.
QImage grabShown(QWidget* window, const QString& name)
{
    if (!QTest::qWaitForWindowExposed(window))
        return QImage();
    // Exposure only means that the window system shows the window. The wait keeps the event loop
    // running, so painting can reach the X server before the pixels are read.
    QTest::qWait(150);
    QCoreApplication::processEvents();
    const QImage shot = window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
    shot.save(shotPath(name));
    return shot;
}

// A grid as the tabs set it up: 100-pixel cells, no headers, no grid lines.
void styleGrid(QTableView* view)
{
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->verticalHeader()->setDefaultSectionSize(100);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

SyncFolder* own(const QString& name, int type, int method)
{
    auto* folder = new SyncFolder(QStringLiteral("/home/ann/") + name,
                                  (type == 2 ? QStringLiteral("Favorites://") : QStringLiteral("vmos://Sync/")) + name);
    folder->setFolderType(type);
    folder->setFolderSyncMode(method);
    folder->setInactivated(false);
    return folder;
}

} // namespace

class TestViewScreens : public QObject
{
    Q_OBJECT

private slots:
    void syncedGrid();
    void followingGrid();
    void menus_data();
    void menus();
    void followMenu();
    void cleanup();

private:
    // One object serves the whole run, so folders added by one test would show up in the next if
    // cleanup() did not take them out.
    User user;
};

// Qt Test calls this after each test function and each data row, also after a failed one. The
// pointers are copied first because the loop empties the user's list, and deletion comes last so
// that the user never holds a deleted folder.
void TestViewScreens::cleanup()
{
    const QList<SyncFolder*> folders = user.folders();
    while (user.folderCount() > 0)
        user.removeFolderAt(0);
    qDeleteAll(folders);
}

// The seven folders differ in type, sync mode or state, so that one picture shows the variants
// side by side.
void TestViewScreens::syncedGrid()
{
    SyncFolder* home = own(QStringLiteral("Quorvel"), 1, 1);
    SyncFolder* work = own(QStringLiteral("Work"), 0, 1);
    SyncFolder* archive = own(QStringLiteral("Archive"), 0, 0);
    SyncFolder* busy = own(QStringLiteral("Photos"), 0, 0);
    busy->setStatus(3);
    SyncFolder* sleeping = own(QStringLiteral("Old stuff"), 0, 0);
    sleeping->setInactivated(true);
    SyncFolder* proposed = own(QStringLiteral("Music"), 0, 1);
    proposed->setSuggested(true);
    SyncFolder* shared = own(QStringLiteral("Trip"), 2, 1);
    shared->setSharingUsername(QStringLiteral("olga"));
    for (SyncFolder* folder : {home, work, archive, busy, sleeping, proposed, shared})
        user.addFolder(folder);

    FolderModelSync model(&user);
    model.updateRowCount();
    model.updateColumnCount();
    FolderDelegateSync delegate(&user);
    // Declared after the model and the delegate, neither of which it owns, so it is destroyed
    // before them. All three are gone when cleanup() deletes the folders.
    QTableView view;
    styleGrid(&view);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    // Room for six 100-pixel columns and two rows, with 4 pixels to spare each way.
    view.resize(604, 204);
    view.setWindowTitle(QStringLiteral("Synced folders"));
    view.show();
    const QImage shot = grabShown(&view, QStringLiteral("views_synced_grid"));
    QVERIFY(!shot.isNull());
    // An image that is not null may still be blank, so it must also hold more than 20 colours.
    QVERIFY(colourCount(shot) > 20);
}

void TestViewScreens::followingGrid()
{
    FolderModelFollow model;
    for (const char* name : {"Trip", "Recipes", "Band photos"}) {
        Utility::Favorite favourite;
        favourite.name = QLatin1String(name);
        favourite.id = QLatin1String(name);
        favourite.webShare.sharingUser.userName = QStringLiteral("olga");
        // These folders go to the model and not to the user, so cleanup() does not delete them.
        model.addFolder(new SyncFolder(favourite, &model));
    }
    FolderDelegateFollow delegate(&user, &model);
    QTableView view;
    styleGrid(&view);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(604, 104);
    view.setWindowTitle(QStringLiteral("Following"));
    view.show();
    const QImage shot = grabShown(&view, QStringLiteral("views_following_grid"));
    QVERIFY(!shot.isNull());
    QVERIFY(colourCount(shot) > 20);
}

// Each state string also ends the screenshot's name: "busy" is saved as views_menu_busy.
void TestViewScreens::menus_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("idle") << "idle";
    QTest::newRow("busy") << "busy";
    QTest::newRow("inactive") << "inactive";
    QTest::newRow("removing") << "removing";
    QTest::newRow("default") << "default";
}

// "idle" matches no branch and keeps the folder as own() made it, while "default" changes only the
// name and the type, to 1.
void TestViewScreens::menus()
{
    QFETCH(QString, state);
    const bool home = state == QLatin1String("default");
    SyncFolder* folder = own(home ? QStringLiteral("Quorvel") : QStringLiteral("Work"), home ? 1 : 0, 0);
    // Added before the first QVERIFY, which returns on failure, so cleanup() frees the folder in
    // that case too.
    user.addFolder(folder);
    if (state == QLatin1String("busy"))
        folder->setStatus(2);
    if (state == QLatin1String("inactive"))
        folder->setInactivated(true);
    if (state == QLatin1String("removing"))
        folder->setStatus(5);
    ContextMenu menu;
    QVERIFY(menu.buildForFolder(folder));
    // popup() returns at once, whereas exec() would block here until the menu closed, leaving no
    // chance to take the shot.
    menu.popup(QPoint(40, 40));
    const QImage shot = grabShown(&menu, QStringLiteral("views_menu_") + state);
    menu.close();
    QVERIFY(!shot.isNull());
    QVERIFY(colourCount(shot) > 4);
}

// The folder lives on the stack and must stay out of the user's list, because cleanup() deletes
// what it finds there.
void TestViewScreens::followMenu()
{
    SyncFolder offered(QString(), QStringLiteral("Favorites://Trip"));
    offered.setFolderType(3);
    ContextMenuFollow menu;
    QVERIFY(menu.buildForFolder(&offered));
    menu.popup(QPoint(40, 40));
    const QImage shot = grabShown(&menu, QStringLiteral("views_menu_follow"));
    menu.close();
    QVERIFY(!shot.isNull());
    QVERIFY(colourCount(shot) > 4);
}

// The X server has to run before QApplication connects to it. Being declared first, it also
// outlives the application, as locals are destroyed in reverse order.
int main(int argc, char** argv)
{
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_viewscreens: no X server: %s\n", qPrintable(error));
        return 1;
    }
    // Qt picks its platform plugin while QApplication is constructed, so setting this later would
    // have no effect.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestViewScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewscreens.moc"
