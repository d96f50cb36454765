// The tab controllers against a recording sync engine and scripted dialogs:
// launches, activation, stopping, removal, adding folders with the folder
// rule, the settings dialog's outcome, and the home tab's buttons and status
// by run state.

#include "../../engine/foldermodels/viewtesting.h"
#include "recording.h"

#include "engine/foldermodel/folderpathrule.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "records/user/user.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ViewTesting;

namespace {

// The home page as the main window's form holds it: the thirteen widgets
// the home tab looks up by name.
QWidget* homePage()
{
    // The caller owns the page and the page owns its children, so deleting the page frees all of
    // them. A name must sit on the widget class the look-up asks for, because findChild matches
    // both class and name: the first three are QPushButton, the next eight QToolButton and the
    // last two QLabel.
    auto* page = new QWidget;
    for (const char* name : {"btnSyncNow", "btnPauseSync", "btnResumeSync"})
        (new QPushButton(page))->setObjectName(QLatin1String(name));
    for (const char* name : {"btnOpenQuorvel", "btnAddFolder", "btnFollowWebShare", "btnShareFolder",
                             "btnViewSyncFolders", "btnOnlineHelp", "btnCompName", "btnAbortSync"})
        (new QToolButton(page))->setObjectName(QLatin1String(name));
    for (const char* name : {"syncTextLabel", "syncIconStatus"})
        (new QLabel(page))->setObjectName(QLatin1String(name));
    return page;
}

// Returns null when the page has no widget of that name and class, and the callers use the result
// without a check. T may be a base class: child<QWidget> finds push buttons and tool buttons
// alike, which lets one loop compare both kinds.
template <typename T>
T* child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QLatin1String(name));
}

// "v" shown (not hidden), "e" enabled, one pair per widget.
QString looks(QWidget* widget)
{
    // isHidden() tells about the widget itself, where isVisible() would also be false as long as
    // the page around it is not shown. A shown but greyed button gives "v-", a hidden one that is
    // still enabled gives "-e".
    return QStringLiteral("%1%2").arg(widget->isHidden() ? QLatin1Char('-') : QLatin1Char('v'))
        .arg(widget->isEnabled() ? QLatin1Char('e') : QLatin1Char('-'));
}

} // namespace

// Each test scripts the dialogs and the engine's refusals, calls a controller slot, often by its
// name, and then compares what the engine, the dialogs and the signal spies recorded. Qt Test runs
// init() and cleanup() around every data row, not just around every test function, so the seven
// rows of addingAFolder each start with a new model and view. The user and the temporary folder
// are shared by the whole run.
class TestTabControllers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startingAFolder_data();
    void startingAFolder();
    void homeLaunches_data();
    void homeLaunches();
    void activation();
    void stoppingAFolder();
    void removal_data();
    void removal();
    void addingAFolder_data();
    void addingAFolder();
    void addedFolderRemovedWhenSettingsCancelled();
    void settingsOutcome();
    void localFolderForASuggestion();
    void followedShareTakenIntoSyncing();
    void tileFreedWhileItsFolderIsChosen();
    void doubleClicksAndMenus();
    void homeButtonsAndStatus_data();
    void homeButtonsAndStatus();
    void pauseAndResume();
    void homeOpensTheDefaultFolder();
    void tileClickReachesTheEngine();
    void shareTakenOnceWhileItsDialogRuns();

private:
    // Not part of init(), since several tests work with a home or following tab alone; in those,
    // synced stays null.
    void makeSynced();

    // Declared before the model and the tab that are given its address, so it outlives them when
    // the test object is destroyed. It is not replaced between tests, which is why cleanup() has
    // to deal with its folders.
    User user;
    std::unique_ptr<FolderModelSync> model;
    std::unique_ptr<QTableView> view;
    std::unique_ptr<QWidget> page;
    std::unique_ptr<TabControllerSynced> synced;
    // The tabs get the address of this member and of dialogs. init() assigns new values in place,
    // so the addresses stay the same for the whole run.
    RecordingController engine;
    ScriptedDialogs dialogs;
    QTemporaryDir disk;
};

void TestTabControllers::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant and needs the pointer type registered for
    // that. The tests read the folder back from folderAdded with value<SyncFolder*>().
    qRegisterMetaType<SyncFolder*>();
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    // A failure in initTestCase() makes Qt Test skip all the test functions, so no test runs
    // without its database.
    QVERIFY(openDatabase());
}

void TestTabControllers::init()
{
    // Drops the recorded calls and the refusals of the previous test, and sets the engine's model
    // pointer back to null. The pointer therefore has to be set after this line, once the new
    // model exists.
    engine = RecordingController();
    // Also clears duringAsk. A test may leave a function there that refers to its own local
    // variables, which are gone by now.
    dialogs = ScriptedDialogs();
    model.reset(new FolderModelSync(&user));
    // With no model here, RemoveFolder would still be recorded and still answer true, but the
    // folder would stay in the list, and the folder counts after a removal would be wrong.
    engine.model = model.get();
    view.reset(new QTableView);
    page.reset(new QWidget);
}

void TestTabControllers::cleanup()
{
    // The order follows who points at whom: the tab holds plain pointers to the view, the page and
    // the model, the view shows the model, and the model reads the user. Each goes before what it
    // uses, and the user's folders come last. Tests that expect an exact folderCount() rely on
    // starting without folders from an earlier test.
    synced.reset();
    view.reset();
    page.reset();
    model.reset();
    freeFolders(&user);
}

void TestTabControllers::makeSynced()
{
    // The tab borrows all of these pointers and owns none. The engine and the dialogs are handed
    // over by setters, so they have to be set before a test calls a slot that sends a command or
    // opens a dialog.
    synced.reset(new TabControllerSynced(&user, nullptr, nullptr, model.get(), view.get(), page.get()));
    synced->setSyncCommands(&engine);
    synced->setDialogs(&dialogs);
}

void TestTabControllers::startingAFolder_data()
{
    QTest::addColumn<int>("syncMode");
    QTest::addColumn<bool>("refused");
    // The numbers executeSyncNow is expected to carry, one for each time it is emitted. A live
    // folder (sync mode 1) announces 2 and a scheduled one (sync mode 0) announces 0; an empty
    // list means the signal must not come at all.
    QTest::addColumn<QList<int>>("launches");
    QTest::newRow("live folder") << 1 << false << QList<int>{2};
    QTest::newRow("scheduled folder") << 0 << false << QList<int>{0};
    QTest::newRow("joined a running run") << 1 << true << QList<int>();
}

void TestTabControllers::startingAFolder()
{
    QFETCH(int, syncMode);
    QFETCH(bool, refused);
    QFETCH(QList<int>, launches);
    makeSynced();
    SyncFolder* docs = folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    docs->setFolderSyncMode(syncMode);
    user.addFolder(docs);
    if (refused)
        engine.refuse << QStringLiteral("startSyncFolder");
    QSignalSpy launched(synced.get(), &TabController::executeSyncNow);
    synced->onStartSyncFolder(docs);
    // A null folder must end before the engine is reached. The single recorded call below belongs
    // to the line above, and it is expected in the refused row too: the command is sent, and its
    // answer decides whether a launch is announced.
    synced->onStartSyncFolder(nullptr);
    QCOMPARE(engine.calls, QStringList{QStringLiteral("startSyncFolder:Docs")});
    QList<int> seen;
    for (const QList<QVariant>& args : launched)
        seen << args.at(0).toInt();
    QCOMPARE(seen, launches);
}

void TestTabControllers::homeLaunches_data()
{
    // Slots are given by name and called through invokeMethod(), which returns false for an
    // unknown name, so a renamed slot fails the QVERIFY and does not pass unnoticed.
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("launch");
    QTest::newRow("sync now") << "onSyncNow" << "startSync" << 0;
    QTest::newRow("scheduled") << "onScheduledSync" << "startScheduledSync" << 0;
    QTest::newRow("indexing") << "onStartPrepareSync" << "startIndexFolders" << 2;
}

void TestTabControllers::homeLaunches()
{
    QFETCH(QString, slot);
    QFETCH(QString, command);
    QFETCH(int, launch);
    Utility::GlobalStates state = Utility::StateIdle;
    Utility::GlobalLaunchStates launchState = Utility::LaunchNone;
    // The page from init() is bare, with none of the thirteen named widgets, so this also runs the
    // launches of a home tab whose look-ups find nothing.
    TabControllerHome home(&user, nullptr, nullptr, nullptr, model.get(), &state, &launchState,
                           page.get());
    home.setSyncCommands(&engine);
    QSignalSpy launched(&home, &TabController::executeSyncNow);
    QVERIFY(QMetaObject::invokeMethod(&home, slot.toLatin1().constData()));
    QCOMPARE(launched.count(), 1);
    QCOMPARE(launched.at(0).at(0).toInt(), launch);
    // From here the engine answers false to the same command. The slot still sends it, so the
    // engine has two calls in the end, but the launch count stays at 1 because a refused start is
    // not announced.
    engine.refuse << command;
    QVERIFY(QMetaObject::invokeMethod(&home, slot.toLatin1().constData()));
    QCOMPARE(launched.count(), 1);
    QCOMPARE(engine.calls, (QStringList{command, command}));
}

void TestTabControllers::activation()
{
    makeSynced();
    const QString path = disk.path() + QStringLiteral("/Docs");
    // Type 0, an own folder, and inactivated at the start. Its path lies below the temporary
    // folder but is never created there, so activating it here does not depend on the folder being
    // on disk.
    SyncFolder* docs = folder(path, QStringLiteral("vmos://Sync/Docs"), 0, true);
    docs->setFolderSyncMode(1);
    user.addFolder(docs);

    // Activating an inactive live folder with a path starts it.
    QSignalSpy launched(synced.get(), &TabController::executeSyncNow);
    QMetaObject::invokeMethod(synced.get(), "onActivateFolder", Q_ARG(SyncFolder*, docs));
    QVERIFY(!docs->isInactivated());
    QCOMPARE(engine.calls, QStringList{QStringLiteral("startSyncFolder:Docs")});
    QCOMPARE(launched.count(), 1);
    // Activating it again changes nothing.
    QMetaObject::invokeMethod(synced.get(), "onActivateFolder", Q_ARG(SyncFolder*, docs));
    QCOMPARE(engine.calls.size(), 1);

    // Inactivating stops it; with nothing to stop the watcher is dropped.
    engine.calls.clear();
    engine.refuse << QStringLiteral("StopFolder");
    QMetaObject::invokeMethod(synced.get(), "onInactivateFolder", Q_ARG(SyncFolder*, docs));
    QVERIFY(docs->isInactivated());
    QCOMPARE(engine.calls, (QStringList{QStringLiteral("StopFolder:Docs"),
                                        QStringLiteral("requestCheckFolderMemory:Docs")}));
    // The folder is already inactivated, so the slot ends before the engine, as it does for null
    // below. Both leave the two calls from the first inactivation as they were.
    QMetaObject::invokeMethod(synced.get(), "onInactivateFolder", Q_ARG(SyncFolder*, docs));
    QCOMPARE(engine.calls.size(), 2);
    QMetaObject::invokeMethod(synced.get(), "onInactivateFolder", Q_ARG(SyncFolder*, nullptr));
    QCOMPARE(engine.calls.size(), 2);
}

void TestTabControllers::stoppingAFolder()
{
    makeSynced();
    user.addFolder(folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs")));
    SyncFolder* docs = user.folderAt(0);
    // The model's refresh signal follows the engine's answer. The accepted stop raises the count
    // to 1 and the refused one leaves it there, although the engine has recorded both commands.
    QSignalSpy refreshed(model.get(), &FolderModel::updateFolderNow);
    QMetaObject::invokeMethod(synced.get(), "onStopFolder", Q_ARG(SyncFolder*, docs));
    QCOMPARE(refreshed.count(), 1);
    engine.refuse << QStringLiteral("StopFolder");
    QMetaObject::invokeMethod(synced.get(), "onStopFolder", Q_ARG(SyncFolder*, docs));
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(engine.calls, (QStringList{QStringLiteral("StopFolder:Docs"), QStringLiteral("StopFolder:Docs")}));
}

void TestTabControllers::removal_data()
{
    QTest::addColumn<bool>("onHomeTab");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("deleteCloud");
    QTest::addColumn<bool>("followedShareEverywhere");
    // The value deleteCloudFolder() must have on the folder afterwards. Both dialog choices end in
    // this one flag: deleteCloud for an own folder (type 0) and followedShareEverywhere for a
    // followed share (type 2). The cancelled row sets deleteCloud and still expects false, because
    // the choices of a cancelled dialog must not reach the folder.
    QTest::addColumn<bool>("flag");

    QTest::newRow("cancelled") << false << 0 << false << true << false << false;
    QTest::newRow("kept in the cloud") << false << 0 << true << false << false << false;
    QTest::newRow("deleted in the cloud") << false << 0 << true << true << false << true;
    QTest::newRow("followed share unfollowed everywhere") << false << 2 << true << false << true << true;
    QTest::newRow("from the home tab, without a view") << true << 0 << true << false << false << false;
}

void TestTabControllers::removal()
{
    QFETCH(bool, onHomeTab);
    QFETCH(int, type);
    QFETCH(bool, accepted);
    QFETCH(bool, deleteCloud);
    QFETCH(bool, followedShareEverywhere);
    QFETCH(bool, flag);

    // Two other folders beside Docs make three, so a removal has to leave exactly two and a
    // cancelled one all three.
    fill(&user, 2);
    SyncFolder* docs = folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"), type);
    user.addFolder(docs);
    dialogs.removal.accepted = accepted;
    dialogs.removal.deleteCloudFolder = deleteCloud;
    dialogs.removal.removeFollowedShare = followedShareEverywhere;
    Utility::GlobalStates state = Utility::StateIdle;
    Utility::GlobalLaunchStates launchState = Utility::LaunchNone;
    std::unique_ptr<TabController> tab;
    if (onHomeTab) {
        tab.reset(new TabControllerHome(&user, nullptr, nullptr, nullptr, model.get(), &state,
                                        &launchState, page.get()));
        tab->setSyncCommands(&engine);
        tab->setDialogs(&dialogs);
    } else {
        makeSynced();
    }
    // The removal slot is called through the common base class, so both tabs go through the same
    // checks. The home tab is local to this test and is gone before cleanup() frees the model it
    // points at.
    TabController* acting = onHomeTab ? tab.get() : synced.get();
    QVERIFY(QMetaObject::invokeMethod(acting, "onRemoveFolder", Q_ARG(SyncFolder*, docs)));
    QCOMPARE(dialogs.opened, QStringList{QStringLiteral("remove:Docs")});
    QCOMPARE(engine.calls, accepted ? QStringList{QStringLiteral("RemoveFolder:Docs")} : QStringList());
    QCOMPARE(model->folderCount(), accepted ? 2 : 3);
    // Reading the folder after its removal works because RemoveFolder frees it with deleteLater(),
    // and no event loop runs between that call and this line.
    QCOMPARE(docs->deleteCloudFolder(), flag);
    // A removed folder no longer belongs to the user's list. Deleting it here also discards its
    // pending deferred deletion, so it is not freed twice. A cancelled removal leaves it in the
    // list, to be freed with the others in cleanup().
    if (accepted)
        delete docs;
}

void TestTabControllers::addingAFolder_data()
{
    QTest::addColumn<QString>("given");      // below the temporary folder; "" the chooser
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QStringList>("listed"); // existing folders below the temporary folder
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<int>("messages");

    QTest::newRow("dropped folder") << "/Docs" << "" << QStringList() << true << "vmos://Sync/Docs" << 0;
    QTest::newRow("trailing separator") << "/Docs/" << "" << QStringList() << true << "vmos://Sync/Docs" << 0;
    QTest::newRow("from the chooser") << "" << "/Docs" << QStringList() << true << "vmos://Sync/Docs" << 0;
    QTest::newRow("chooser cancelled") << "" << "" << QStringList() << false << "" << 0;
    QTest::newRow("not a folder") << "/missing" << "" << QStringList() << false << "" << 0;
    QTest::newRow("a listed folder's path") << "/Docs" << "" << QStringList{QStringLiteral("/Docs")}
                                            << false << "" << 1;
    // The parent /Docs is listed and the new folder lies two levels below it, so the rule asks a
    // question, which the test answers with Cancel. The row above is the same path itself; both
    // count one message and add nothing.
    QTest::newRow("deep inside a listed folder, kept")
        << "/Docs/a/New" << "" << QStringList{QStringLiteral("/Docs")} << false << "" << 1;
}

void TestTabControllers::addingAFolder()
{
    QFETCH(QString, given);
    QFETCH(QString, chooser);
    QFETCH(QStringList, listed);
    QFETCH(bool, added);
    QFETCH(QString, cloudPath);
    QFETCH(int, messages);

    QTemporaryDir root;
    // Creates /Docs, /Docs/a and /Docs/a/New in one call. The path /missing is left out on
    // purpose, so that row names a folder that is not on disk.
    for (const QString& p : {QStringLiteral("/Docs/a/New")})
        QVERIFY(QDir().mkpath(root.path() + p));
    for (const QString& p : listed)
        user.addFolder(folder(root.path() + p, QStringLiteral("vmos://Sync") + p));
    makeSynced();
    // A cancelled chooser answers with an empty string. Adding the empty value to root.path()
    // would instead name the temporary folder itself, which exists and could be added.
    dialogs.directory = chooser.isEmpty() ? QString() : root.path() + chooser;
    // Only one Cancel is scripted. Once it is taken the list is empty, and a second question would
    // get OK, so the number of messages is compared as well as the outcome.
    dialogs.answers = {false};
    // A new folder goes straight to the settings dialog and is kept only if that is accepted;
    // addedFolderRemovedWhenSettingsCancelled covers the other way.
    dialogs.acceptAsIs = true;
    const int before = model->folderCount();
    QSignalSpy announced(synced.get(), &TabController::folderAdded);
    if (given.isEmpty())
        synced->onAddSyncFolder();
    else
        synced->onAddSyncFolder(root.path() + given);
    QCOMPARE(dialogs.messages.size(), messages);
    QCOMPARE(model->folderCount(), before + (added ? 1 : 0));
    if (!added)
        return;
    // The pointer is taken from the signal and not from the model, which shows that the announced
    // folder is the one that was made. The check for an empty spy keeps at(0) from being called on
    // an empty list.
    SyncFolder* made = announced.isEmpty() ? nullptr : announced.at(0).at(0).value<SyncFolder*>();
    QVERIFY(made);
    // Holds for all three rows that add a folder, so "/Docs/" must have lost its trailing
    // separator before it was stored and before the name and cloud path were made from it.
    QCOMPARE(made->localPath(), root.path() + QStringLiteral("/Docs"));
    QCOMPARE(made->cloudPath(), cloudPath);
    QCOMPARE(made->name(), QStringLiteral("Docs"));
    QVERIFY(made->isConfirmed());
    QVERIFY(dialogs.lastJustAdded);
}

void TestTabControllers::addedFolderRemovedWhenSettingsCancelled()
{
    makeSynced();
    QTemporaryDir root;
    dialogs.settings.accepted = false;
    QSignalSpy announced(synced.get(), &TabController::folderAdded);
    synced->onAddSyncFolder(root.path());
    QCOMPARE(announced.count(), 0);
    QCOMPARE(engine.calls.size(), 1);
    // The temporary folder has a random name, and the new sync folder is named after it, so only
    // the command's prefix can be compared. The folder was in the model before the dialog opened;
    // the cancel takes it out again through the engine, and nothing is announced.
    QVERIFY(engine.calls.at(0).startsWith(QStringLiteral("RemoveFolder:")));
    QCOMPARE(model->folderCount(), 0);
}

void TestTabControllers::settingsOutcome()
{
    makeSynced();
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/Docs/inner")));
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/Other")));
    SyncFolder* docs = folder(root.path() + QStringLiteral("/Docs"), QStringLiteral("vmos://Sync/Docs"));
    docs->setFolderSyncMode(0);
    SyncFolder* other = folder(root.path() + QStringLiteral("/Other"), QStringLiteral("vmos://Sync/Other"));
    user.addFolder(docs);
    user.addFolder(other);

    // Another folder's path is refused and the old path kept; the mode
    // change of the same dialog still applies, and a changed scheduled
    // folder is not started.
    dialogs.acceptUnchanged(docs);
    dialogs.settings.localPath = other->localPath();
    dialogs.settings.folderMode = SyncFolder::UploadMode;
    QMetaObject::invokeMethod(synced.get(), "onShowSettings", Q_ARG(SyncFolder*, docs));
    // One message is expected, made of the rule's title, its text, a blank line and the path that
    // is in the way. Building it from FolderPathRule keeps the test independent of the wording.
    QCOMPARE(dialogs.messages, QStringList{FolderPathRule::messageTitle(FolderPathRule::SamePath)
                                           + QLatin1Char('|')
                                           + FolderPathRule::messageText(FolderPathRule::SamePath)
                                           + QStringLiteral("\n\n")
                                           + FolderPathRule::inTheWayText(other->localPath())});
    QCOMPARE(docs->localPath(), root.path() + QStringLiteral("/Docs"));
    QCOMPARE(docs->folderMode(), int(SyncFolder::UploadMode));
    QVERIFY(engine.calls.isEmpty());

    // A folder moved into a folder inside its old place is not asked to
    // replace itself; a live folder is started after the change.
    dialogs.messages.clear();
    // Has to be called again and not reused: the folder mode is UploadMode by now, and the earlier
    // settings still hold the refused path. Sync mode 1 is then set on top, which makes the folder
    // live and leads to the one start checked below.
    dialogs.acceptUnchanged(docs);
    dialogs.settings.localPath = root.path() + QStringLiteral("/Docs/inner");
    dialogs.settings.syncMode = 1;
    QMetaObject::invokeMethod(synced.get(), "onShowSettings", Q_ARG(SyncFolder*, docs));
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(docs->localPath(), root.path() + QStringLiteral("/Docs/inner"));
    QCOMPARE(engine.calls, QStringList{QStringLiteral("startSyncFolder:Docs")});

    // Switched off in the dialog: inactivated, nothing else.
    engine.calls.clear();
    dialogs.acceptUnchanged(docs);
    dialogs.settings.inactivated = true;
    QMetaObject::invokeMethod(synced.get(), "onShowSettings", Q_ARG(SyncFolder*, docs));
    QVERIFY(docs->isInactivated());
    QCOMPARE(engine.calls.first(), QStringLiteral("StopFolder:Docs"));

    // Remove pressed: the removal with its own confirmation.
    dialogs.acceptUnchanged(docs);
    dialogs.settings.removeRequested = true;
    QMetaObject::invokeMethod(synced.get(), "onShowSettings", Q_ARG(SyncFolder*, docs));
    QCOMPARE(dialogs.opened.last(), QStringLiteral("remove:Docs"));

    // A busy folder opens no dialog.
    const int opened = dialogs.opened.size();
    other->setStatus(2);
    QMetaObject::invokeMethod(synced.get(), "onShowSettings", Q_ARG(SyncFolder*, other));
    QCOMPARE(dialogs.opened.size(), opened);
}

void TestTabControllers::localFolderForASuggestion()
{
    makeSynced();
    QTemporaryDir root;
    // A suggestion starts out inactivated, and its local path is just the name "Photos", not a
    // real path. Activating it therefore has to ask for a local folder first.
    SyncFolder* suggested = model->addNewFolder(QStringLiteral("Photos"),
                                                QStringLiteral("vmos://Sync/Photos"), true);
    QVERIFY(suggested);
    QVERIFY(suggested->isInactivated());

    // A proposal that climbs out of its folder is refused.
    dialogs.localFolder = root.path() + QStringLiteral("/../Photos");
    QMetaObject::invokeMethod(synced.get(), "onActivateFolder", Q_ARG(SyncFolder*, suggested));
    QVERIFY(suggested->isInactivated());
    // The refused answer leaves the path as it was and the folder a suggestion, so the second
    // activation asks again. That is why two "local:Photos" entries are expected at the end.
    QCOMPARE(suggested->localPath(), QStringLiteral("Photos"));

    // The folder has not been made on disk here, and the answer ends in a separator that must be
    // gone from the stored path. Sync mode 1 on the next line makes the folder live, so that
    // activating it also starts it.
    dialogs.localFolder = root.path() + QStringLiteral("/Photos/");
    suggested->setFolderSyncMode(1);
    QMetaObject::invokeMethod(synced.get(), "onActivateFolder", Q_ARG(SyncFolder*, suggested));
    QVERIFY(!suggested->isInactivated());
    QVERIFY(!suggested->isSuggested());
    QCOMPARE(suggested->localPath(), root.path() + QStringLiteral("/Photos"));
    QCOMPARE(engine.calls, QStringList{QStringLiteral("startSyncFolder:Photos")});
    QCOMPARE(dialogs.opened, (QStringList{QStringLiteral("local:Photos"), QStringLiteral("local:Photos")}));
}

void TestTabControllers::followedShareTakenIntoSyncing()
{
    makeSynced();
    QTemporaryDir root;
    SyncFolder* docs = folder(root.path() + QStringLiteral("/Docs"), QStringLiteral("vmos://Sync/Docs"));
    user.addFolder(docs);
    // The following tab's tile of an offered share, owned by that tab.
    QObject followingTab;
    Utility::Favorite favourite;
    favourite.name = QStringLiteral("Trip");
    favourite.id = QStringLiteral("fav-9");
    // The tile is a child of followingTab and is freed with it at the end of the test, so it is
    // not deleted by hand. Built from a favourite, it has type 3, an offered share that is not yet
    // a sync folder.
    auto* tile = new SyncFolder(favourite, &followingTab);
    QCOMPARE(tile->folderType(), 3);

    // Into a folder inside an own folder: the share would receive the own
    // folder's files, so the user is asked, and Cancel adds nothing.
    dialogs.localFolder = root.path() + QStringLiteral("/Docs/Trip");
    dialogs.answers = {false};
    // Both spies watch all three attempts, so their counts add up: still 0 after the two that
    // fail, and 1 after the third.
    QSignalSpy announced(synced.get(), &TabController::folderAdded);
    QSignalSpy switched(synced.get(), &TabController::switchTab);
    synced->onAddSyncFolder(tile);
    QCOMPARE(dialogs.messages,
             QStringList{FolderPathRule::messageTitle(FolderPathRule::InsideSyncFolder) + QLatin1Char('|')
                         + FolderPathRule::messageText(FolderPathRule::InsideSyncFolder)
                         + QStringLiteral("\n\n")
                         + FolderPathRule::inTheWayText(root.path() + QStringLiteral("/Docs"))});
    QCOMPARE(announced.count(), 0);
    QCOMPARE(model->folderCount(), 1);
    // At the own folder's very path: refused.
    dialogs.messages.clear();
    dialogs.localFolder = root.path() + QStringLiteral("/Docs");
    synced->onAddSyncFolder(tile);
    QCOMPARE(dialogs.messages,
             QStringList{FolderPathRule::messageTitle(FolderPathRule::SamePath) + QLatin1Char('|')
                         + FolderPathRule::messageText(FolderPathRule::SamePath)
                         + QStringLiteral("\n\n")
                         + FolderPathRule::inTheWayText(root.path() + QStringLiteral("/Docs"))});
    QCOMPARE(announced.count(), 0);

    // Beside it: taken without a question.
    dialogs.messages.clear();
    // The one scripted Cancel was used by the first attempt, so a question here would be answered
    // with OK and the share taken anyway. Only the empty message list shows that nothing was
    // asked.
    dialogs.localFolder = root.path() + QStringLiteral("/Trip");
    synced->onAddSyncFolder(tile);
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(switched.count(), 1);
    QCOMPARE(switched.at(0).at(0).toInt(), 1);
    auto* copy = announced.at(0).at(0).value<SyncFolder*>();
    // The synced tab must make a folder of its own, since the tile dies with its parent. The copy
    // has type 2, a followed share, and no parent. Taking it in sends the engine no command.
    QVERIFY(copy != tile);
    QCOMPARE(copy->folderType(), 2);
    QCOMPARE(copy->localPath(), root.path() + QStringLiteral("/Trip"));
    QVERIFY(!copy->isInactivated());
    QVERIFY(!copy->parent());
    QCOMPARE(model->folderCount(), 2);
    QCOMPARE(engine.calls, QStringList());
}

void TestTabControllers::tileFreedWhileItsFolderIsChosen()
{
    makeSynced();
    QTemporaryDir root;
    QTableView followView;
    TabControllerFollowing following(&user, nullptr, nullptr, &followView, nullptr);
    // The connection is direct, as all of this runs in one thread. The synced tab's folder
    // question is therefore open while onFolderSyncFavorite is still on the stack, and the tile
    // can be freed under both tabs.
    connect(&following, &TabControllerFollowing::addSyncFolderFromFollow, synced.get(),
            qOverload<SyncFolder*>(&TabController::onAddSyncFolder));
    Utility::Favorite favourite;
    favourite.name = QStringLiteral("Trip");
    favourite.id = QStringLiteral("fav-9");
    following.onGetFavoritesDone({favourite});
    QCOMPARE(following.folderModel()->folderCount(), 1);
    // A QPointer turns null by itself when the tile is deleted, which is how the test sees that
    // the deletion really took place during the question.
    QPointer<SyncFolder> tile = following.folderModel()->folderAt(0);

    // A favourites answer arrives while the folder choice is open (a tab
    // switch or an unfollow asked for it), and the dialog's own event loop
    // runs the deferred deletion of the tiles it replaced.
    dialogs.localFolder = root.path() + QStringLiteral("/Trip");
    dialogs.duringAsk = [&] {
        following.onGetFavoritesDone({favourite});
        // Deferred deletions wait for an event loop and the scripted dialog has none, so they are
        // delivered by hand. Without this the old tile would outlive the question and the test
        // would not reach the case it is about.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failed QVERIFY in a lambda leaves only the lambda, so the test would go on; the same
        // check is made again after the slot returns.
        QVERIFY(!tile);
    };
    QSignalSpy announced(synced.get(), &TabController::folderAdded);
    QVERIFY(QMetaObject::invokeMethod(&following, "onFolderSyncFavorite", Q_ARG(SyncFolder*, tile.data())));
    QVERIFY(!tile);
    // The choice still counts: the share becomes a followed sync folder.
    QCOMPARE(announced.count(), 1);
    auto* copy = announced.at(0).at(0).value<SyncFolder*>();
    // The favourite's id must have been kept from before the question, as the tile it came from no
    // longer exists when the copy is made.
    QCOMPARE(copy->favoriteId(), QStringLiteral("fav-9"));
    QCOMPARE(copy->folderType(), 2);
    QCOMPARE(copy->localPath(), root.path() + QStringLiteral("/Trip"));
    QCOMPARE(model->folderCount(), 1);
}

void TestTabControllers::doubleClicksAndMenus()
{
    makeSynced();
    // Catches the addresses for as long as this test runs and gives the schemes back when it goes
    // out of scope, so no file manager starts on the test machine.
    OpenedUrls desktop;
    QTemporaryDir root;
    SyncFolder* docs = folder(root.path(), QStringLiteral("vmos://Sync/Docs"));
    user.addFolder(docs);
    synced->refresh();
    QCOMPARE(view->currentIndex(), model->index(0, 0));
    // An empty cell: nothing.
    QMetaObject::invokeMethod(synced.get(), "onDoubleClick", Q_ARG(QModelIndex, model->index(0, 4)));
    QVERIFY(desktop.urls.isEmpty());
    // A tile whose folder is there: the file manager.
    QMetaObject::invokeMethod(synced.get(), "onDoubleClick", Q_ARG(QModelIndex, model->index(0, 0)));
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(root.path())});
    // A right click on an empty cell opens no menu (it would block here).
    view->resize(700, 250);
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->verticalHeader()->setDefaultSectionSize(100);
    QMetaObject::invokeMethod(synced.get(), "onContextMenuRequest", Q_ARG(QPoint, QPoint(450, 50)));
    QSignalSpy shareAsked(synced.get(), &TabController::shareFolderRequested);
    QMetaObject::invokeMethod(synced.get(), "onShareFolder", Q_ARG(SyncFolder*, docs));
    // The window opens its share dialog on this request; the tab opens none.
    QVERIFY(dialogs.opened.isEmpty());
    QCOMPARE(shareAsked.count(), 1);
    QCOMPARE(shareAsked.first().first().toString(), docs->localPath());
}

void TestTabControllers::homeButtonsAndStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("launch");
    // syncNow pause resume abort compName, each "v"/"-" shown and "e"/"-" enabled
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    // The status picture: each state its own, told apart at a glance.
    QTest::addColumn<QString>("picture");
    const QString icons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
    const QString check = icons + "Green Check Mark_64.png";

    QTest::newRow("signed out") << 0 << 3 << "-e -e -e -e ve" << "All files protected"
                                << "Quorvel\n(Connected)" << check;
    QTest::newRow("syncing") << 1 << 0 << "-e ve -e ve -e" << "Sync in progress" << "Quorvel\nSyncing"
                             << icons + "Sync Arrows_64.png";
    QTest::newRow("hotsync") << 1 << 1 << "-e ve -e ve -e" << "Hotsync in progress" << "Quorvel\nSyncing"
                             << icons + "Sync Arrows_64.png";
    QTest::newRow("preparing hotsync") << 1 << 2 << "-e ve -e ve -e" << "Preparing hotsync"
                                       << "Quorvel\nIndexing..." << icons + "Sync Arrows_64.png";
    // Paused says so in the tray too, not what the run said before.
    QTest::newRow("paused") << 2 << 0 << "-e -e ve ve -e" << "Sync paused" << "Quorvel\nPaused"
                            << icons + "Pause_64.png";
    // Offline nothing claims to be protected; the problem picture is its own.
    QTest::newRow("offline") << 3 << 3 << "v- v- v- -e ve" << "Offline, reconnecting..."
                             << "Quorvel\n(Connecting...)" << icons + "!.png";
    QTest::newRow("idle") << 4 << 3 << "ve -e -e -e ve" << "All files protected"
                          << "Quorvel\n(Connected)" << check;
}

void TestTabControllers::homeButtonsAndStatus()
{
    QFETCH(int, state);
    QFETCH(int, launch);
    QFETCH(QString, buttons);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    QFETCH(QString, picture);

    std::unique_ptr<QWidget> home(homePage());
    QSystemTrayIcon tray;
    tray.setToolTip(QStringLiteral("before"));
    // The tab gets pointers to these two local variables and reads the run state through them, so
    // they must outlive it. The page is declared before the tab for the same reason.
    auto globalState = Utility::GlobalStates(state);
    auto launchState = Utility::GlobalLaunchStates(launch);
    TabControllerHome tab(&user, nullptr, nullptr, &tray, model.get(), &globalState, &launchState,
                          home.get());
    // Offline keeps visibility: start from the shown state.
    home->show();
    tab.refresh();
    QStringList seen;
    for (const char* name : {"btnSyncNow", "btnPauseSync", "btnResumeSync", "btnAbortSync", "btnCompName"})
        seen << looks(child<QWidget>(home.get(), name));
    QCOMPARE(seen.join(QLatin1Char(' ')), buttons);
    QCOMPARE(child<QLabel>(home.get(), "syncTextLabel")->text(), text);
    QCOMPARE(tray.toolTip(), tooltip);
    auto* icon = child<QLabel>(home.get(), "syncIconStatus");
    QCOMPARE(icon->size(), QSize(64, 64));
    const QPixmap shown = icon->pixmap(Qt::ReturnByValue);
    // Two null images compare as equal, so a missing icon resource would pass the comparison
    // below. Both pictures are therefore checked first.
    QVERIFY(!shown.isNull());
    const QImage wanted = QPixmap(picture).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!wanted.isNull());
    // QImage counts images of different formats as unequal even when they show the same picture,
    // so both sides are brought to ARGB32.
    QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32), wanted);
}

void TestTabControllers::pauseAndResume()
{
    std::unique_ptr<QWidget> home(homePage());
    // The tab shares this variable with the test in both directions: the test sets it to syncing
    // below, and the tab writes paused and syncing back into it.
    auto state = Utility::StateIdle;
    auto launch = Utility::LaunchNone;
    TabControllerHome tab(&user, nullptr, nullptr, nullptr, model.get(), &state, &launch, home.get());
    tab.setSyncCommands(&engine);
    QSignalSpy tray(&tab, &TabControllerHome::trayStateChanged);
    QSignalSpy stopNow(&tab, &TabControllerHome::stopNow);

    tab.onPause();                          // idle: nothing
    tab.onResume();                         // not paused: nothing
    QVERIFY(engine.calls.isEmpty());
    state = Utility::StateSyncing;
    tab.onPause();
    QCOMPARE(state, Utility::StatePaused);
    QCOMPARE(child<QLabel>(home.get(), "syncTextLabel")->text(), QStringLiteral("Sync paused"));
    tab.onPause();                          // paused: resumes
    QCOMPARE(state, Utility::StateSyncing);
    engine.refuse << QStringLiteral("Pause");
    tab.onPause();                          // refused: unchanged
    QCOMPARE(state, Utility::StateSyncing);
    QCOMPARE(engine.calls, (QStringList{QStringLiteral("Pause"), QStringLiteral("Resume"),
                                        QStringLiteral("Pause")}));
    // One signal for the pause (2) and one for the resume (1). The refused pause reached the
    // engine but changed no state, so it adds no third.
    QCOMPARE(tray.count(), 2);
    QCOMPARE(tray.at(0).at(0).toInt(), 2);
    QCOMPARE(tray.at(1).at(0).toInt(), 1);

    // The abort button tells the window, which stops the engine before it
    // shows its box (a stop after the box held every folder's stop until the
    // box was closed); the status line is not changed by the click itself.
    const QStringList before = engine.calls;
    // click() needs an enabled button but not a visible one, so the page is never shown in this
    // test. The run is in the syncing state here, after the refused pause.
    child<QToolButton>(home.get(), "btnAbortSync")->click();
    QCOMPARE(stopNow.count(), 1);
    QCOMPARE(engine.calls, before);
    QCOMPARE(child<QLabel>(home.get(), "syncTextLabel")->text(), QStringLiteral("Sync in progress"));

    QSignalSpy switched(&tab, &TabController::switchTab);
    child<QToolButton>(home.get(), "btnViewSyncFolders")->click();
    QCOMPARE(switched.count(), 1);
    // Tab 1 is the same number the synced tab asks for after it has taken in a share.
    QCOMPARE(switched.at(0).at(0).toInt(), 1);
}

void TestTabControllers::homeOpensTheDefaultFolder()
{
    OpenedUrls desktop;
    QTemporaryDir documents;
    // A path inside a new temporary folder that is not created here, so the click has to make it.
    // It is given to the user before the tab is built.
    const QString path = documents.path() + QStringLiteral("/Quorvel");
    user.setQuorvelFolderPath(path);
    std::unique_ptr<QWidget> home(homePage());
    auto state = Utility::StateIdle;
    auto launch = Utility::LaunchNone;
    TabControllerHome tab(&user, nullptr, nullptr, nullptr, model.get(), &state, &launch, home.get());
    // Missing: made, then shown in the file manager.
    child<QToolButton>(home.get(), "btnOpenQuorvel")->click();
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
}

void TestTabControllers::tileClickReachesTheEngine()
{
    makeSynced();
    SyncFolder* docs = folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    docs->setFolderSyncMode(0);
    user.addFolder(docs);
    synced->refresh();
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->verticalHeader()->setDefaultSectionSize(100);
    // With the headers hidden and cells of 100 by 100 pixels, positions in the viewport are
    // positions in the first card: (15, 16) and (83, 16) both lie in cell (0, 0), near its left
    // and right edges.
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->resize(620, 220);
    view->show();
    // The clicks go through real mouse events to the view, so the window has to be on screen and
    // laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QSignalSpy launched(synced.get(), &TabController::executeSyncNow);
    // The left button of a scheduled idle folder's card.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 16));
    QCOMPARE(engine.calls, QStringList{QStringLiteral("startSyncFolder:Docs")});
    QCOMPARE(launched.count(), 1);
    QCOMPARE(launched.at(0).at(0).toInt(), 0);
    // Its right button: the settings.
    dialogs.acceptAsIs = true;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(83, 16));
    // Exactly one dialog in the whole test: the left button started the folder without opening
    // any, and the right one opened the settings.
    QCOMPARE(dialogs.opened, QStringList{QStringLiteral("settings:Docs")});
}

void TestTabControllers::shareTakenOnceWhileItsDialogRuns()
{
    QTableView followView;
    TabControllerFollowing tab(&user, nullptr, nullptr, &followView, nullptr);
    SyncFolder offered(QString(), QStringLiteral("Favorites://Trip"));
    offered.setFolderType(3);
    int taken = 0;
    // The synced tab's folder choice runs a modal dialog; a second request
    // arriving meanwhile is dropped.
    connect(&tab, &TabControllerFollowing::addSyncFolderFromFollow, this, [&](SyncFolder* folder) {
        ++taken;
        // The slot is called again from inside its own signal. Without a guard in the tab this
        // would emit the signal again and recurse without end; with it the inner call does nothing
        // and taken stays at 1.
        QMetaObject::invokeMethod(&tab, "onFolderSyncFavorite", Q_ARG(SyncFolder*, folder));
    });
    QVERIFY(QMetaObject::invokeMethod(&tab, "onFolderSyncFavorite", Q_ARG(SyncFolder*, &offered)));
    QCOMPARE(taken, 1);
    // The guard has to be released once the first request is over. This second request is taken in
    // turn and its inner repeat is dropped again, which makes 2 and not 1 or more than 2.
    QVERIFY(QMetaObject::invokeMethod(&tab, "onFolderSyncFavorite", Q_ARG(SyncFolder*, &offered)));
    QCOMPARE(taken, 2);
}

// Supplies main() and creates the QApplication before the test object, which the widgets and the
// tray icon need. The moc output is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestTabControllers)
#include "tst_tabcontrollers.moc"
