// The folder grid models: the grid seen through QAbstractItemModelTester,
// category totals, adding and removing folders, the default folder in a
// temporary home, snapshot look-ups and deleting trees.

#include "viewtesting.h"

#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace ViewTesting;

namespace {

// Succeeds only when the file could be opened and the one byte went in. WriteOnly truncates a file
// already there, and the QFile closes it on leaving the function.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Qt Test calls the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. The sync models are built on the one user below, so
// folders listed by one row would be seen by the next unless cleanup() took them out in between.
class TestFolderModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void gridUnderTester_data();
    void gridUnderTester();
    void headersFlagsAndEdits();
    void removingTheSeventhFolderRemovesARow();
    void categoryTotals();
    void addingKeepsSuggestionsAndRefusesDuplicates();
    void addingRefusesASecondPairing_data();
    void addingRefusesASecondPairing();
    void defaultFolder_data();
    void defaultFolder();
    void defaultFolderCaseFix();
    void defaultFolderStaysWhereListed();
    void twoPairingsSettledAtStart_data();
    void twoPairingsSettledAtStart();
    void defaultFolderListedOnTheGuiThread();
    void findSnapshotEntry_data();
    void findSnapshotEntry();
    void removeDirRecursive();

private:
    // Shared by the tests that use FolderModelSync. The models are locals and die with their test,
    // while this object and what is listed in it live on until cleanup().
    User user;
    // HOME as it was before any test pointed it at a temporary folder.
    QByteArray savedHome;
};

// Runs once, before the first test. If the database does not open, Qt Test runs none of the test
// functions. HOME has to be read here, since later tests overwrite it.
void TestFolderModels::initTestCase()
{
    QVERIFY(openDatabase());
    savedHome = qgetenv("HOME");
}

// Runs after each data row, also when a failed check returned early from the test. That makes it
// the right place to put HOME back: a line at the end of a test would be skipped by a failure.
void TestFolderModels::cleanup()
{
    freeFolders(&user);
    qputenv("HOME", savedHome);
}

void TestFolderModels::gridUnderTester_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("rows");
    // The grid is 6 columns wide and keeps one row even when empty. So 0 folders give 1 row, 7
    // spill one folder into a second row, and 12 fill two rows exactly without opening a third.
    for (bool follow : {false, true}) {
        const char* kind = follow ? "follow" : "sync";
        QTest::addRow("%s, 0 folders", kind) << follow << 0 << 1;
        QTest::addRow("%s, 7 folders", kind) << follow << 7 << 2;
        QTest::addRow("%s, 12 folders", kind) << follow << 12 << 2;
    }
}

void TestFolderModels::gridUnderTester()
{
    QFETCH(bool, follow);
    QFETCH(int, folders);
    QFETCH(int, rows);

    FolderModelSync syncModel(&user);
    FolderModelFollow followModel;
    // The cast gives both branches of the conditional a common type, because the two model classes
    // are unrelated pointers to the compiler. From here on the shared checks go through the base
    // class only.
    FolderModel* model = follow ? static_cast<FolderModel*>(&followModel) : &syncModel;
    // Attached while the model is still empty, so that it sees each later change announced. In
    // QtTest mode a broken model rule counts as a failure of this test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 0);

    QList<SyncFolder*> made;
    if (follow) {
        for (int i = 0; i < folders; ++i)
            made.append(followModel.addNewFolder(QStringLiteral("/f/%1").arg(i),
                                                 QStringLiteral("Favorites://%1").arg(i)));
    } else {
        // The sync model shows the folders of the user, so these are listed there directly,
        // whereas the follow model is given its own through addNewFolder().
        fill(&user, folders);
        made = user.folders();
    }
    // Folders put straight into the user did not pass through the model, so the row and column
    // counts are brought up to date by hand before they are compared.
    model->updateRowCount();
    model->updateColumnCount();
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(model->columnCount(), 6);

    // Folder i sits at row i / 6, column i % 6. With 7 folders, i = 6 is checked at row 1, column
    // 0, and i = 7 to 11 are the empty cells after it, which must give no data and no folder.
    for (int i = 0; i < 12; ++i) {
        const QModelIndex cell = model->index(i / 6, i % 6);
        if (i < folders) {
            QCOMPARE(model->data(cell).toString(), QStringLiteral("%1,%2").arg(i / 6).arg(i % 6));
            QCOMPARE(model->folderAtCell(i / 6, i % 6), made.at(i));
            QCOMPARE(model->folderRow(made.at(i)), i / 6);
            QCOMPARE(model->folderColumn(made.at(i)), i % 6);
        } else {
            QVERIFY(!model->data(cell).isValid());
            QVERIFY(!model->folderAtCell(i / 6, i % 6));
        }
    }
    // Out-of-range cells must be refused and not folded into the list. With 7 folders, row 0 and
    // column 6 would work out as index 6, which is a real folder, if only row * 6 + column were
    // looked at.
    QVERIFY(!model->folderAtCell(0, 6));
    QVERIFY(!model->folderAtCell(-1, 0));

    // A folder in and out again, with the tester watching every change.
    SyncFolder* extra = follow ? followModel.addFolder(folder(QStringLiteral("/f/x"),
                                                              QStringLiteral("Favorites://x")))
                               : syncModel.addNewFolder(QStringLiteral("/home/u/extra"),
                                                        QStringLiteral("vmos://Sync/extra"));
    QVERIFY(extra);
    QCOMPARE(model->folderCount(), folders + 1);
    // Sorting while the extra folder is still listed puts a reordering under the tester as well,
    // between the insertion and the removal.
    model->sortFolders();
    model->removeFolder(extra);
    QCOMPARE(model->folderCount(), folders);
    // A folder that is not listed reports row 0 and column -1, the same pair that -1 / 6 and -1 %
    // 6 give. Row 0 is also a valid answer, so only the column tells a caller that the folder is
    // missing.
    QCOMPARE(model->folderRow(extra), 0);
    QCOMPARE(model->folderColumn(extra), -1);
    QCOMPARE(model->rowCount(), rows);
    // removeFolder() takes the folder out of the list but leaves the object alive, so the caller
    // has to delete it.
    delete extra;
    if (follow) {
        followModel.clearFolders();
        QCOMPARE(followModel.folderCount(), 0);
        QCOMPARE(followModel.rowCount(), 1);
        // A test body does not return to the event loop, so deletions posted with deleteLater()
        // are carried out here, while the model still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TestFolderModels::headersFlagsAndEdits()
{
    FolderModelFollow model;
    model.addNewFolder(QStringLiteral("/f/a"), QStringLiteral("Favorites://a"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Column 2"));
    QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("Row 2"));
    // Header texts exist for the display role alone. Other roles get an invalid value.
    QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::ToolTipRole).isValid());
    const QModelIndex cell = model.index(0, 0);
    QVERIFY(model.flags(cell) & Qt::ItemIsEditable);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // An edit is accepted and announced, yet the cell goes on showing its own position: the text
    // comes from row and column, not from what was written.
    QVERIFY(model.setData(cell, QStringLiteral("9,9"), Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.data(cell).toString(), QStringLiteral("0,0"));
    // Only the edit role is accepted, so the same text under the display role is turned down.
    QVERIFY(!model.setData(cell, QStringLiteral("9,9"), Qt::DisplayRole));
    model.clearFolders();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFolderModels::removingTheSeventhFolderRemovesARow()
{
    FolderModelSync model(&user);
    fill(&user, 7);
    model.updateRowCount();
    model.updateColumnCount();
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Index 6 is the only folder in the second row, so taking it out must remove exactly that row.
    SyncFolder* seventh = model.folderAt(6);
    model.removeFolder(seventh);
    QCOMPARE(removed.count(), 1);
    // The arguments of rowsRemoved are parent, first and last. Both first and last are 1 here: one
    // row went, and it was the second.
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 1);
    // Removing also stops work on the folder: its status becomes 5 and its snapshot is marked
    // aborted. Both can still be read because the object outlives its place in the list.
    QCOMPARE(seventh->status(), 5);
    QVERIFY(seventh->snapshot()->isAborted());
    delete seventh;
}

void TestFolderModels::categoryTotals()
{
    FolderModelSync model(&user);
    fill(&user, 2);
    SyncFolder* first = user.folderAt(0);
    SyncFolder* second = user.folderAt(1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The category follows from the file name's extension, at any depth in the tree. The unknown
    // extension is there to land in Other.
    first->addFilePath(QStringLiteral("a/report.pdf"), 100, now);
    first->addFilePath(QStringLiteral("holiday.jpg"), 200, now);
    first->addFilePath(QStringLiteral("b/c/notes.unknownext"), 7, now);
    // The LL suffix makes the product 64-bit. 5 GiB is 5368709120 bytes, beyond a 32-bit int, so
    // this also shows that the totals are not cut short.
    second->addFilePath(QStringLiteral("film.mkv"), 5LL * 1024 * 1024 * 1024, now);
    second->addFilePath(QStringLiteral("song.mp3"), 30, now);
    second->addFilePath(QStringLiteral("letter.txt"), 1, now);

    // Counted from the trees, not only lowered on removals.
    QSignalSpy reported(&model, &FolderModel::categorySizeChanged);
    model.countAfterRun();
    // The totals may arrive after countAfterRun() has returned, so the event loop is kept running
    // until five reports are in. Reading the sizes before that could find old numbers.
    QTRY_COMPARE(reported.count(), 5);
    // Totals run across folders: 100 from report.pdf in the first and 1 from letter.txt in the
    // second.
    QCOMPARE(model.categorySize(Utility::Documents), 101);
    QCOMPARE(model.categorySize(Utility::Pictures), 200);
    QCOMPARE(model.categorySize(Utility::Music), 30);
    QCOMPARE(model.categorySize(Utility::Video), 5LL * 1024 * 1024 * 1024);
    QCOMPARE(model.categorySize(Utility::Other), 7);
    // Unclassified reads the same total as Other, and a category value outside the known ones, as
    // in the next line, gives 0.
    QCOMPARE(model.categorySize(Utility::Unclassified), 7);
    QCOMPARE(model.categorySize(Utility::FileCategory(7)), 0);

    // A removal lowers the totals by that folder's bytes, once.
    reported.clear();
    model.removeFolder(second);
    // Here the five reports must be there as soon as removeFolder() returns, with no event loop in
    // between. The fourth is Video, down from 5 GiB to 0.
    QCOMPARE(reported.count(), 5);
    QCOMPARE(reported.at(3).at(0).value<Utility::FileCategory>(), Utility::Video);
    QCOMPARE(reported.at(3).at(1).toLongLong(), 0);
    QCOMPARE(model.categorySize(Utility::Documents), 100);
    QCOMPARE(model.categorySize(Utility::Music), 0);
    // The folder is no longer listed, so this call must change nothing. Subtracting its bytes a
    // second time would take Documents from 100 to 99.
    model.removeFolder(second);
    QCOMPARE(model.categorySize(Utility::Documents), 100);
    QCOMPARE(model.categorySize(Utility::Pictures), 200);
    delete second;
}

void TestFolderModels::addingKeepsSuggestionsAndRefusesDuplicates()
{
    // Earlier tests also add folders through a model, so the database is opened anew and the
    // stored-folder counts below can start at 0.
    QVERIFY(openDatabase());
    FolderModelSync model(&user);
    // Proposed by another device with only a name for a local path: stays
    // inactive and unstored until the user gives it a folder.
    SyncFolder* suggested = model.addNewFolder(QStringLiteral("Photos"),
                                               QStringLiteral("vmos://Sync/Photos"), true);
    QVERIFY(suggested);
    QVERIFY(suggested->isSuggested());
    QVERIFY(suggested->isInactivated());
    QCOMPARE(storedFolders(), 0);

    SyncFolder* own = model.addNewFolder(QStringLiteral("/home/u/Docs"),
                                         QStringLiteral("vmos://Sync/Docs"));
    QVERIFY(own);
    QVERIFY(!own->isInactivated());
    QCOMPARE(storedFolders(), 1);
    QCOMPARE(model.folderCount(), 2);

    // The same pair again is refused by the list, and neither stored nor
    // announced.
    QSignalSpy rows(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // Built switched off, so the check below can tell that a refused folder is not activated on
    // the way. The model does not take it over either, which is why the test deletes it at the
    // end.
    auto* twin = folder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"), 0, true);
    QVERIFY(!model.addFolder(twin));
    QVERIFY(twin->isInactivated());
    QVERIFY(!model.addNewFolder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs")));
    QCOMPARE(storedFolders(), 1);
    QCOMPARE(model.folderCount(), 2);
    QCOMPARE(rows.count(), 0);
    QCOMPARE(cells.count(), 0);
    delete twin;
}

void TestFolderModels::addingRefusesASecondPairing_data()
{
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<bool>("suggested");
    QTest::addColumn<bool>("listed");
    QTest::newRow("the same cloud folder") << "/home/u/Other" << "vmos://Sync/Docs" << false << false;
    QTest::newRow("the folder around it") << "/home/u/Other" << "vmos://Sync" << false << false;
    QTest::newRow("a folder inside it") << "/home/u/Other" << "vmos://Sync/Docs/Sub" << false << false;
    QTest::newRow("another device's suggestion of it") << "Docs" << "vmos://Sync/Docs" << true << false;
    // Docs2 starts with the same letters as Docs but is a sibling, not a child. A comparison of
    // bare prefixes would refuse it; the match has to end at a path separator.
    QTest::newRow("a name that begins alike") << "/home/u/Other" << "vmos://Sync/Docs2" << false << true;
}

void TestFolderModels::addingRefusesASecondPairing()
{
    // Whoever adds a folder (a dialog, the default folder's set-up, another
    // device's document, a followed share), the model refuses a second
    // pairing of a cloud folder, or of one around or inside it, even from
    // an inactive folder: neither listed, nor stored, nor announced.
    QFETCH(QString, localPath);
    QFETCH(QString, cloudPath);
    QFETCH(bool, suggested);
    QFETCH(bool, listed);
    QVERIFY(openDatabase());
    FolderModelSync model(&user);
    SyncFolder* docs = model.addNewFolder(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    QVERIFY(docs);
    // Switched off first, to show that an inactive folder still keeps its cloud folder taken.
    docs->updateInactivated(true);
    QSignalSpy rows(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.addNewFolder(localPath, cloudPath, suggested) != nullptr, listed);
    QCOMPARE(model.folderCount(), listed ? 2 : 1);
    QCOMPARE(storedFolders(), listed ? 2 : 1);
    if (!listed)
        QCOMPARE(rows.count(), 0);
}

void TestFolderModels::defaultFolder_data()
{
    QTest::addColumn<QStringList>("dirs");        // made in the temporary home first
    QTest::addColumn<QString>("listedAtDefault"); // type of a folder listed at the path, "" none
    QTest::addColumn<QString>("base");            // where the default folder ends up
    QTest::addColumn<QStringList>("afterDirs");   // folders of the base afterwards

    QTest::newRow("created in the documents folder")
        << QStringList{QStringLiteral("Documents")} << QString() << QStringLiteral("Documents")
        << QStringList{QStringLiteral("Quorvel")};
    // Without a documents folder the base is the home folder itself. The .config entry is the one
    // the test makes there, and it shows up because hidden folders are listed too.
    QTest::newRow("home without a documents folder")
        << QStringList() << QString() << QString()
        << QStringList{QStringLiteral(".config"), QStringLiteral("Quorvel")};
    // Needs a file system that tells upper from lower case. The existing folder must be neither
    // renamed nor adopted, so both names are there afterwards.
    QTest::newRow("another case beside it is the user's own")
        << QStringList{QStringLiteral("Documents/quorvel")} << QString()
        << QStringLiteral("Documents")
        << QStringList{QStringLiteral("Quorvel"), QStringLiteral("quorvel")};
    QTest::newRow("listed ordinary folder becomes the default one")
        << QStringList{QStringLiteral("Documents/Quorvel")} << QStringLiteral("0")
        << QStringLiteral("Documents") << QStringList{QStringLiteral("Quorvel")};
}

void TestFolderModels::defaultFolder()
{
    QFETCH(QStringList, dirs);
    QFETCH(QString, listedAtDefault);
    QFETCH(QString, base);
    QFETCH(QStringList, afterDirs);

    QTemporaryDir home;
    // The environment is set before the model is built, so look-ups of the home folder end in the
    // temporary one. XDG_CONFIG_HOME goes along with it because QStandardPaths on Linux reads the
    // documents location from user-dirs.dirs in that folder.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/.config"));
    for (const QString& dir : dirs)
        QVERIFY(QDir(home.path()).mkpath(dir));
    const QString baseDir = base.isEmpty() ? home.path() : home.path() + QLatin1Char('/') + base;
    const QString expected = baseDir + QStringLiteral("/Quorvel");

    FolderModelSync model(&user);
    // An old default folder elsewhere is demoted to an ordinary one.
    SyncFolder* old = folder(QStringLiteral("/elsewhere/Quorvel"), QStringLiteral("vmos://Sync/Old"), 1);
    user.addFolder(old);
    SyncFolder* listed = nullptr;
    if (!listedAtDefault.isEmpty()) {
        listed = folder(expected, QStringLiteral("vmos://Documents/Quorvel"), listedAtDefault.toInt());
        // Deliberately unlike a default folder, so that the change to two-way mode and sync mode 1
        // can be seen further down.
        listed->setFolderMode(SyncFolder::UploadMode);
        listed->setFolderSyncMode(0);
        user.addFolder(listed);
    }
    model.setupQuorvelSyncFolder();

    QCOMPARE(user.quorvelFolderPath(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    QStringList names = QDir(baseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                QDir::Name);
    QCOMPARE(names, afterDirs);
    QCOMPARE(old->folderType(), 0);
    // Two in every row: the demoted folder plus either the listed one taken over or a newly made
    // one. A third would mean that the listed folder had been paired again.
    QCOMPARE(user.folderCount(), 2);
    // The default folder has to come first, although the old one was added before it.
    SyncFolder* chosen = user.folderAt(0);
    QCOMPARE(chosen->localPath(), expected);
    QCOMPARE(chosen->folderType(), 1);
    QCOMPARE(chosen->cloudPath(), QStringLiteral("vmos://Documents/Quorvel"));
    if (listed) {
        QCOMPARE(chosen, listed);
        QCOMPARE(listed->folderMode(), int(SyncFolder::BidirectionalMode));
        QCOMPARE(listed->folderSyncMode(), 1);
    }
    // A second run finds it listed and changes nothing.
    model.setupQuorvelSyncFolder();
    QCOMPARE(user.folderCount(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFolderModels::defaultFolderCaseFix()
{
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("QUORVEL")));
    // The file shows that the folder was renamed with its contents, not replaced by an empty one.
    QVERIFY(touch(base.path() + QStringLiteral("/QUORVEL/kept.txt")));
    QVERIFY(FolderModelSync::fixFolderNameCase(base.path(), QStringLiteral("Quorvel")));
    QVERIFY(QFile::exists(base.path() + QStringLiteral("/Quorvel/kept.txt")));
    // The exact name present: nothing to fix.
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("qUORVEL")));
    QVERIFY(!FolderModelSync::fixFolderNameCase(base.path(), QStringLiteral("Quorvel")));
    QVERIFY(QDir(base.path() + QStringLiteral("/qUORVEL")).exists());

    // The second step fails: the folder gets its old name back instead of
    // staying under the temporary one.
    QTemporaryDir other;
    QVERIFY(QDir(other.path()).mkdir(QStringLiteral("quorvel")));
    QStringList steps;
    // The third argument stands in for the actual rename. It notes each step and fails only the
    // one to the final name, so the moves to the temporary name and back really happen on disk.
    const bool renamed = FolderModelSync::fixFolderNameCase(
        other.path(), QStringLiteral("Quorvel"),
        [&steps](const QString& dir, const QString& from, const QString& to) {
            steps << from + QStringLiteral(">") + to;
            if (to == QLatin1String("Quorvel"))
                return false;
            return QDir(dir).rename(from, to);
        });
    QVERIFY(!renamed);
    // Three steps are expected: to the temporary name, the failed move to the wanted name, and the
    // way back to the original one.
    QCOMPARE(steps, (QStringList{QStringLiteral("quorvel>this is a temp folder"),
                                 QStringLiteral("this is a temp folder>Quorvel"),
                                 QStringLiteral("this is a temp folder>quorvel")}));
    QCOMPARE(QDir(other.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("quorvel")});
}

void TestFolderModels::defaultFolderStaysWhereListed()
{
    // The default folder was made in the home folder; later a documents
    // folder appears. The listed folder stays the default where it is, and
    // the user's default-folder path follows it: no second folder for the
    // same cloud folder is made under the documents folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const QString kept = home.path() + QStringLiteral("/Quorvel");
    QVERIFY(QDir().mkpath(kept));
    FolderModelSync model(&user);
    // Names the documents folder outright, so the test does not hang on how it would be found from
    // HOME.
    model.setDocumentsPath(home.path() + QStringLiteral("/Documents"));
    SyncFolder* listed = folder(kept, QStringLiteral("vmos://Documents/Quorvel"), 1);
    user.addFolder(listed);
    model.setupQuorvelSyncFolder();
    QCOMPARE(user.folderCount(), 1);
    QCOMPARE(user.folderAt(0), listed);
    QCOMPARE(listed->folderType(), 1);
    QCOMPARE(user.quorvelFolderPath(), kept);
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Documents/Quorvel")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFolderModels::twoPairingsSettledAtStart_data()
{
    // Folders as an earlier version left them: "local|cloud|type", the
    // older first, and "|off" for one the user had switched off.
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("switchedOff"); // local paths inactivated now
    QTest::addColumn<QStringList>("others");      // older folders of another account here
    // The last field is the folder type, and 1 marks the default folder. It wins over an older
    // ordinary folder on the same cloud folder, so the first line is switched off although it came
    // first.
    QTest::newRow("a second default folder")
        << QStringList{"/home/u/Quorvel|vmos://Documents/Quorvel|0",
                       "/home/u/Documents/Quorvel|vmos://Documents/Quorvel|1"}
        << QStringList{"/home/u/Quorvel"} << QStringList();
    QTest::newRow("the parent of the default folder's cloud folder")
        << QStringList{"/home/u/Documents/Quorvel|vmos://Documents/Quorvel|1",
                       "/home/u/Work|vmos://Documents|0"}
        << QStringList{"/home/u/Work"} << QStringList();
    QTest::newRow("else the older stays")
        << QStringList{"/home/u/A|vmos://Sync/A|0", "/home/u/B|vmos://Sync/A/Sub|0"}
        << QStringList{"/home/u/B"} << QStringList();
    // Being active counts for more than being older. The first folder is already off, so there is
    // no conflict left and nothing to switch off or report.
    QTest::newRow("an active one before one switched off")
        << QStringList{"/home/u/A|vmos://Sync/A|0|off", "/home/u/B|vmos://Sync/A|0"} << QStringList()
        << QStringList();
    QTest::newRow("apart") << QStringList{"/home/u/A|vmos://Sync/A|0", "/home/u/B|vmos://Sync/B|0"}
                           << QStringList() << QStringList();
    // The same default folder of two accounts: a file of one reached the
    // other's cloud. The newer pairing goes off; one beside it stays.
    QTest::newRow("another account's older folder")
        << QStringList{"/home/u/Documents/Quorvel|vmos://Documents/Quorvel|1", "/home/u/Mine|vmos://Mine|0"}
        << QStringList{"/home/u/Documents/Quorvel"} << QStringList{"/home/u/Documents/Quorvel"};
}

void TestFolderModels::twoPairingsSettledAtStart()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, switchedOff);
    QFETCH(QStringList, others);
    QVERIFY(openDatabase());
    FolderModelSync model(&user);
    if (!others.isEmpty())
        QVERIFY(QSqlQuery(sqManager::database())
                    .exec(QStringLiteral("INSERT INTO user_table (user_id, username, use_scheduler, created, "
                                         "speed_limit_type) VALUES(7, 'other', 'false', '2024-01-01 00:00:00', "
                                         "'DEFAULT')")));
    // Stored before this user's folders, which makes them the older ones. Only the database row
    // matters, so the object may go at the end of each pass.
    for (const QString& path : qAsConst(others)) {
        SyncFolder theirs(path, QStringLiteral("vmos://Documents/Quorvel"));
        QVERIFY(SyncFolderDBFacade::insertSFInSFTable(&theirs, QStringLiteral("7")));
    }
    QList<SyncFolder*> folders;
    for (const QString& line : listed) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // value(3) gives an empty string when there is no fourth field, where at(3) would be out
        // of range. A line of three fields therefore makes an active folder.
        SyncFolder* made = folder(parts.at(0), parts.at(1), parts.at(2).toInt(), parts.value(3) == "off");
        // Stored and listed directly, because the model's own adding would refuse the second
        // pairing that this test needs.
        made->insertIntoDB();
        user.addFolder(made);
        folders << made;
    }
    QSignalSpy notices(&model, &FolderModelSync::pairingNotice);
    model.settleDoublePairings();
    QStringList off;
    for (SyncFolder* made : qAsConst(folders)) {
        // Collects only folders that went off during the call. One that started as "|0|off" is
        // found again in the input by rebuilding its line, and is left out.
        if (made->isInactivated() && !listed.contains(made->localPath() + QLatin1Char('|') + made->cloudPath()
                                                      + QStringLiteral("|0|off")))
            off << made->localPath();
    }
    QCOMPARE(off, switchedOff);
    // Switched off, never removed: every folder is listed and stored still.
    QCOMPARE(user.folderCount(), listed.size());
    // The stored count covers both accounts: in the last row 2 of this user and 1 of the other
    // make 3.
    QCOMPARE(storedFolders(), listed.size() + others.size());
    QCOMPARE(notices.count(), switchedOff.isEmpty() ? 0 : 1);
    for (const QString& path : qAsConst(switchedOff))
        QVERIFY2(notices.first().first().toString().contains(QLatin1Char('"') + path
                                                             + QStringLiteral("\" is no longer synced")),
                 qPrintable(notices.first().first().toString()));
    // A second start tells nothing new.
    model.settleDoublePairings();
    // The spy was not cleared, so an unchanged count means that the second run sent no notice.
    QCOMPARE(notices.count(), switchedOff.isEmpty() ? 0 : 1);
}

void TestFolderModels::defaultFolderListedOnTheGuiThread()
{
    QTemporaryDir documents;
    FolderModelSync model(&user);
    model.setDocumentsPath(documents.path());
    model.updateRowCount();
    model.updateColumnCount();
    QList<QThread*> notifiedOn;
    auto record = [&notifiedOn]() { notifiedOn << QThread::currentThread(); };
    // A direct connection runs the lambda on the thread that emits the signal. With the automatic
    // kind, a signal from the worker would be queued to this object's thread, and the check below
    // would pass wherever it came from.
    connect(&model, &QAbstractItemModel::dataChanged, this, record, Qt::DirectConnection);
    connect(&model, &QAbstractItemModel::rowsInserted, this, record, Qt::DirectConnection);

    // The sync controller calls this on the sync thread once the user's
    // settings are loaded.
    QThread* worker = QThread::create([&model]() { model.setupQuorvelSyncFolder(); });
    worker->start();
    // This thread handles no events while it waits, so the set-up must finish without needing an
    // answer from it. A blocking call back to this thread would use up the 20 seconds and fail
    // here.
    QVERIFY(worker->wait(20000));
    delete worker;
    // The folder is listed only once this thread gets to its events, which this line lets it do.
    QTRY_COMPARE(user.folderCount(), 1);
    // Without this the loop below would pass on an empty list and prove nothing.
    QVERIFY(!notifiedOn.isEmpty());
    for (QThread* thread : notifiedOn)
        QCOMPARE(thread, QThread::currentThread());
    QVERIFY(QDir(documents.path() + QStringLiteral("/Quorvel")).exists());
}

void TestFolderModels::findSnapshotEntry_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // relative path of the entry, "/" the root, "" none

    QTest::newRow("the folder itself") << QStringLiteral("/data/u/Docs") << QStringLiteral("/");
    QTest::newRow("the folder with a trailing slash") << QStringLiteral("/data/u/Docs/") << QStringLiteral("/");
    QTest::newRow("a file two levels down") << QStringLiteral("/data/u/Docs/a/b/c.txt") << QStringLiteral("a/b/c.txt");
    QTest::newRow("doubled separators") << QStringLiteral("/data/u//Docs/a//b/c.txt") << QStringLiteral("a/b/c.txt");
    // The folder's path has to match from the start of the asked path, not somewhere in the
    // middle.
    QTest::newRow("the root inside another path") << QStringLiteral("/mnt/data/u/Docs/a/b/c.txt") << QString();
    // As with cloud paths, a shared beginning is not enough: Docs2 is another folder, and cutting
    // off the length of Docs would leave a wrong remainder.
    QTest::newRow("a sibling with the same start") << QStringLiteral("/data/u/Docs2/a/b/c.txt") << QString();
    QTest::newRow("not in the snapshot") << QStringLiteral("/data/u/Docs/a/none.txt") << QString();
    // The share holds an entry at this very path, so finding none shows that followed shares are
    // left out of the search.
    QTest::newRow("inside a followed share") << QStringLiteral("/data/u/Shared/a/b/c.txt") << QString();
}

void TestFolderModels::findSnapshotEntry()
{
    QFETCH(QString, asked);
    QFETCH(QString, found);

    FolderModelSync model(&user);
    SyncFolder* docs = folder(QStringLiteral("/data/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    SyncFolder* shared = folder(QStringLiteral("/data/u/Shared"), QStringLiteral("Favorites://Shared"), 2);
    user.addFolder(docs);
    user.addFolder(shared);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Returns the entry for the file itself, so the look-up can be compared by pointer and not
    // just by name.
    SnapshotEntry* file = docs->addFilePath(QStringLiteral("a/b/c.txt"), 5, now);
    QVERIFY(file);
    QVERIFY(shared->addFilePath(QStringLiteral("a/b/c.txt"), 5, now));

    SnapshotEntry* entry = model.findSnapshotEntry(asked);
    if (found.isEmpty())
        QVERIFY(!entry);
    else if (found == QLatin1String("/"))
        QCOMPARE(entry, docs->snapshot()->rootEntry());
    else
        QCOMPARE(entry, file);
}

void TestFolderModels::removeDirRecursive()
{
    QTemporaryDir area;
    const QString tree = area.path() + QStringLiteral("/tree");
    const QString outside = area.path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub/deeper")));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/inner")));
    QVERIFY(touch(tree + QStringLiteral("/a.txt")));
    // A listing that leaves out hidden files would miss this one, and the folder could then not be
    // removed because it is not empty.
    QVERIFY(touch(tree + QStringLiteral("/.hidden")));
    QVERIFY(touch(tree + QStringLiteral("/sub/deeper/b.txt")));
    QVERIFY(touch(outside + QStringLiteral("/keep.txt")));
    QVERIFY(touch(outside + QStringLiteral("/inner/keep2.txt")));
    // A link to a folder inside the tree. Removal has to delete the link itself; walking into it
    // would empty the folder outside.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/sub/to-outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/file-link")));
    // The target does not exist, so QFile::exists() says false for this link although it takes up
    // a name in the tree. Left behind, it would keep the folder from being removed.
    QVERIFY(QFile::link(area.path() + QStringLiteral("/gone"), tree + QStringLiteral("/dangling")));

    // A link given as the tree itself is refused: its target is not the
    // caller's tree.
    const QString linkedTree = area.path() + QStringLiteral("/linked");
    QVERIFY(QFile::link(outside, linkedTree));
    QVERIFY(!FolderModelSync::removeDirRecursive(linkedTree));
    QVERIFY(QFile::exists(outside + QStringLiteral("/inner/keep2.txt")));

    QVERIFY(FolderModelSync::removeDirRecursive(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
    QVERIFY(QFile::exists(outside + QStringLiteral("/inner/keep2.txt")));
    // A path that is not there counts as success, since nothing is left to delete.
    QVERIFY(FolderModelSync::removeDirRecursive(area.path() + QStringLiteral("/never-there")));
}

// Supplies main() with the application object that the event-loop waits above depend on. The moc
// include after it is needed because the Q_OBJECT class is declared in a source file, not in a
// header.
QTEST_MAIN(TestFolderModels)
#include "tst_foldermodels.moc"
