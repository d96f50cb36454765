// The folder chooser against the emulator: the cloud tree level by level,
// followed shares, the checks of OK, and new cloud and local folders.

#include "../dialogs/dialogtesting.h"
#include "../../api/apioperations/emulatorsession.h"

#include "gui/dialogs/filefoldertreeitem.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudselectfoldercache.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "engine/requests/resolvepathrequest.h"
#include "records/user/user.h"
#include "records/syncfolder/syncfolder.h"

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

using namespace DialogTesting;

namespace {

// Found by object name, so renaming the widget in the dialog's form breaks the helpers below,
// which use the result without a null check.
QTreeWidget* cloudTree(QDialog* dialog)
{
    return dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
}

QString label(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// Walks the whole tree, collapsed branches included, and compares full paths exactly. A null
// result means that the level holding the path has not been loaded yet, which waitForLevel()
// relies on. The cast needs the tree to hold FileFolderTreeItem objects throughout, the two roots
// included.
FileFolderTreeItem* itemAt(QDialog* dialog, const QString& path)
{
    QTreeWidget* tree = cloudTree(dialog);
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        auto* item = static_cast<FileFolderTreeItem*>(*it);
        if (item->path() == path)
            return item;
    }
    return nullptr;
}

// Empty when nothing is current, so a test can compare the result without checking for null first.
QString currentPath(QDialog* dialog)
{
    auto* item = static_cast<FileFolderTreeItem*>(cloudTree(dialog)->currentItem());
    return item ? item->path() : QString();
}

// Direct children in the order the tree shows them, so comparing the list checks the sorting as
// well as the names.
QStringList childNames(QTreeWidgetItem* item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names << item->child(i)->text(0);
    return names;
}

// A click as the user makes it: the item becomes current, then clicked().
void clickItem(QDialog* dialog, QTreeWidgetItem* item)
{
    QTreeWidget* tree = cloudTree(dialog);
    // Scrolling comes first because the click goes to a position in the viewport: a rectangle
    // measured before it would point to where the item used to be.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(item).center());
}

// Has to be called before the click that opens the question, since the click does not return until
// the modal window is closed. A null name cancels the question, while an empty one that is not
// null would be typed in. The name is captured by value because the handler runs after this
// function has returned.
void answerName(const QString& name)
{
    whenShown<QInputDialog>([name](QInputDialog* input) {
        if (name.isNull()) {
            input->reject();
            return;
        }
        input->setTextValue(name);
        input->accept();
    });
}

// Types a refused name, notes the refusal and cancels the question that
// follows, one window after the other.
void refuseThenCancel(const QString& bad, SeenBox* seen)
{
    // Each handler is set up from within the one before it. Two of the three windows are
    // QInputDialogs, so setting up both handlers at once could let the cancelling one answer the
    // first question. `seen` is written later through its pointer and has to outlive the whole
    // exchange.
    whenShown<QInputDialog>([bad, seen](QInputDialog* input) {
        input->setTextValue(bad);
        input->accept();
        whenShown<QMessageBox>([seen](QMessageBox* box) {
            seen->title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            whenShown<QInputDialog>([](QInputDialog* again) { again->reject(); });
        });
    });
}

} // namespace

// The tests share one emulator, one signed-in client and one cloud drive, and Qt Test runs them in
// the order of their declaration. Folders made by a test stay for the later ones: levelsLoadOnce()
// and outageRetried() compare exact listings, so they have to come before the tests that add
// "Photos - 1" and "Top". What is reset between tests is the request log, the planned faults and
// the chooser's cache.
class TestSelectFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void displayForm_data();
    void displayForm();

    void levelsLoadOnce();
    void userPickSurvivesLaterLevels();
    void linkFoldersAskAgain();
    void okChecks_data();
    void okChecks();
    void cloudOnlyModeSelectsOpenerPath();
    void outageRetried();
    void followedShares();
    void newCloudFolderGetsUniqueName();
    void newCloudFolderNamesChecked();
    void failedCreationRetried();
    void parentLookupFreed();
    void newLocalFolder();
    void renameFromTheTree();
    void cancelEmptiesCache();
    void screenshot();

private:
    SelectFolderDialog* openPair();
    void waitForLevel(QDialog* dialog, const QString& path);

    // Declared before the client, which is therefore destroyed while the session still exists.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    // Handed to the dialogs by address, so it has to live as long as they do; as a member it
    // outlasts each test.
    User user;
    // The id anna got when following "Holiday"; followedShares() expects the dialog to report the
    // same one.
    QString holidayFavorite;
};

void TestSelectFolder::initTestCase()
{
    QVERIFY(session.start());
    const QString anna = session.user;
    // A deep path brings its parents along: the first one yields Documents, Photos and 2013. Music
    // stays empty to have a folder without an expansion arrow, and Groups is there to be left out
    // of the listing.
    for (const char* path : {"vmos://Documents/Photos/2013", "vmos://Documents/Work/Deep", "vmos://Groups/Team",
                             "vmos://Music", "vmos://Linked"})
        QVERIFY(!session.emu.makeFolder(anna, QString::fromLatin1(path)).isEmpty());
    QVERIFY(session.emu.setLinkFolder(anna, QStringLiteral("vmos://Linked"), true));

    QVERIFY(!session.emu.addAccount(QStringLiteral("olle"), QStringLiteral("pw of olle")).isEmpty());
    struct Share { const char* name; const char* access; };
    // One share for each kind of access. followedShares() expects them back as favorite types:
    // read as 0, create as 1 and update as 2.
    for (const Share& share : {Share{"Holiday", "read"}, Share{"Plus", "create"}, Share{"Team", "update"}}) {
        const QString path = QStringLiteral("vmos://Documents/") + QString::fromLatin1(share.name);
        QVERIFY(!session.emu.makeFolder(QStringLiteral("olle"), path).isEmpty());
        const QString id = session.emu.createWebShare(QStringLiteral("olle"), path, QString::fromLatin1(share.name),
                                                      QString::fromLatin1(share.access));
        const QString favorite = session.emu.followWebShare(anna, id);
        QVERIFY(!favorite.isEmpty());
        // QLatin1String compares the characters; == on the bare pointers would compare addresses.
        if (QLatin1String(share.name) == QLatin1String("Holiday"))
            holidayFavorite = favorite;
    }

    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

// Requests are counted from zero in each test, so that figures such as "1 after opening" hold
// whatever ran before, the sign-in included. Clearing the faults keeps one that was planned but
// not used up by a failed test from hitting the next.
void TestSelectFolder::init()
{
    session.emu.clearRequests();
    session.emu.clearFaults();
}

// The cache is shared by the whole process, not owned by a dialog. A test that stops at a failed
// check leaves its dialog open and the cache filled, and the next test would then start with
// levels already known.
void TestSelectFolder::cleanup()
{
    CloudSelectFolderCache::clear();
}

// Opens the chooser for a local and a cloud folder with no cloud path given, so the dialog picks
// the first current item itself. The dialog deletes itself once closed: the caller ends with
// close() and must not use the pointer after control has gone back to the event loop.
SelectFolderDialog* TestSelectFolder::openPair()
{
    auto* dialog = new SelectFolderDialog(SelectFolderDialog::FolderPair, client.get(), &user,
                                          QDir::tempPath(), QString(), QStringLiteral("en"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void TestSelectFolder::waitForLevel(QDialog* dialog, const QString& path)
{
    // The item is looked up afresh at each poll, because it does not exist until its parent's
    // level has arrived. Being present is not enough: isLoaded() tells that its own children are
    // in too.
    QTRY_VERIFY_WITH_TIMEOUT(itemAt(dialog, path) && itemAt(dialog, path)->isLoaded(), 10000);
}

// ---------------------------------------------------------------------------

void TestSelectFolder::displayForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("shown");

    const QString seventy = QStringLiteral("vmos://") + QString(63, QLatin1Char('a'));  // 70 characters
    const QString eighty = QStringLiteral("vmos://") + QString(73, QLatin1Char('b'));   // 80 characters
    // "Cloud Drive/" is 5 characters longer than "vmos://": the one way
    // every window writes a place on the drive.
    QTest::newRow("remote 70") << seventy << true
                               << (QStringLiteral("Cloud Drive/") + QString(58, QLatin1Char('a')) + "...");
    // 7 + 58 = 65 characters become 12 + 58 = 70, exactly the limit, so no dots are added. The
    // length that counts is the one after the replacement.
    QTest::newRow("remote 65, 70 shown whole") << QString(seventy).left(65) << true
                                               << (QStringLiteral("Cloud Drive/") + QString(58, QLatin1Char('a')));
    // 85 characters after the replacement, cut to the same 12 + 58.
    QTest::newRow("remote 80") << eighty << true
                               << (QStringLiteral("Cloud Drive/") + QString(58, QLatin1Char('b')) + "...");
    QTest::newRow("local 70") << seventy << false << seventy;
    QTest::newRow("local 80") << eighty << false << (eighty.left(70) + "...");
    // Each occurrence is replaced, not just the one at the start.
    QTest::newRow("every vmos") << "vmos://a vmos://b" << true << "Cloud Drive/a Cloud Drive/b";
}

void TestSelectFolder::displayForm()
{
    QFETCH(QString, path);
    QFETCH(bool, remote);
    // The function under test is static, so these rows need neither a dialog nor the emulator.
    QTEST(SelectFolderDialog::replaceDriveName(path, remote), "shown");
}

void TestSelectFolder::levelsLoadOnce()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    FileFolderTreeItem* root = itemAt(dialog, QStringLiteral("vmos://"));
    // "Groups" of the home drive is never listed; the rest sorted.
    QCOMPARE(childNames(root), QStringList({"Documents", "Linked", "Music"}));
    // With no path from the opener, the first folder below the drive becomes current, and the
    // label follows it.
    QCOMPARE(currentPath(dialog), QStringLiteral("vmos://Documents"));
    QCOMPARE(label(dialog, "cloudPathLabel"), QStringLiteral("Cloud Drive/Documents"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Folders to be Synchronized"));
    // Opening the dialog costs one request, for the level of the drive root; the folders below it
    // are not asked about in advance.
    QCOMPARE(session.emu.requestCount(QStringLiteral("getFolderXML")), 1);

    FileFolderTreeItem* documents = itemAt(dialog, QStringLiteral("vmos://Documents"));
    documents->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));
    QCOMPARE(childNames(documents), QStringList({"Photos", "Work"}));
    QCOMPARE(session.emu.requestCount(QStringLiteral("getFolderXML")), 2);
    documents->setExpanded(false);
    documents->setExpanded(true);
    // Gives a wrongly repeated request time to reach the emulator; without the pause the count
    // would be compared before one could arrive.
    QTest::qWait(200);
    QCOMPARE(session.emu.requestCount(QStringLiteral("getFolderXML")), 2);
    // A deeper "Groups" is an ordinary folder.
    QCOMPARE(itemAt(dialog, QStringLiteral("vmos://Documents"))->childIndicatorPolicy(),
             QTreeWidgetItem::ShowIndicator);
    dialog->close();
}

void TestSelectFolder::userPickSurvivesLaterLevels()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    itemAt(dialog, QStringLiteral("vmos://Documents"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));

    // Music is chosen because it differs from Documents, the dialog's own choice, so a reset to
    // the default would be noticed.
    clickItem(dialog, itemAt(dialog, QStringLiteral("vmos://Music")));
    QCOMPARE(currentPath(dialog), QStringLiteral("vmos://Music"));
    QCOMPARE(label(dialog, "cloudPathLabel"), QStringLiteral("Cloud Drive/Music"));

    // Another level loads: the pick stays, and so does the label.
    itemAt(dialog, QStringLiteral("vmos://Documents/Work"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents/Work"));
    QCOMPARE(currentPath(dialog), QStringLiteral("vmos://Music"));
    QCOMPARE(label(dialog, "cloudPathLabel"), QStringLiteral("Cloud Drive/Music"));

    QSignalSpy accepted(dialog, &QDialog::accepted);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    // Read straight after the click: an accepted dialog with WA_DeleteOnClose is deleted once
    // control returns to the event loop.
    QCOMPARE(dialog->cloudPath(), QStringLiteral("vmos://Music"));
    QVERIFY(!dialog->isFavorite());
    // -1 stands for a plain folder, since 0 is already the type of a read-only share.
    QCOMPARE(dialog->favoriteType(), -1);
    dialog->close();
}

void TestSelectFolder::linkFoldersAskAgain()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    FileFolderTreeItem* linked = itemAt(dialog, QStringLiteral("vmos://Linked"));
    // Linked has no children but still offers the arrow, while the equally empty Music does not:
    // for a link folder the dialog can't tell beforehand that there is nothing to open.
    QCOMPARE(linked->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QCOMPARE(itemAt(dialog, QStringLiteral("vmos://Music"))->childIndicatorPolicy(),
             QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // The drive root was request 1, so the two expansions have to bring the count to 2 and then 3.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // A link folder is not marked as loaded even when its answer is in, so waitForLevel()
        // would time out here. The test waits for the client's signal instead, with a new spy in
        // each round.
        QSignalSpy level(client.get(), &QuorvelUnthreaded::selectFolderXML);
        linked->setExpanded(true);
        QVERIFY(level.wait(10000));
        QVERIFY(!linked->isLoaded());
        QCOMPARE(session.emu.requestCount(QStringLiteral("getFolderXML")), 1 + attempt);
        // Expanding an item that is already open does nothing, so it is collapsed before the next
        // round.
        linked->setExpanded(false);
    }
    dialog->close();
}

// An empty title means that OK is expected to accept the choice; otherwise it names the message
// that refuses it.
void TestSelectFolder::okChecks_data()
{
    QTest::addColumn<QString>("current");  // "" for none
    QTest::addColumn<QString>("title");

    QTest::newRow("none") << "" << "Missing Cloud folder path";
    QTest::newRow("drive root") << "vmos://" << "Can't choose Cloud Drive";
    QTest::newRow("following") << "Favorites://" << "Can't choose 'Following'";
    QTest::newRow("folder") << "vmos://Documents" << "";
}

void TestSelectFolder::okChecks()
{
    QFETCH(QString, current);
    QFETCH(QString, title);

    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // Set directly instead of by a click, since a click could not produce the row without a
    // current item.
    cloudTree(dialog)->setCurrentItem(current.isEmpty() ? nullptr : itemAt(dialog, current));
    QSignalSpy accepted(dialog, &QDialog::accepted);
    SeenBox seen;
    // Set up before the click, which returns after the message has been answered. With no message
    // expected nothing is set up, so no handler is left waiting for a later test's window.
    if (!title.isEmpty())
        answerBox(&seen, QMessageBox::Ok);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    if (title.isEmpty()) {
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog->cloudPath(), current);
        // Accepting drops what the tree loaded.
        QVERIFY(CloudSelectFolderCache::instance()->isEmpty());
    } else {
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.buttons, 1);
        // A refusal leaves the chooser open, so that the user can pick something else.
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dialog->isVisible());
    }
    dialog->close();
}

void TestSelectFolder::cloudOnlyModeSelectsOpenerPath()
{
    // Built here because openPair() passes neither this mode nor a cloud path.
    auto* dialog = new SelectFolderDialog(SelectFolderDialog::CloudOnly, client.get(), &user,
                                          QStringLiteral("/home/anna/Work"), QStringLiteral("vmos://Documents/Work"),
                                          QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select a remote folder"));
    // The label takes the opener's path at once, before the tree has loaded anything.
    QCOMPARE(label(dialog, "cloudPathLabel"), QStringLiteral("Cloud Drive/Documents/Work"));
    QVERIFY(!dialog->findChild<QTreeWidget*>()->topLevelItem(1));  // no "Following" root
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // The opener's folder is two levels down: nothing is current yet.
    QVERIFY(currentPath(dialog).isEmpty());
    // OK goes by the current item, not by the label: it refuses although the label already shows a
    // full path.
    SeenBox seen;
    answerBox(&seen, QMessageBox::Ok);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QCOMPARE(seen.title, QStringLiteral("Missing Cloud folder path"));

    itemAt(dialog, QStringLiteral("vmos://Documents"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));
    // The test selected nothing: the dialog makes the opener's folder current by itself as soon as
    // the level that contains it has loaded.
    QCOMPARE(currentPath(dialog), QStringLiteral("vmos://Documents/Work"));
    QSignalSpy accepted(dialog, &QDialog::accepted);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    dialog->close();
}

void TestSelectFolder::outageRetried()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // Planned after the root level is in, so that the fault meets the request for Documents and
    // not the one made on opening.
    session.emu.failNext(QStringLiteral("getFolderXML"), 1, 503);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::folderXMLFailed);
    itemAt(dialog, QStringLiteral("vmos://Documents"))->setExpanded(true);
    QVERIFY(failed.wait(10000));
    QLabel* loading = dialog->findChild<QLabel*>(QStringLiteral("remoteLoadingLabel"));
    QVERIFY(loading->isVisible());
    QCOMPARE(loading->text(), QStringLiteral("Failed to connect with Quorvel.\nTrying to reconnect..."));
    // While the connection is down the message takes the tree's place, and no folder can be
    // created.
    QVERIFY(!cloudTree(dialog)->isVisible());
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton"))->isEnabled());

    // The same level is asked for again after the wait.
    QElapsedTimer waited;
    waited.start();
    // The wait ends after 10000 ms, so retryInterval has to stay clearly below that for this test
    // to pass.
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));
    // The clock starts when the test has seen the failure, a little after the dialog began its own
    // wait; the 500 ms make up for that.
    QVERIFY(waited.elapsed() >= SelectFolderDialog::retryInterval - 500);
    QVERIFY(cloudTree(dialog)->isVisible());
    QVERIFY(!loading->isVisible());
    QCOMPARE(childNames(itemAt(dialog, QStringLiteral("vmos://Documents"))), QStringList({"Photos", "Work"}));
    dialog->close();
}

void TestSelectFolder::followedShares()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // "Following" comes before the drive in this mode.
    QTreeWidgetItem* following = cloudTree(dialog)->topLevelItem(0);
    QCOMPARE(following->text(0), QStringLiteral("Following"));
    // loadedFavorites is overloaded, so the signature has to be spelled out to pick one signal.
    QSignalSpy loaded(client.get(), qOverload<CloudFavoriteFolder*, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites));
    following->setExpanded(true);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(childNames(following), QStringList({"Holiday", "Plus", "Team"}));
    auto* holiday = static_cast<FileFolderTreeItem*>(following->child(0));
    QVERIFY(holiday->path().endsWith(QStringLiteral("Holiday")));
    // The exact set of flags is compared: without ItemIsEditable a followed share can't be renamed
    // in the tree, unlike the folders in renameFromTheTree().
    QCOMPARE(holiday->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(static_cast<FileFolderTreeItem*>(following->child(1))->favoriteType(), 1);
    QCOMPARE(static_cast<FileFolderTreeItem*>(following->child(2))->favoriteType(), 2);

    // The dialog's share getters describe the current item, so the share is picked before they are
    // read.
    clickItem(dialog, holiday);
    QVERIFY(dialog->isFavorite());
    QCOMPARE(dialog->favoriteType(), 0);
    QCOMPARE(dialog->favoriteId(), holidayFavorite);
    QCOMPARE(dialog->sharingUsername(), QStringLiteral("olle"));
    QVERIFY(!dialog->webShareId().isEmpty());
    QCOMPARE(label(dialog, "cloudPathLabel"), holiday->path());

    // Each expansion of "Following" asks again and replaces the shares.
    following->setExpanded(false);
    following->setExpanded(true);
    // wait() needs a new emission, so the answer to the first expansion does not count here.
    QVERIFY(loaded.wait(10000));
    // Three and not six: the old items were removed. `holiday` pointed to one of them and must not
    // be used from here on.
    QCOMPARE(following->childCount(), 3);

    // Moving to a plain folder has to clear the share's details, or the pair would be set up with
    // the id of a share the user has left.
    clickItem(dialog, itemAt(dialog, QStringLiteral("vmos://Music")));
    QVERIFY(!dialog->isFavorite());
    QCOMPARE(dialog->favoriteType(), -1);
    QVERIFY(dialog->favoriteId().isEmpty());
    dialog->close();
}

void TestSelectFolder::newCloudFolderGetsUniqueName()
{
    // Made before the dialog opens, so that the level it loads already contains the name.
    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://Documents/Photos - 1")).isEmpty());
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    itemAt(dialog, QStringLiteral("vmos://Documents"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));
    // "Photos" and "Photos - 1" are both taken, so counting goes on to 2.
    QCOMPARE(SelectFolderDialog::uniqueFolderName(QStringLiteral("Photos"), QStringLiteral("vmos://Documents")),
             QStringLiteral("Photos - 2"));
    // A slash at the end of the parent makes no difference: "Work" is still found to be taken and
    // gets the first number.
    QCOMPARE(SelectFolderDialog::uniqueFolderName(QStringLiteral("Work"), QStringLiteral("vmos://Documents/")),
             QStringLiteral("Work - 1"));
    QCOMPARE(SelectFolderDialog::uniqueFolderName(QStringLiteral("New"), QStringLiteral("vmos://Documents")),
             QStringLiteral("New"));
    // An unknown parent has no names to clash with, so the wish comes back unchanged.
    QCOMPARE(SelectFolderDialog::uniqueFolderName(QStringLiteral("Photos"), QStringLiteral("vmos://Nowhere")),
             QStringLiteral("Photos"));

    cloudTree(dialog)->setCurrentItem(itemAt(dialog, QStringLiteral("vmos://Documents")));
    answerName(QStringLiteral("Photos"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton")), Qt::LeftButton);
    // The new folder becomes current once the cloud has confirmed it, which is after the click has
    // returned; hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(currentPath(dialog), QStringLiteral("vmos://Documents/Photos - 2"), 10000);
    // Asked of the emulator too, since the item in the tree alone would not prove that the folder
    // exists in the cloud.
    QVERIFY(!session.emu.folderId(session.user, QStringLiteral("vmos://Documents/Photos - 2")).isEmpty());
    FileFolderTreeItem* made = itemAt(dialog, QStringLiteral("vmos://Documents/Photos - 2"));
    // A folder just made has no content to fetch, so it counts as loaded from the start.
    QVERIFY(made->isLoaded());
    QCOMPARE(label(dialog, "cloudPathLabel"), QStringLiteral("Cloud Drive/Documents/Photos - 2"));

    // Directly below the drive root the name follows "vmos://".
    cloudTree(dialog)->setCurrentItem(itemAt(dialog, QStringLiteral("vmos://")));
    answerName(QStringLiteral("Top"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentPath(dialog), QStringLiteral("vmos://Top"), 10000);
    QVERIFY(!session.emu.folderId(session.user, QStringLiteral("vmos://Top")).isEmpty());

    // The made folder stays chosen when further levels load.
    itemAt(dialog, QStringLiteral("vmos://Documents/Work"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents/Work"));
    QCOMPARE(currentPath(dialog), QStringLiteral("vmos://Top"));
    dialog->close();
}

void TestSelectFolder::newCloudFolderNamesChecked()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    QPushButton* button = dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton"));

    // No current item: only the message.
    cloudTree(dialog)->setCurrentItem(nullptr);
    SeenBox missing;
    answerBox(&missing, QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(missing.title, QStringLiteral("Missing Cloud folder parent"));

    // Names that would leave the parent, or name nothing, are refused and
    // asked for again; cancelling then ends the creation.
    cloudTree(dialog)->setCurrentItem(itemAt(dialog, QStringLiteral("vmos://Music")));
    // Compared again after the loop, to show that a refused name does not reach the cloud.
    const int before = session.emu.requestCount(QStringLiteral("newFolder"));
    // ".." and "a/b" would end up somewhere other than directly in Music; the null string and the
    // blanks name nothing. Null is typed as an empty name here, as refuseThenCancel() does not
    // treat it as a cancel the way answerName() does.
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("a/b"), QString(), QStringLiteral("  ")}) {
        // New in each round, so that a title noted for the previous name can't pass for this one.
        SeenBox refused;
        refuseThenCancel(bad, &refused);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(refused.title, QStringLiteral("Create New Remote Folder"));
    }
    // Leaves time for a request that should not have been sent to show up in the count.
    QTest::qWait(200);
    QCOMPARE(session.emu.requestCount(QStringLiteral("newFolder")), before);
    QCOMPARE(session.emu.tree(session.user, QStringLiteral("vmos://Music")), QStringList());

    // After the cancel the button works again.
    answerName(QStringLiteral("Live"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentPath(dialog), QStringLiteral("vmos://Music/Live"), 10000);
    dialog->close();
}

void TestSelectFolder::failedCreationRetried()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    cloudTree(dialog)->setCurrentItem(itemAt(dialog, QStringLiteral("vmos://Music")));
    // Set after the first level has loaded and for newFolder alone, so the listing is not affected
    // and the failure comes from the creation.
    session.emu.failNext(QStringLiteral("newFolder"), 1, 500);
    SeenBox failed;
    whenShown<QInputDialog>([&failed](QInputDialog* input) {
        input->setTextValue(QStringLiteral("Broken"));
        input->accept();
        // The answer to the failure message is set up once the name has been given, as that
        // message is the next window expected.
        answerBox(&failed, QMessageBox::Ok);
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton")), Qt::LeftButton);
    // The failure comes back with the server's answer, after the click has returned, so the title
    // is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(failed.title, QStringLiteral("Failed to create folder"), 10000);
    QCOMPARE(failed.text, QStringLiteral("Failed to create a new folder on Quorvel,\nplease try again. "));
    QCOMPARE(failed.buttons, 2);

    // OK: the name is asked for again after the wait, for the item current then.
    bool askedAgain = false;
    QElapsedTimer waited;
    waited.start();
    // Set up before the retry is due. Cancelling ends the creation here, so no second request
    // follows. The handler writes to a local variable, and the wait below keeps that alive until
    // it has run.
    whenShown<QInputDialog>([&askedAgain](QInputDialog* input) {
        askedAgain = true;
        input->reject();
    });
    // The 15 seconds have to cover the whole retryInterval, which passes before the question
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(askedAgain, 15000);
    QVERIFY(waited.elapsed() >= SelectFolderDialog::retryInterval - 500);
    dialog->close();
}

// A parent the chooser's cache no longer holds is looked up in the cloud
// first; once that lookup has answered it is freed, while the chooser stays
// open.
void TestSelectFolder::parentLookupFreed()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    cloudTree(dialog)->setCurrentItem(itemAt(dialog, QStringLiteral("vmos://Music")));
    // Empties the cache behind the open dialog. The tree keeps its items, so Music is still
    // current, but its entry is gone and the button has to fetch it again.
    CloudSelectFolderCache::clear();
    QCOMPARE(ResolvePathRequest::liveCount(), 0);

    // -1 marks that the question was not asked, which a count of 0 could not be told apart from.
    int livingWhileAsked = -1;
    whenShown<QInputDialog>([&livingWhileAsked](QInputDialog* input) {
        livingWhileAsked = ResolvePathRequest::liveCount();
        // Cancelled, because the test is about the lookup; no folder is left behind in Music.
        input->reject();
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newRemoteFolderButton")), Qt::LeftButton);
    // The name is asked for within the lookup's answer: the lookup ran.
    QTRY_COMPARE_WITH_TIMEOUT(livingWhileAsked, 1, 10000);
    // The lookup is still alive while its answer is being handled, so it is freed some time after
    // the question closes, not at once.
    QTRY_COMPARE(ResolvePathRequest::liveCount(), 0);
    // The dialog is still open, so the lookup was not merely freed along with it.
    QVERIFY(dialog->isVisible());
    dialog->close();
}

void TestSelectFolder::newLocalFolder()
{
    // Removes the folder made below together with itself when the test ends.
    QTemporaryDir dir;
    auto* dialog = new SelectFolderDialog(SelectFolderDialog::LocalOnly, client.get(), &user, dir.path(),
                                          QString(), QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select a local folder"));
    QCOMPARE(dialog->localPath(true), dir.path());
    QVERIFY(dialog->findChild<QTabWidget*>(QStringLiteral("localTabWidget"))->isVisible());

    // A refused name is asked for again; a good one is made and chosen.
    SeenBox refused;
    // Question, message and second question follow each other inside the click, so each handler
    // sets up the next one when its own window has been answered.
    whenShown<QInputDialog>([&refused](QInputDialog* input) {
        input->setTextValue(QStringLiteral(".."));
        input->accept();
        whenShown<QMessageBox>([&refused](QMessageBox* box) {
            refused.title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            answerName(QStringLiteral("Made here"));
        });
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newLocalFolderButton")), Qt::LeftButton);
    // Compared without polling: a local folder needs no answer from a server, and the whole
    // exchange is over when the click returns.
    QCOMPARE(refused.title, QStringLiteral("Create New Local Folder"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Made here"))).isDir());
    // Exactly one entry: the refused name left nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Made here"}));
    QCOMPARE(dialog->localPath(true), dir.filePath(QStringLiteral("Made here")));
    QCOMPARE(label(dialog, "localPathLabel"), dir.filePath(QStringLiteral("Made here")));

    QSignalSpy accepted(dialog, &QDialog::accepted);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    dialog->close();

    // A pair with no local folder given starts at the home folder.
    SelectFolderDialog pair(SelectFolderDialog::FolderPair, client.get(), &user, QString(), QString(),
                            QStringLiteral("de"));
    // This dialog lives on the stack and is not shown; its paths and labels are set by the
    // constructor.
    QCOMPARE(pair.localPath(true), QDir::homePath());
    QCOMPARE(label(&pair, "localPathLabel"), QDir::homePath());
    // Built with "de" where openPair() uses "en": in that language the label has to be allowed a
    // width of at least 145 pixels.
    QVERIFY(pair.findChild<QLabel*>(QStringLiteral("label"))->maximumWidth() >= 145);
}

void TestSelectFolder::renameFromTheTree()
{
    // Made before the dialog opens, so that it arrives with the first level; a folder of its own
    // keeps the names the other tests depend on unchanged.
    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://Renamed here")).isEmpty());
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    FileFolderTreeItem* item = itemAt(dialog, QStringLiteral("vmos://Renamed here"));

    // A refused rename ends the pending one and shows the old name again.
    session.emu.failNext(QStringLiteral("modifyFolder"), 1, 500);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::renameFailed);
    // Changing the text is what starts the rename, just as editing the item in place would.
    item->setText(0, QStringLiteral("Refused"));
    QVERIFY(failed.wait(10000));
    QCOMPARE(item->text(0), QStringLiteral("Renamed here"));
    // The path stayed at the old name during the attempt, so nothing has to be undone there.
    QCOMPARE(item->path(), QStringLiteral("vmos://Renamed here"));

    // So the next one goes out, and its path follows once it is confirmed.
    QSignalSpy renamed(client.get(), &QuorvelUnthreaded::folderRenamed);
    item->setText(0, QStringLiteral("Renamed there"));
    // The path is compared after the confirmation, since until then it still names the folder as
    // the cloud knows it.
    QVERIFY(renamed.wait(10000));
    QCOMPARE(item->path(), QStringLiteral("vmos://Renamed there"));
    QVERIFY(!session.emu.folderId(session.user, QStringLiteral("vmos://Renamed there")).isEmpty());
    dialog->close();
}

void TestSelectFolder::cancelEmptiesCache()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // Shows that the level did fill the cache; otherwise finding it empty after the cancel would
    // prove nothing.
    QVERIFY(!CloudSelectFolderCache::instance()->isEmpty());
    QSignalSpy rejected(dialog, &QDialog::rejected);
    // Cancelling also closes the dialog, which then deletes itself, so no close() follows and the
    // pointer is not used again.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(CloudSelectFolderCache::instance()->isEmpty());
}

void TestSelectFolder::screenshot()
{
    SelectFolderDialog* dialog = openPair();
    waitForLevel(dialog, QStringLiteral("vmos://"));
    // One level is opened so that the picture shows nested folders as well as the top of the
    // drive.
    itemAt(dialog, QStringLiteral("vmos://Documents"))->setExpanded(true);
    waitForLevel(dialog, QStringLiteral("vmos://Documents"));
    QVERIFY(saveScreenshot(dialog, QStringLiteral("selectfolderdialog")));
    dialog->close();

    // The second picture shows the mode for local folders, which openPair() does not offer.
    auto* local = new SelectFolderDialog(SelectFolderDialog::LocalOnly, client.get(), &user, QDir::homePath(),
                                         QString(), QString());
    local->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(saveScreenshot(local, QStringLiteral("selectfolderdialog_local")));
    local->close();
}

// Supplies main() with an application object and runs the private slots. The class is declared in
// a .cpp file, so the code moc writes for its Q_OBJECT has to be included below.
QTEST_MAIN(TestSelectFolder)
#include "tst_selectfolder.moc"
