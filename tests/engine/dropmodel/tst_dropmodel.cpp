// Drops against the emulated service over loopback TLS: files and nested
// folders into "Dropped Files", what the share dialog drops into
// "vmos://Documents", name clashes, drives that cannot take a drop, a lost
// connection and aborts at each stage.

#include "../../api/apioperations/emulatorsession.h"

#include "engine/drop/syncmodeldrop.h"
#include "gui/dialogs/dropnotice.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the missing parent folders first, so tests can name deep paths directly. A short write
// counts as failure; empty content succeeds, since 0 bytes written equals size 0, and leaves an
// empty file.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Content derived from the name, so a file stored under the wrong name shows up in a byte
// comparison. bytesOf("a") is the 10 bytes "a content\n" 50 times, 500 bytes in all.
QByteArray bytesOf(const QString& name, int repeat = 50)
{
    return (name.toUtf8() + " content\n").repeated(repeat);
}

}

// What a drop told its user, in order.
struct DropLog : QObject
{
    // Connect before startDrop, or early signals are missed. The log is the context object of each
    // connection, so they end with it; the tests declare it after the model, which destroys it
    // first.
    explicit DropLog(SyncModelDrop& model)
    {
        connect(&model, &SyncModelDrop::synchronized, this, [this]() { ++ends; });
        // The three lists grow together, so one index describes one upload: the local path, the
        // name used in the cloud and the document id.
        connect(&model, &SyncModelDrop::fileUploaded, this,
                [this](QString path, QString name, QString, QString id) { uploaded << path; names << name; ids << id; });
        connect(&model, &SyncModelDrop::folderCreated, this,
                [this](QString name, QString) { folders << name; });
        connect(&model, &SyncModelDrop::uploadFailed, this, [this](QString path) { failed << path; });
        connect(&model, &SyncModelDrop::failedUploads, this,
                [this](QString, QString report) { reports << report; });
        connect(&model, &SyncModelDrop::wasStarted, this, [this]() { ++starts; });
        connect(&model, &SyncModelDrop::fileSizeToBig, this, [this](CloudDrive*, QString path, qlonglong) { tooBig << path; });
        // The three drive signals share one list, so a single comparison shows which of them came,
        // how often and in what order.
        connect(&model, &SyncModelDrop::driveWillBeFull, this, [this](CloudDrive*, SyncFolder*, qlonglong, qlonglong) { driveEvents << "willBeFull"; });
        connect(&model, &SyncModelDrop::driveIsFull, this, [this](CloudDrive*, SyncFolder*) { driveEvents << "full"; });
        connect(&model, &SyncModelDrop::driveIsWriteLocked, this, [this](CloudDrive*, SyncFolder*) { driveEvents << "writeLocked"; });
    }
    // A counter and not a flag, because a drop that ends twice must be noticed, and because
    // several drops can run against one log.
    int ends = 0;
    int starts = 0;
    QStringList uploaded, names, ids, folders, failed, reports, tooBig, driveEvents;
};

// Qt Test runs the private slots in order, with init() and cleanup() around each test and around
// each row of its _data slot. The service session and the local folder live for the whole run,
// while the client is made anew each time.
class TestDropModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultTarget();
    void dropFilesAndNestedFolders();
    void sharedFolderArrivesWithItsContents();
    void singleFileIntoSharedFiles();
    void nameClashes();
    void clashBeyondTheFirstListingPage();
    void listingOfAnotherFolderIsNotTaken();
    void listingThatShiftsBetweenPages_data();
    void listingThatShiftsBetweenPages();
    void tooLargeFileIsSkipped();
    void driveThatCannotTakeTheDrop_data();
    void driveThatCannotTakeTheDrop();
    void missingDriveEndsTheDrop();
    void folderThatCannotBeCreatedEndsTheDrop();
    void connectionLossMidDropResumes();
    void failingUploadIsRetriedOnce();
    void abortAtEachState_data();
    void abortAtEachState();
    void secondDropJoinsTheRunningOne();
    void droppedFolderGoneBeforeItsTurn();
    void nameTooLongIsReported();
    void failedListingEndsTheDropWithAMessage();
    void plannedRenames_data();
    void plannedRenames();
    void timeFigures_data();
    void timeFigures();

private:
    std::unique_ptr<SyncModelDrop> newModel(const QString& target);
    bool runDrop(SyncModelDrop& model, DropLog& log, const QStringList& paths, const QString& sub = QString());
    QString cloud(const QString& path) const { return QStringLiteral("vmos://") + path; }
    QByteArray cloudBytes(const QString& path) const { return session.emu.fileContent(session.user, cloud(path)); }
    QStringList cloudTree(const QString& path) const { return session.emu.tree(session.user, cloud(path)); }
    static QMessageBox* shownNotice();

    // Declared before the client, so it is destroyed after it and the service outlasts the
    // connections to it.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir local;
    // Goes into local paths and most cloud targets. It rises with each test and each data row, so
    // names left by one cannot clash with those of the next.
    int round = 0;
};

void TestDropModel::initTestCase()
{
    QVERIFY(session.start());
    QVERIFY(local.isValid());
    // The smaller limit of small accounts: a sparse file passes it cheaply.
    session.emu.setMaxFileSize(session.user, QStringLiteral("vmos"), CloudDrive::smallMaxFileSize());
}

// Faults are cleared before the sign-in, which would otherwise run into whatever was armed last.
// Replacing the client here is possible because the models, which hold a plain pointer to it, are
// locals of the tests and already gone.
void TestDropModel::init()
{
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    ++round;
    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

// Runs after a failed test too, so a test that returns early leaves no locked or full drive
// behind. The cast keeps the product in 64 bits: 10 GiB is 10737418240, too much for an int.
void TestDropModel::cleanup()
{
    session.emu.clearFaults();
    session.emu.setQuota(session.user, QStringLiteral("vmos"), qint64(10) * 1024 * 1024 * 1024);
    session.emu.setWriteLocked(session.user, QStringLiteral("vmos"), false);
}

// The model gets a plain pointer to the current client. A test that replaces the client must do so
// before calling this. An empty target selects the model's default folder.
std::unique_ptr<SyncModelDrop> TestDropModel::newModel(const QString& target)
{
    std::unique_ptr<SyncModelDrop> model(new SyncModelDrop(nullptr, client.get(), target));
    // As the share dialog does.
    QObject::connect(model.get(), &SyncModelDrop::serviceNotResponding, &DropNotice::showServiceNotResponding);
    // Short intervals let a drop that lost its connection resume well within the tests' timeouts.
    // abortAtEachState sets long ones instead.
    model->setRetryIntervals(400, 300, 200);
    return model;
}

// Runs one drop to its end. False means that the paths joined a drop already running, that no end
// came within 30 seconds, that a second end followed, or that the model did not return to state 1.
bool TestDropModel::runDrop(SyncModelDrop& model, DropLog& log, const QStringList& paths, const QString& sub)
{
    // Taken before the start, so that even an end signalled from within startDrop counts. It also
    // allows several drops per log: the second one starts from 1 and expects 2.
    const int before = log.ends;
    if (!model.startDrop(paths, sub))
        return false;
    if (!QTest::qWaitFor([&]() { return log.ends > before; }, 30000))
        return false;
    // A second end would show here.
    QTest::qWait(300);
    return log.ends == before + 1 && model.runState() == 1;
}

// Nobody hands the notice to the test, so it is looked up among the top-level widgets. Hidden
// boxes are passed over, and null means that none is showing. Callers close the box they find, or
// a later lookup could return it again.
QMessageBox* TestDropModel::shownNotice()
{
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(widget))
            box = found->isVisible() ? found : box;
    }
    return box;
}

// ---------------------------------------------------------------------------

void TestDropModel::defaultTarget()
{
    // An empty target falls back to the default folder, while a given one is kept as it is,
    // without "Dropped Files" added.
    auto model = newModel(QString());
    QCOMPARE(model->targetPath(), QStringLiteral("vmos://Documents/Dropped Files"));
    auto shared = newModel(QStringLiteral("vmos://Documents"));
    QCOMPARE(shared->targetPath(), QStringLiteral("vmos://Documents"));
}

void TestDropModel::dropFilesAndNestedFolders()
{
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/Alpha/a.txt", bytesOf("a")));
    QVERIFY(writeFile(base + "/Alpha/sub/deeper/b.bin", bytesOf("b", 5000)));
    // A folder without files must still arrive, which shows that folders are created for their own
    // sake and not just as parents of uploads.
    QVERIFY(QDir().mkpath(base + "/Alpha/empty"));
    QVERIFY(writeFile(base + "/Beta/c.txt", bytesOf("c")));
    QVERIFY(writeFile(base + "/single.txt", bytesOf("single")));

    auto model = newModel(QString());
    DropLog log(*model);
    QVERIFY(runDrop(*model, log, {base + "/Alpha", base + "/Beta", base + "/single.txt"}));

    // The whole tree is compared, folders marked by a closing "/". This target carries no round
    // number, so the exact match relies on no other test dropping into the default folder.
    QCOMPARE(cloudTree(QStringLiteral("Documents/Dropped Files")), (QStringList{
        "Alpha/", "Alpha/a.txt", "Alpha/empty/", "Alpha/sub/", "Alpha/sub/deeper/",
        "Alpha/sub/deeper/b.bin", "Beta/", "Beta/c.txt", "single.txt"}));
    for (const char* path : {"Alpha/a.txt", "Alpha/sub/deeper/b.bin", "Beta/c.txt"}) {
        QFile disk(base + QLatin1Char('/') + QLatin1String(path));
        QVERIFY(disk.open(QIODevice::ReadOnly));
        QCOMPARE(cloudBytes(QStringLiteral("Documents/Dropped Files/") + QLatin1String(path)), disk.readAll());
    }
    QCOMPARE(cloudBytes(QStringLiteral("Documents/Dropped Files/single.txt")), bytesOf("single"));
    // Three paths dropped together are one drop with one start.
    QCOMPARE(log.starts, 1);
    QVERIFY(log.failed.isEmpty());
    // Folders dropped together go in the reverse order, the single files last.
    QCOMPARE(log.folders.mid(0, 1), QStringList("Beta"));
    QVERIFY(log.folders.contains(QStringLiteral("Alpha")));
    QCOMPARE(log.uploaded.last(), base + "/single.txt");
    // The id handed out with the signal must be the one the service stored, since receivers use it
    // to address the document.
    QCOMPARE(log.ids.last(), session.emu.documentId(session.user, cloud("Documents/Dropped Files/single.txt")));
    // After the end the queue is empty, yet dropFolder() still answers, so the result of a
    // finished drop can be read from it.
    QCOMPARE(model->folderQueue().size(), 0);
    QCOMPARE(model->dropFolder()->syncState(), 6);
}

void TestDropModel::sharedFolderArrivesWithItsContents()
{
    // arg() replaces both places of %1: in round 3 this gives "r3/Shared Folder 3".
    const QString folder = local.filePath(QStringLiteral("r%1/Shared Folder %1").arg(round));
    QVERIFY(writeFile(folder + "/one.txt", bytesOf("one")));
    QVERIFY(writeFile(folder + "/inner/two.txt", bytesOf("two")));
    auto model = newModel(QStringLiteral("vmos://Documents"));
    DropLog log(*model);
    // Handed over with a closing "/", as a file chooser may give it.
    QVERIFY(runDrop(*model, log, {folder + QLatin1Char('/')}, QString()));
    // Taken from the path without the closing "/". With it, QFileInfo::fileName() would be empty,
    // which is the case the model has to cope with to name the cloud folder.
    const QString name = QFileInfo(folder).fileName();
    QCOMPARE(cloudTree(QStringLiteral("Documents/") + name),
             (QStringList{"inner/", "inner/two.txt", "one.txt"}));
    QCOMPARE(cloudBytes(QStringLiteral("Documents/%1/one.txt").arg(name)), bytesOf("one"));
    QCOMPARE(cloudBytes(QStringLiteral("Documents/%1/inner/two.txt").arg(name)), bytesOf("two"));
    // The dialog learns the new folder's id from folderCreated.
    QCOMPARE(log.folders.first(), name);
}

void TestDropModel::singleFileIntoSharedFiles()
{
    const QString file = local.filePath(QStringLiteral("r%1/paper.pdf").arg(round));
    QVERIFY(writeFile(file, bytesOf("paper")));
    auto model = newModel(QStringLiteral("vmos://Documents"));
    DropLog log(*model);
    QVERIFY(runDrop(*model, log, {file}, QStringLiteral("Shared Files")));
    QCOMPARE(cloudBytes(QStringLiteral("Documents/Shared Files/paper.pdf")), bytesOf("paper"));
    QCOMPARE(log.uploaded, QStringList(file));
    // Comparing whole lists also proves that the file went up exactly once.
    QCOMPARE(log.ids, QStringList(session.emu.documentId(session.user, cloud("Documents/Shared Files/paper.pdf"))));
    QCOMPARE(model->dropFolder()->cloudPath(), QStringLiteral("vmos://Documents/Shared Files"));
}

// A taken name gets the first free number, placed before the extension. With "report.txt" and
// "report - 1.txt" present, the new file becomes "report - 2.txt". A dropped folder is numbered
// the same way and is not merged into the existing one.
void TestDropModel::nameClashes()
{
    const QString target = QStringLiteral("Documents/Clash%1").arg(round);
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/report.txt"), "old report").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/report - 1.txt"), "old report 1").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/Photos/old.jpg"), "old photo").isEmpty());
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/report.txt", "new report"));
    QVERIFY(writeFile(base + "/Photos/new.jpg", "new photo"));

    auto model = newModel(cloud(target));
    DropLog log(*model);
    QVERIFY(runDrop(*model, log, {base + "/Photos", base + "/report.txt"}));
    // The order follows the characters: a space sorts before both "/" and ".", so "Photos - 1/"
    // precedes "Photos/" and "report - 1.txt" precedes "report.txt".
    QCOMPARE(cloudTree(target), (QStringList{"Photos - 1/", "Photos - 1/new.jpg", "Photos/",
                                             "Photos/old.jpg", "report - 1.txt", "report - 2.txt",
                                             "report.txt"}));
    QCOMPARE(cloudBytes(target + "/report - 2.txt"), QByteArray("new report"));
    QCOMPARE(cloudBytes(target + "/report.txt"), QByteArray("old report"));
    QCOMPARE(cloudBytes(target + "/Photos - 1/new.jpg"), QByteArray("new photo"));
    // The signal's name is the one given in the cloud, while its path stays that of the local
    // file.
    QCOMPARE(log.names.last(), QStringLiteral("report - 2.txt"));

    // The same drop again: the names taken now are avoided too.
    QVERIFY(runDrop(*model, log, {base + "/report.txt"}));
    QCOMPARE(cloudBytes(target + "/report - 3.txt"), QByteArray("new report"));
}

// The listing comes in pages of 1000. The target holds 1100 numbered files and two more, 1102
// entries, so "zz.txt" is found on the second page alone. A model that read just the first page
// would take that name for free.
void TestDropModel::clashBeyondTheFirstListingPage()
{
    const QString target = QStringLiteral("Documents/Many%1").arg(round);
    for (int i = 0; i < 1100; ++i)
        session.emu.putFile(session.user, cloud(target + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))), "f");
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/zz.txt"), "old").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/f0000 - 1.txt"), "old").isEmpty());
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/zz.txt", "new"));
    QVERIFY(writeFile(base + "/f0000.txt", "new f"));
    // Resets the count, so that the number checked below covers this drop alone.
    session.emu.clearRequests();
    auto model = newModel(cloud(target));
    DropLog log(*model);
    QVERIFY(runDrop(*model, log, {base + "/zz.txt", base + "/f0000.txt"}));
    // 1102 entries need exactly two pages. One listing serves both dropped files; it is not read
    // again for the second.
    QCOMPARE(session.emu.requestCount(QStringLiteral("queryFolder")), 2);
    QCOMPARE(cloudBytes(target + "/zz - 1.txt"), QByteArray("new"));
    // "f0000.txt" and "f0000 - 1.txt" are both taken, so the next free number is 2.
    QCOMPARE(cloudBytes(target + "/f0000 - 2.txt"), QByteArray("new f"));
    QCOMPARE(cloudBytes(target + "/zz.txt"), QByteArray("old"));
}

// Both listings run over the same client and carry the same request tag, so the model sees the
// answers to both. It must tell them apart by folder: the other folder is empty, and taking its
// listing would make "x.txt" look free.
void TestDropModel::listingOfAnotherFolderIsNotTaken()
{
    const QString target = QStringLiteral("Documents/Own%1").arg(round);
    const QString other = QStringLiteral("Documents/Other%1").arg(round);
    QVERIFY(!session.emu.putFile(session.user, cloud(target + "/x.txt"), "old x").isEmpty());
    const QString otherId = session.emu.makeFolder(session.user, cloud(other));
    const QString file = local.filePath(QStringLiteral("r%1/x.txt").arg(round));
    QVERIFY(writeFile(file, "new x"));

    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The target's listing is slow; another caller's listing answers first.
    session.emu.delayNext(QStringLiteral("queryFolder"), 1, 1500);
    const int listingsBefore = session.emu.requestCount(QStringLiteral("queryFolder"));
    QVERIFY(model->startDrop({file}, QString()));
    // Waits until the model's own request has reached the service. Otherwise the delay could fall
    // on the second request and the answers would come in the usual order.
    QTRY_VERIFY_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("queryFolder")) > listingsBefore, 10000);
    client->queryFolder(otherId, nullptr, 0, 1000, QStringLiteral("queryFolder"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 30000);
    // The number in the name proves that the target's own, later listing was used.
    QCOMPARE(cloudBytes(target + "/x - 1.txt"), QByteArray("new x"));
    QCOMPARE(cloudBytes(target + "/x.txt"), QByteArray("old x"));
}

void TestDropModel::listingThatShiftsBetweenPages_data()
{
    // How many times another device changes the target between two pages.
    QTest::addColumn<int>("shifts");
    // With one change a repeated listing finds the target at rest. Twenty changes outlast the
    // model's attempts, so it has to give up.
    QTest::newRow("once: the listing starts again and is whole") << 1;
    QTest::newRow("on every page: the listing is never whole") << 20;
}

void TestDropModel::listingThatShiftsBetweenPages()
{
    // The target holds more than a page. Between the drop's pages another
    // device removes a document of the first page and adds one: every
    // entry slides back by one, and the first document of the second page
    // slides onto the page already read.
    QFETCH(int, shifts);
    // Entries f0000 to f0999 fill the first page and f1000 opens the second. Once an earlier entry
    // is removed, f1000 moves from position 1000 to 999 and neither page shows it. The dropped
    // file bears that very name, so a listing with this gap would call it free.
    const QString target = QStringLiteral("Documents/Shifting%1").arg(round);
    for (int i = 0; i < 1100; ++i)
        session.emu.putFile(session.user, cloud(target + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))),
                            "f" + QByteArray::number(i));
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/f1000.txt", "dropped f1000"));
    // Kept in step with each change below, so the final tree can be compared in full and nothing
    // lost or added goes unnoticed.
    QStringList expected = cloudTree(target);
    int changes = 0;
    // The condition leaves out requests for the first page, so each change falls between two pages
    // of one listing. A request for position 1000 contains "<offset>1000</offset>", which does not
    // match the text for 0.
    session.emu.betweenNext(
        QStringLiteral("queryFolder"), shifts, 100,
        [](const QByteArray&, const QByteArray& body) { return !body.contains("<offset>0</offset>"); },
        [&]() {
            // Gives f0005, f0008, f0011 and so on, up to f0062 after twenty changes. The names are
            // distinct and all lie on the first page, so each removal shifts the page border and
            // f1000 itself is never removed.
            const QString gone = QStringLiteral("f%1.txt").arg(changes * 3 + 5, 4, 10, QLatin1Char('0'));
            // One document goes and one comes, so the total stays at 1100. The count of entries
            // alone therefore cannot reveal that the listing has shifted.
            const QString added = QStringLiteral("zz-added%1.txt").arg(changes);
            // A failed check in here returns from the lambda alone. The test is still marked as
            // failed, but its body goes on.
            QVERIFY(session.emu.removeItem(session.user, cloud(target + "/" + gone)));
            QVERIFY(!session.emu.putFile(session.user, cloud(target + "/" + added), "added").isEmpty());
            expected.removeOne(gone);
            expected << added;
            ++changes;
        });
    auto model = newModel(cloud(target));
    DropLog log(*model);
    QVERIFY(model->startDrop({base + "/f1000.txt"}, QString()));
    // Listing again from the start takes time, so this waits up to 60 seconds, twice the limit in
    // runDrop.
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 60000);
    QTest::qWait(300);
    QCOMPARE(log.ends, 1);
    QVERIFY(changes >= 1);
    // The other device's document keeps its content in every case.
    QCOMPARE(cloudBytes(target + "/f1000.txt"), QByteArray("f1000"));
    if (shifts == 1) {
        QCOMPARE(changes, 1);
        QCOMPARE(log.names, QStringList{QStringLiteral("f1000 - 1.txt")});
        QCOMPARE(cloudBytes(target + "/f1000 - 1.txt"), QByteArray("dropped f1000"));
        expected << QStringLiteral("f1000 - 1.txt");
    } else {
        // A listing that never held still is no proof that a name is free:
        // nothing goes up, and the user is told.
        QVERIFY(log.uploaded.isEmpty());
        // The notice comes through the connection made in newModel, which shows it on
        // serviceNotResponding.
        QMessageBox* box = shownNotice();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Service is not responding, please try again!"));
        box->close();
    }
    // Added names were appended at the end, so both lists are sorted before they are compared.
    expected.sort();
    QStringList after = cloudTree(target);
    after.sort();
    QCOMPARE(after, expected);
}

void TestDropModel::tooLargeFileIsSkipped()
{
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    const QString big = base + "/huge.iso";
    QVERIFY(writeFile(base + "/small.txt", "small"));
    // resize() below works on an existing file, hence the empty one. Growing it writes no content,
    // so a file beyond the limit costs hardly any disk space.
    QVERIFY(writeFile(big, QByteArray()));
    QFile sparse(big);
    // One byte over the limit is the smallest size that must be refused.
    QVERIFY(sparse.resize(CloudDrive::smallMaxFileSize() + 1));
    const QString target = QStringLiteral("Documents/Big%1").arg(round);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The oversized file comes first, so the test also shows that skipping it does not stop the
    // rest of the drop.
    QVERIFY(runDrop(*model, log, {big, base + "/small.txt"}));
    QCOMPARE(cloudTree(target), QStringList("small.txt"));
    QCOMPARE(log.tooBig, QStringList(big));
    QCOMPARE(log.failed, QStringList(big));
    QCOMPARE(log.reports.size(), 1);
    // The skipped file is reported to the user but does not stay behind as a failure of the
    // folder.
    QCOMPARE(model->dropFolder()->hasFailures(), false);
}

void TestDropModel::driveThatCannotTakeTheDrop_data()
{
    // "known" says whether the client reads the drive's state before the drop. An empty "event"
    // means that no drive signal is expected.
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("event");
    QTest::newRow("over quota") << "overQuota" << true << "full";
    QTest::newRow("too little free space") << "nearlyFull" << true << "willBeFull";
    QTest::newRow("write-locked") << "writeLocked" << true << "writeLocked";
    // The client has not read the drive's state: the service refuses the upload.
    QTest::newRow("refused by the service") << "writeLocked" << false << "";
}

void TestDropModel::driveThatCannotTakeTheDrop()
{
    QFETCH(QString, drive);
    QFETCH(bool, known);
    QFETCH(QString, event);
    const QString file = local.filePath(QStringLiteral("r%1/wont-fit.txt").arg(round));
    QVERIFY(writeFile(file, bytesOf("wont fit")));
    // The folder is there: it is the upload itself that is refused.
    QVERIFY(!session.emu.makeFolder(session.user, cloud("Documents/Shared Files")).isEmpty());
    const QString vmos = QStringLiteral("vmos");
    // A quota one byte below the used space means the drive is already over its limit, which gives
    // "full". A filled quota is not exceeded yet, but the drop would exceed it, which gives
    // "willBeFull".
    if (drive == QLatin1String("overQuota"))
        session.emu.setQuota(session.user, vmos, session.emu.usedBytes(session.user, vmos) - 1);
    else if (drive == QLatin1String("nearlyFull"))
        session.emu.fillQuota(session.user, vmos);
    else
        session.emu.setWriteLocked(session.user, vmos, true);
    // The client reads the drive's state at sign-in.
    client = session.newClient();
    // init() signed in before the drive was changed, so a fresh client signs in again. It has to
    // happen before newModel, which passes on the pointer to the current client.
    QVERIFY(session.signIn(*client));
    if (known) {
        // As the main window does after sign-in.
        CloudDrive* home = CloudProfile::instance()->driveBySysname(vmos);
        QVERIFY(home);
        // The spy is in place before the request goes out, so the answer cannot slip past it.
        QSignalSpy info(client.get(), &QuorvelUnthreaded::driveInfoUpdated);
        client->getDriveInfo(home->id(), home->sysname(), QString());
        QVERIFY(info.wait(10000));
    }

    auto model = newModel(QStringLiteral("vmos://Documents"));
    DropLog log(*model);
    QVERIFY(runDrop(*model, log, {file}, QStringLiteral("Shared Files")));
    // When the refusal comes from the service, no drive signal is sent. In each row, though, the
    // file is reported as failed once and the user gets one report.
    QCOMPARE(log.driveEvents, event.isEmpty() ? QStringList() : QStringList(event));
    QCOMPARE(log.failed, QStringList(file));
    QCOMPARE(log.reports.size(), 1);
    QVERIFY(log.uploaded.isEmpty());
    QVERIFY(session.emu.documentId(session.user, cloud("Documents/Shared Files/wont-fit.txt")).isEmpty());
}

// The part before "://" names the drive. With an unknown one the drop must still end in the normal
// way, once and with a report, so that the model does not stay busy.
void TestDropModel::missingDriveEndsTheDrop()
{
    const QString file = local.filePath(QStringLiteral("r%1/nowhere.txt").arg(round));
    QVERIFY(writeFile(file, "nowhere"));
    auto model = newModel(QStringLiteral("nodrive://Nowhere"));
    DropLog log(*model);
    QSignalSpy noDrive(model.get(), &SyncModelDrop::driveNotFound);
    QVERIFY(runDrop(*model, log, {file}));
    QCOMPARE(noDrive.size(), 1);
    QCOMPARE(log.failed.size(), 1);
    QCOMPARE(log.reports.size(), 1);
    QVERIFY(log.uploaded.isEmpty());
}

void TestDropModel::folderThatCannotBeCreatedEndsTheDrop()
{
    const QString base = local.filePath(QStringLiteral("r%1/Refused").arg(round));
    QVERIFY(writeFile(base + "/inside.txt", "inside"));
    const QString target = QStringLiteral("Documents/NoFolder%1").arg(round);
    // The target exists beforehand, so the single failing newFolder request hits the dropped
    // folder and not the target.
    QVERIFY(!session.emu.makeFolder(session.user, cloud(target)).isEmpty());
    auto model = newModel(cloud(target));
    DropLog log(*model);
    session.emu.failNext(QStringLiteral("newFolder"), 1, 500);
    QVERIFY(runDrop(*model, log, {base}));
    // For a folder the failure carries its name, while for a file it carries the local path.
    QCOMPARE(log.failed, QStringList("Refused"));
    QCOMPARE(log.reports.size(), 1);
    QVERIFY(log.uploaded.isEmpty());
    // Without its folder the file inside must not land directly in the target.
    QCOMPARE(cloudTree(target), QStringList());
}

void TestDropModel::connectionLossMidDropResumes()
{
    const QString base = local.filePath(QStringLiteral("r%1/Lossy").arg(round));
    QVERIFY(writeFile(base + "/1.txt", bytesOf("1")));
    QVERIFY(writeFile(base + "/2.txt", bytesOf("2")));
    QVERIFY(writeFile(base + "/3.txt", bytesOf("3")));
    const QString target = QStringLiteral("Documents/Lossy%1").arg(round);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The second upload finds the connection gone, every try of it; the
    // connection is back once the model has noticed.
    int uploads = 0;
    connect(model.get(), &SyncModelDrop::fileUploaded, this, [&]() {
        // Armed after the first upload alone. Arming it again after a later one would cut the
        // resumed drop off once more.
        if (++uploads == 1)
            session.emu.dropNext(QStringLiteral("upload"), 50);
    });
    // Clearing the faults as soon as the model reports the failure lets its next attempt after the
    // retry interval succeed.
    connect(model.get(), &SyncModelDrop::uploadFailed, this, [&]() { session.emu.clearFaults(); });
    QVERIFY(runDrop(*model, log, {base}));
    QCOMPARE(cloudTree(target), (QStringList{"Lossy/", "Lossy/1.txt", "Lossy/2.txt", "Lossy/3.txt"}));
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        QCOMPARE(cloudBytes(target + "/Lossy/" + name), bytesOf(QString::fromLatin1(name).left(1)));
    // The lost connection shows as one failed upload but brings no report, because the file
    // arrives after all.
    QCOMPARE(log.failed.size(), 1);
    QCOMPARE(log.reports.size(), 0);
}

void TestDropModel::failingUploadIsRetriedOnce()
{
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/flaky.txt", "flaky"));
    QVERIFY(writeFile(base + "/broken.txt", "broken"));
    const QString target = QStringLiteral("Documents/Retry%1").arg(round);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // flaky fails once and then goes through; broken fails both times.
    session.emu.failNext(QStringLiteral("upload"), 3, 500);
    // The three failures are used up in order: broken, broken again, then flaky. The fourth
    // request is flaky's second try and goes through.
    QVERIFY(runDrop(*model, log, {base + "/broken.txt", base + "/flaky.txt"}));
    QCOMPARE(cloudTree(target), QStringList("flaky.txt"));
    // Each refused try is signalled, including one that will be repeated. The order shows that a
    // file is retried at once, before the next file has its turn.
    QCOMPARE(log.failed, (QStringList{base + "/broken.txt", base + "/broken.txt", base + "/flaky.txt"}));
    // flaky made it in the end, so there is one report, for broken alone.
    QCOMPARE(log.reports.size(), 1);
}

void TestDropModel::abortAtEachState_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("registered") << "registered";
    QTest::newRow("listing the target") << "listing";
    QTest::newRow("started") << "started";
    QTest::newRow("folder created") << "folderCreated";
    QTest::newRow("upload in flight") << "uploading";
    QTest::newRow("waiting after a lost connection") << "lost";
}

void TestDropModel::abortAtEachState()
{
    QFETCH(QString, when);
    const QString base = local.filePath(QStringLiteral("r%1/Aborted").arg(round));
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeFile(base + QStringLiteral("/f%1.txt").arg(i), bytesOf(QString::number(i))));
    const QString target = QStringLiteral("Documents/Abort%1").arg(round);
    auto model = newModel(cloud(target));
    // With a minute between retries none can fire while the test waits. In the "lost" row the end
    // must therefore come from the abort and not from a resumed drop.
    model->setRetryIntervals(60000, 60000, 60000);
    DropLog log(*model);
    bool aborted = false;
    // Can be called from several places; after the first call it does nothing, so the model is
    // aborted once per row.
    auto abortNow = [&]() {
        if (!aborted) {
            aborted = true;
            model->abortDrop();
        }
    };
    // A withheld answer never comes, which holds the model in the state where the abort should
    // meet it.
    if (when == QLatin1String("listing"))
        session.emu.withholdNext(QStringLiteral("queryFolder"), 1);
    if (when == QLatin1String("uploading"))
        session.emu.withholdNext(QStringLiteral("upload"), 1);
    if (when == QLatin1String("lost")) {
        session.emu.dropNext(QStringLiteral("upload"), 50);
        connect(model.get(), &SyncModelDrop::uploadFailed, this, [&]() { session.emu.clearFaults(); });
    }
    if (when == QLatin1String("started"))
        connect(model.get(), &SyncModelDrop::wasStarted, this, abortNow);
    if (when == QLatin1String("folderCreated"))
        connect(model.get(), &SyncModelDrop::folderCreated, this, abortNow);

    // Only an existing target is listed.
    QVERIFY(!session.emu.makeFolder(session.user, cloud(target)).isEmpty());
    // Counts from before the start, so the waits below respond to this drop's requests and not to
    // earlier ones.
    const int listingsBefore = session.emu.requestCount(QStringLiteral("queryFolder"));
    const int uploadsBefore = session.emu.requestCount(QStringLiteral("upload"));
    QVERIFY(model->startDrop({base}, QString()));
    // The abort follows startDrop directly, before the event loop has had a chance to carry the
    // drop further.
    if (when == QLatin1String("registered"))
        abortNow();
    if (when == QLatin1String("listing"))
        QTRY_VERIFY_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("queryFolder")) > listingsBefore, 10000);
    if (when == QLatin1String("uploading") || when == QLatin1String("lost"))
        QTRY_VERIFY_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("upload")) > uploadsBefore, 10000);
    // A request that reached the service is not enough here. The model must have noticed the
    // failure, as it is then waiting to retry.
    if (when == QLatin1String("lost"))
        QTRY_COMPARE_WITH_TIMEOUT(log.failed.size(), 1, 20000);
    if (!aborted)
        abortNow();
    QTRY_VERIFY_WITH_TIMEOUT(aborted, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 10000);
    QCOMPARE(model->runState(), 1);
    QVERIFY(model->folderQueue().isEmpty());
    // After the end nothing more may go up. The half second gives a late upload or a second end
    // the time to show.
    const int uploadedThen = log.uploaded.size();
    QTest::qWait(500);
    QCOMPARE(log.uploaded.size(), uploadedThen);
    QCOMPARE(log.ends, 1);

    // The model takes the next drop, and nothing of the aborted one joins it.
    session.emu.clearFaults();
    // Back to the short intervals, as the next drop on this model should behave like any other.
    model->setRetryIntervals(400, 300, 200);
    const QString file = local.filePath(QStringLiteral("r%1/after.txt").arg(round));
    QVERIFY(writeFile(file, "after"));
    QVERIFY(runDrop(*model, log, {file}));
    // The log counts across drops: one end from the abort and one from this drop.
    QCOMPARE(log.ends, 2);
    QCOMPARE(cloudBytes(target + "/after.txt"), QByteArray("after"));
}

// Paths dropped during a run are added to it. startDrop then returns false, which means that no
// new run began, not that the paths were refused; a single end covers both drops.
void TestDropModel::secondDropJoinsTheRunningOne()
{
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/first.txt", "first"));
    QVERIFY(writeFile(base + "/second.txt", "second"));
    QVERIFY(writeFile(base + "/Later/inside.txt", "inside"));
    const QString target = QStringLiteral("Documents/Joined%1").arg(round);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The slow upload keeps the first drop running long enough for the second to meet it.
    session.emu.delayNext(QStringLiteral("upload"), 1, 1500);
    QVERIFY(model->startDrop({base + "/first.txt"}, QString()));
    // A current folder shows that the model is at work, so the next call cannot come too early.
    QTRY_VERIFY_WITH_TIMEOUT(model->currentFolder() != nullptr, 10000);
    // Dropped while the first file is on its way: the paths join the run.
    QVERIFY(!model->startDrop({base + "/second.txt", base + "/Later"}, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 30000);
    QTest::qWait(300);
    QCOMPARE(log.ends, 1);
    QCOMPARE(cloudTree(target), (QStringList{"Later/", "Later/inside.txt", "first.txt", "second.txt"}));
}

void TestDropModel::droppedFolderGoneBeforeItsTurn()
{
    const QString base = local.filePath(QStringLiteral("r%1").arg(round));
    QVERIFY(writeFile(base + "/Gone/g.txt", "g"));
    QVERIFY(writeFile(base + "/Kept/k.txt", "k"));
    const QString target = QStringLiteral("Documents/Vanished%1").arg(round);
    // An existing target is listed before anything goes up, and the delay below needs that listing
    // to act on.
    QVERIFY(!session.emu.makeFolder(session.user, cloud(target)).isEmpty());
    auto model = newModel(cloud(target));
    DropLog log(*model);
    QSignalSpy notFound(model.get(), &SyncModelDrop::localFolderNotFound);
    // The target's listing takes its time; meanwhile the folder goes away.
    session.emu.delayNext(QStringLiteral("queryFolder"), 1, 1500);
    QVERIFY(model->startDrop({base + "/Gone", base + "/Kept"}, QString()));
    // Three entries are the two dropped folders and the drop folder itself, which comes last.
    // Removing "Gone" earlier would test a path missing from the start and not one lost while
    // queued.
    QTRY_VERIFY_WITH_TIMEOUT(model->folderQueue().size() == 3
                                 && model->folderQueue().last() == model->dropFolder(), 10000);
    QVERIFY(QDir(base + "/Gone").removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 30000);
    QCOMPARE(notFound.size(), 1);
    QCOMPARE(notFound.first().first().toString(), base + "/Gone");
    // The vanished folder leaves no empty folder in the cloud, and the one queued with it still
    // arrives.
    QCOMPARE(cloudTree(target), (QStringList{"Kept/", "Kept/k.txt"}));
}

void TestDropModel::nameTooLongIsReported()
{
    const QString file = local.filePath(QStringLiteral("r%1/long.txt").arg(round));
    QVERIFY(writeFile(file, "long"));
    const QString target = QStringLiteral("Documents/Long%1").arg(round);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The local name is short; it is the refusal's text that marks the name as too long. Just one
    // request fails, so a second try would succeed and store the document. Its absence at the end
    // shows that this refusal is not retried.
    session.emu.failNext(QStringLiteral("upload"), 1, 400, QString(), "Term too long");
    QVERIFY(runDrop(*model, log, {file}));
    QCOMPARE(log.failed, QStringList(file));
    QCOMPARE(log.reports.size(), 1);
    QVERIFY(log.reports.first().contains(QStringLiteral("too long filenames")));
    QVERIFY(session.emu.documentId(session.user, cloud(target + "/long.txt")).isEmpty());
}

void TestDropModel::failedListingEndsTheDropWithAMessage()
{
    const QString target = QStringLiteral("Documents/Unlisted%1").arg(round);
    QVERIFY(!session.emu.makeFolder(session.user, cloud(target)).isEmpty());
    const QString file = local.filePath(QStringLiteral("r%1/unlisted.txt").arg(round));
    QVERIFY(writeFile(file, "unlisted"));
    // The target exists and is therefore listed. Without a listing no name is known to be free, so
    // the drop must end without an upload.
    session.emu.failNext(QStringLiteral("queryFolder"), 1, 500);
    auto model = newModel(cloud(target));
    DropLog log(*model);
    QVERIFY(model->startDrop({file}, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 30000);
    QVERIFY(log.uploaded.isEmpty());
    QMessageBox* box = shownNotice();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Drop to Quorvel"));
    QCOMPARE(box->text(), QStringLiteral("Service is not responding, please try again!"));
    // A modal box would block the other windows while the notice is open.
    QVERIFY(!box->isModal());
    box->adjustSize();
    // TEST_BINARY_DIR is a string literal set by the build and joined to the file name at compile
    // time. The picture lets the notice be checked by eye.
    QVERIFY(box->grab().save(QStringLiteral(TEST_BINARY_DIR "/dropmodel_listing_failed.png")));
    box->close();
}

void TestDropModel::plannedRenames_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("renamed");
    // Document renames follow the same rule as uploads: one failure is made good by a retry, a
    // second one gives the rename up.
    QTest::newRow("renamed") << 0 << true;
    QTest::newRow("fails once, then renamed") << 1 << true;
    QTest::newRow("fails twice, dropped") << 2 << false;
}

void TestDropModel::plannedRenames()
{
    QFETCH(int, failures);
    QFETCH(bool, renamed);
    // Nothing in the client plans renames into a drop; the folder analysis
    // would. The plan of the drop folder gets them by hand here.
    const QString target = QStringLiteral("Documents/Renames%1").arg(round);
    const QString documentId = session.emu.putFile(session.user, cloud(target + "/old.txt"), "old");
    const QString folderId = session.emu.folderId(session.user, cloud(target));
    const QString childId = session.emu.makeFolder(session.user, cloud(target + "/Old folder"));
    const QString file = local.filePath(QStringLiteral("r%1/carrier.txt").arg(round));
    QVERIFY(writeFile(file, "carrier"));
    auto model = newModel(cloud(target));
    DropLog log(*model);
    // The slow listing leaves time to add to the plan by hand. All entries below must be in place
    // before its answer arrives and the drop goes on.
    session.emu.delayNext(QStringLiteral("queryFolder"), 1, 1500);
    if (failures)
        session.emu.failNext(QStringLiteral("renameDocument"), failures, 500);
    QVERIFY(model->startDrop({file}, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(model->folderQueue().contains(model->dropFolder()), 10000);
    SyncFolder* drop = model->dropFolder();
    // "parent" is just a path within the snapshot. The ids set on the entries tie them to the real
    // folder and documents.
    SnapshotEntry* parent = drop->snapshot()->addFolderPath(QStringLiteral("parent"));
    parent->setFolderId(folderId);
    // 3 is the size of "old", the document's content.
    SnapshotEntry* entry = drop->snapshot()->addFilePath(QStringLiteral("parent/old.txt"), 3, QDateTime());
    entry->setDocumentId(documentId);
    entry->setFolderId(folderId);
    entry->setNewName(QStringLiteral("new.txt"));
    SnapshotEntry* folderEntry = drop->snapshot()->addFolderPath(QStringLiteral("parent/Old folder"));
    folderEntry->setFolderId(childId);
    folderEntry->setNewName(QStringLiteral("New folder"));
    QVERIFY(drop->addRenameRemoteFile(QStringLiteral("parent/old.txt"), true));
    QVERIFY(drop->addRenameRemoteFolder(QStringLiteral("parent/Old folder"), true));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends, 1, 30000);
    // The same id under the new name proves a rename, where a deleted and newly created folder
    // would have another id. It holds in each row, because the armed failures hit document renames
    // alone.
    QCOMPARE(session.emu.folderId(session.user, cloud(target + "/New folder")), childId);
    // Exactly one of the two names exists afterwards: the new one if the rename went through, the
    // old one if it was given up.
    QCOMPARE(session.emu.documentId(session.user, cloud(target + "/new.txt")).isEmpty(), !renamed);
    QCOMPARE(session.emu.documentId(session.user, cloud(target + "/old.txt")).isEmpty(), renamed);
    // A rename that is given up does not keep the file from being uploaded.
    QCOMPARE(cloudBytes(target + "/carrier.txt"), QByteArray("carrier"));
}

void TestDropModel::timeFigures_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("remaining");
    // 250 of 1000 took 4 seconds, so the other 750 need three times as long, 12 seconds. With
    // nothing completed there is no rate to go by and -1 stands for unknown; with all completed
    // the result is 0.
    QTest::newRow("a quarter in four seconds") << qint64(4) << qint64(1000) << qint64(250) << qint64(12);
    QTest::newRow("nothing done yet") << qint64(7) << qint64(1000) << qint64(0) << qint64(-1);
    QTest::newRow("all done") << qint64(9) << qint64(1000) << qint64(1000) << qint64(0);
}

void TestDropModel::timeFigures()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, total);
    QFETCH(qint64, completed);
    QFETCH(qint64, remaining);
    QCOMPARE(SyncModelDrop::remainingSeconds(elapsed, total, completed), remaining);
    // The second figure is taken off the first if it fits: 150 and 100 give 50. With 60 and 100
    // the 60 comes back unchanged, so the result does not turn negative.
    QCOMPARE(SyncModelDrop::currentFileCompleted(150, 100), qint64(50));
    QCOMPARE(SyncModelDrop::currentFileCompleted(60, 100), qint64(60));
}

// The message boxes need a QApplication, which this macro sets up when the test is built with Qt
// Widgets. The moc file is included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDropModel)
#include "tst_dropmodel.moc"
