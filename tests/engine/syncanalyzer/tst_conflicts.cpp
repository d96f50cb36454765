/*
 * Checks what the analyzer does with an item that changed on the disk and in the cloud. The first
 * tests build a local and a remote SyncEvent by hand, pass them to resolveConflict with a conflict
 * code, and compare the queued requests, the names left on the disk and sometimes the snapshot
 * entries. Others go through ResolveSyncFolder or Analyze, to check the order of the passes, a
 * retry and a stop. Queued requests are not carried out here, so a file that is to be downloaded
 * is still absent from the disk. Conflict names contain the time, which is why expected lists are
 * regular expressions compared by matches.
 */
#include "fixture.h"
#include "tests.h"

#include "foundation/encryption/encryption.h"

#include <QRegularExpression>

namespace {

// The name doc.txt takes when it steps aside: the device name, then date and time to the second,
// with dots in place of colons in the time. Parentheses and dots are escaped because the text is
// used as a pattern.
const QString kCopy = QStringLiteral("doc \\(Conflicted from pc1 \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\)\\.txt");

// Every item of actual matches the pattern at the same place.
bool matches(const QStringList& actual, const QStringList& patterns)
{
    // Compared first, since the loop indexes both lists by the same i and would otherwise read
    // past the shorter one or overlook extra items.
    if (actual.size() != patterns.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        // Anchored at both ends, so that an expected name can't match inside a longer one. Plain
        // names are read as patterns too: their dot matches any character, and a name with
        // parentheses has to be escaped first.
        const QRegularExpression pattern("^" + patterns.at(i) + "$");
        if (!pattern.match(actual.at(i)).hasMatch())
            return false;
    }
    return true;
}

// Reads size and time from the disk, so a test has to write, rename or remove the file before it
// calls this. If nothing exists at the path, the event gets 3 bytes and a null time. That also
// happens for a local rename, as path is then the old name, which has left the disk. The tests
// pass the event on and do not delete it.
SyncEvent* fileEvent(AnalyzerFixture& f, int type, const QString& path, const QString& cloudId,
                     SnapshotEntry* entry)
{
    const QFileInfo info(f.abs(path));
    auto* event = new SyncEvent(type, path, cloudId, "1000", info.exists() ? info.size() : 3,
                                info.exists() ? info.lastModified() : QDateTime(), entry);
    event->setParentEntry(f.rootEntry());
    return event;
}

// Sorted, so the expected lists do not depend on the order of the children. A conflict copy comes
// before the plain name, because the space in "doc (" sorts before the dot in "doc.txt". Only
// direct children are listed.
QStringList childNames(SnapshotEntry* entry)
{
    QStringList names;
    for (int i = 0; i < entry->childCount(); ++i)
        names << entry->child(i)->name();
    names.sort();
    return names;
}

} // namespace

class TestConflicts : public QObject
{
    Q_OBJECT

private slots:
    void resolveConflictByCode_data();
    void resolveConflictByCode();
    void encryptedPairComparesPlainText_data();
    void encryptedPairComparesPlainText();
    void followedShareCopyNamesTheUser();
    void conflictCopyNameCannotLeaveTheFolder();
    void modesDecideTheStandardConflict_data();
    void modesDecideTheStandardConflict();
    void conflictNameTakenWithinTheSecond();
    void diskFileGoneBeforeItsConflict_data();
    void diskFileGoneBeforeItsConflict();
    void passesRunInOrder();
    void failedDiskRenameIsKeptAndRetried();
    void stopBetweenLevelsIsNotLost();
    void replacedDocumentMeetsALocalEdit();
};

// A code stands for a pair of changes, the disk's first and the cloud's second, as the row names
// tell: 2 is added here and updated there. The queue column keeps the order of the requests, and
// an arrow joins requests that follow each other in a chain. An empty queue also means that
// resolveConflict must return false.
void TestConflicts::resolveConflictByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("disk");
    // Snapshot entries afterwards: an upload makes the entry of what it sends.
    QTest::addColumn<QStringList>("entries");

    // The standard outcome, which keeps both versions: the disk's file is renamed to a conflict
    // name and uploaded as a new file, and the cloud's version is downloaded under the plain name.
    // Until that download runs, the disk holds the copy alone.
    const QStringList copyUpDown = { "1:doc.txt", "0:" + kCopy };
    QTest::newRow("1 added twice, other content") << 1 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
    // With equal content there is nothing to send. The entry for doc.txt, which did not exist
    // before, shows that the pair is now recorded as synchronised.
    QTest::newRow("1 added twice, same content") << 1 << "same" << QStringList{} << QStringList{ "doc.txt" }
                                                 << QStringList{ "doc.txt" };
    QTest::newRow("2 added / updated") << 2 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
    // The cloud renamed old.txt to doc.txt, where the disk has a new file of its own. That file
    // steps aside and goes up, and old.txt is then renamed on the disk; its content is already
    // here, so no download is queued.
    QTest::newRow("3 added / renamed onto it") << 3 << "" << QStringList{ "0:" + kCopy }
                                               << QStringList{ kCopy, "doc.txt" } << QStringList{ kCopy, "doc.txt" };
    // Both changes are kept in one file: the disk's new name is sent to the cloud first, and the
    // cloud's new content is then downloaded under that name.
    QTest::newRow("4 renamed / updated") << 4 << "" << QStringList{ "7:mine.txt -> 1:mine.txt" }
                                         << QStringList{ "mine.txt" } << QStringList{ "mine.txt" };
    QTest::newRow("5 renamed twice, same name") << 5 << "samename" << QStringList{}
                                                << QStringList{ "new.txt" } << QStringList{ "new.txt" };
    // Only the names differ, so the cloud's name wins: the file on the disk is renamed to
    // cloud.txt and nothing is transferred.
    QTest::newRow("5 renamed twice, same content") << 5 << "same" << QStringList{}
                                                   << QStringList{ "cloud.txt" } << QStringList{ "cloud.txt" };
    // Here the renamed file was edited as well. The two sides part into two files, with mine.txt
    // going up as a new one and cloud.txt coming down.
    QTest::newRow("5 renamed twice, other content") << 5 << "" << QStringList{ "0:mine.txt", "1:cloud.txt" }
                                                    << QStringList{ "mine.txt" } << QStringList{ "mine.txt" };
    QTest::newRow("6 renamed twice, standard") << 6 << ""
        << QStringList{ "1:doc.txt", "0:mine \\(Conflicted from pc1 [^)]*\\)\\.txt" }
        << QStringList{ "mine \\(Conflicted from pc1 [^)]*\\)\\.txt" }
        << QStringList{ "mine \\(Conflicted from pc1 [^)]*\\)\\.txt" };
    // A chain of three, because b.txt is taken in the cloud. First the cloud's new b.txt is
    // renamed to a conflict name, then the rename of a.txt to b.txt can follow, and last the
    // cloud's file is downloaded under its conflict name. In any other order the second rename
    // would meet an occupied name. The disk keeps its b.txt throughout.
    QTest::newRow("7 renamed onto a cloud addition") << 7 << ""
        << QStringList{ "7:b \\(Conflicted from pc1 [^)]*\\)\\.txt -> 7:b.txt -> 1:b \\(Conflicted from pc1 [^)]*\\)\\.txt" }
        << QStringList{ "b.txt" } << QStringList{ "b.txt" };
    // The cloud's rename is carried out on the edited file on the disk. This call queues no upload
    // for the edit.
    QTest::newRow("8 updated / renamed") << 8 << "" << QStringList{} << QStringList{ "cloud.txt" }
                                         << QStringList{ "cloud.txt" };
    QTest::newRow("9 updated twice") << 9 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
    // Without the cloud's digest nothing can be compared: both are kept.
    QTest::newRow("9 updated twice, no cloud digest") << 9 << "nodigest" << copyUpDown << QStringList{ kCopy }
                                                      << QStringList{ kCopy };
    QTest::newRow("10 updated / added") << 10 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
    // In codes 11 to 13 the cloud has removed the item while the disk still has a change. The disk
    // wins: its file is uploaded, under the new name if it was renamed.
    QTest::newRow("11 added / removed") << 11 << "" << QStringList{ "0:doc.txt" } << QStringList{ "doc.txt" }
                                        << QStringList{ "doc.txt" };
    QTest::newRow("12 updated / removed") << 12 << "" << QStringList{ "0:doc.txt" } << QStringList{ "doc.txt" }
                                          << QStringList{ "doc.txt" };
    QTest::newRow("13 renamed / removed") << 13 << "" << QStringList{ "0:mine.txt" } << QStringList{ "mine.txt" }
                                          << QStringList{ "mine.txt" };
    // Codes 14 to 16 are the reverse: the disk's removal gives way and the cloud's version is
    // downloaded, for 16 under the cloud's new name. The disk and the entries stay empty, as the
    // download is only queued.
    QTest::newRow("14 removed / added") << 14 << "" << QStringList{ "1:doc.txt" } << QStringList{} << QStringList{};
    QTest::newRow("15 removed / updated") << 15 << "" << QStringList{ "1:doc.txt" } << QStringList{} << QStringList{};
    QTest::newRow("16 removed / renamed") << 16 << "" << QStringList{ "1:cloud.txt" } << QStringList{}
                                          << QStringList{};
    QTest::newRow("17 removed twice") << 17 << "" << QStringList{} << QStringList{} << QStringList{};
    // Codes just outside 1 to 17 get the standard outcome, so an unexpected value still keeps both
    // versions.
    QTest::newRow("0 unknown code") << 0 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
    QTest::newRow("18 unknown code") << 18 << "" << copyUpDown << QStringList{ kCopy } << QStringList{ kCopy };
}

// Sets the disk, the snapshot and the two events up so that they fit the code, makes one call, and
// checks the queue, the return value, the disk and the entries.
void TestConflicts::resolveConflictByCode()
{
    QFETCH(int, code);
    QFETCH(QString, variant);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, disk);
    QFETCH(QStringList, entries);

    AnalyzerFixture f;
    // Three different contents, so a digest tells the versions apart. Files made through synced
    // start as old, which lets an unchanged file be told from an edited one.
    const QByteArray mine("mine"), theirs("theirs"), old("old");
    SyncEvent* local = nullptr;
    SyncEvent* remote = nullptr;
    // The item as it was at the last sync, when the code implies one.
    auto synced = [&](const QString& name) { return f.syncedFile(name, old, "501"); };
    // An addition gets the new id 601, while any other change keeps 501, the id of the
    // synchronised document. Empty content leaves the checksum empty, as if the cloud had sent no
    // digest.
    auto cloud = [&](int type, const QString& path, SnapshotEntry* entry, const QByteArray& content) {
        SyncEvent* event = fileEvent(f, type, path, type == 0 ? "601" : "501", entry);
        event->setChecksum(content.isEmpty() ? QString() : md5Of(content));
        return event;
    };
    // The item synchronised under one name, renamed on the disk since.
    auto renamedLocally = [&](const QString& from, const QString& to, const QByteArray& content) {
        // Sets local as a side effect and returns the entry, which the remote event of the same
        // item needs too.
        SnapshotEntry* e = synced(from);
        QFile::rename(f.abs(from), f.abs(to));
        // Written after the move, under the new name. Passing old leaves a pure rename; other
        // bytes make it a rename with an edit.
        f.write(to, content);
        local = fileEvent(f, 2, from, "501", e);
        local->setNewName(to);
        return e;
    };

    switch (code) {
    case 1: {
        f.write("doc.txt", mine);
        local = fileEvent(f, 0, "doc.txt", "", nullptr);
        remote = cloud(0, "doc.txt", nullptr, variant == "same" ? mine : theirs);
        break;
    }
    // Five codes share one state of the disk, and only the events differ. A side that counts as
    // added carries no entry, so code 2 leaves it out locally and code 10 remotely. Codes 0 and 18
    // reuse the events of code 9, so that the number alone makes the difference.
    case 2: case 9: case 10: case 0: case 18: {
        SnapshotEntry* e = synced("doc.txt");
        f.write("doc.txt", mine);
        local = fileEvent(f, code == 2 ? 0 : 1, "doc.txt", "501", code == 2 ? nullptr : e);
        remote = cloud(code == 10 ? 0 : 1, "doc.txt", code == 10 ? nullptr : e,
                       variant == "nodigest" ? QByteArray() : theirs);
        break;
    }
    case 3: {
        SnapshotEntry* e = synced("old.txt");
        f.write("doc.txt", mine);
        local = fileEvent(f, 0, "doc.txt", "", nullptr);
        remote = cloud(2, "old.txt", e, QByteArray());
        remote->setNewName("doc.txt");
        break;
    }
    case 4: case 13: {
        SnapshotEntry* e = renamedLocally("doc.txt", "mine.txt", old);
        remote = cloud(code == 4 ? 1 : 3, "doc.txt", e, theirs);
        break;
    }
    case 5: case 6: {
        const QString localName = variant == "samename" ? "new.txt" : "mine.txt";
        SnapshotEntry* e = renamedLocally("doc.txt", localName, variant.startsWith("same") ? old : mine);
        remote = cloud(2, "doc.txt", e, QByteArray());
        remote->setNewName(variant == "samename" ? "new.txt" : "cloud.txt");
        break;
    }
    case 7: {
        // The returned entry is not used: the cloud's b.txt is a separate, new document and has no
        // entry.
        renamedLocally("a.txt", "b.txt", old);
        remote = cloud(0, "b.txt", nullptr, theirs);
        break;
    }
    case 8: {
        SnapshotEntry* e = synced("doc.txt");
        f.write("doc.txt", mine);
        local = fileEvent(f, 1, "doc.txt", "501", e);
        remote = cloud(2, "doc.txt", e, QByteArray());
        remote->setNewName("cloud.txt");
        break;
    }
    case 11: case 12: {
        SnapshotEntry* e = synced("doc.txt");
        f.write("doc.txt", mine);
        local = fileEvent(f, code == 11 ? 0 : 1, "doc.txt", "", code == 11 ? nullptr : e);
        remote = cloud(3, "doc.txt", e, QByteArray());
        break;
    }
    case 14: case 15: case 16: case 17: {
        SnapshotEntry* e = synced("doc.txt");
        QVERIFY(QFile::remove(f.abs("doc.txt")));
        local = fileEvent(f, 3, "doc.txt", "501", e);
        // The four codes follow the order of the event types, so the subtraction gives the remote
        // type: 14 becomes 0 (added), 15 becomes 1 (updated), 16 becomes 2 (renamed) and 17
        // becomes 3 (removed).
        remote = cloud(code - 14, "doc.txt", code == 14 ? nullptr : e, theirs);
        if (code == 16)
            remote->setNewName("cloud.txt");
        break;
    }
    default:
        // QFAIL leaves the function, so a code without a case never reaches the call below with
        // null events.
        QFAIL("no case");
    }

    const bool made = f.analyzer.resolveConflict(f.folder, local, remote, code);
    const QStringList actualQueue = AnalyzerFixture::describe(f.fileRequests);
    QVERIFY2(matches(actualQueue, queue), qPrintable(actualQueue.join(" | ")));
    QCOMPARE(made, !queue.isEmpty());
    const QStringList actualDisk = f.names();
    QVERIFY2(matches(actualDisk, disk), qPrintable(actualDisk.join(" | ")));
    QVERIFY2(matches(childNames(f.rootEntry()), entries), qPrintable(childNames(f.rootEntry()).join(" | ")));
}

void TestConflicts::encryptedPairComparesPlainText_data()
{
    QTest::addColumn<QByteArray>("cloudPlain");
    QTest::addColumn<QStringList>("queue");
    QTest::newRow("same content") << QByteArray("mine") << QStringList{};
    QTest::newRow("other content") << QByteArray("theirs") << QStringList{ "1:doc.txt", "0:" + kCopy };
}

// The digest the cloud reports for an encrypted file is that of the encrypted bytes. Compared
// directly with the digest of the plain file it would differ even for equal content, and each such
// pair would become a conflict. The row with the same content therefore expects an empty queue.
void TestConflicts::encryptedPairComparesPlainText()
{
    QFETCH(QByteArray, cloudPlain);
    QFETCH(QStringList, queue);
    AnalyzerFixture f;
    // The cloud's copy as another client stored it: encrypted.
    f.write("cloud.plain", cloudPlain);
    Crypto crypto(0);
    const QByteArray key = Crypto::passphrase().toUtf8();
    // The encrypted file is written next to the sync folder and not into it, so it doesn't appear
    // among the synchronised files. A negative result means that the encryption failed.
    QVERIFY(crypto.encrypt_file(key.constData(), QFile::encodeName(f.abs("cloud.plain")).constData(),
                                QFile::encodeName(f.abs("../cloud.cse")).constData(), 0, nullptr) >= 0);
    QFile cipher(f.abs("../cloud.cse"));
    QVERIFY(cipher.open(QIODevice::ReadOnly));
    const QString cipherMd5 = md5Of(cipher.readAll());
    // The plain source is removed too, so that doc.txt is the only file in the folder when the
    // pair is weighed.
    QVERIFY(QFile::remove(f.abs("cloud.plain")));

    f.write("doc.txt", "mine");
    SyncEvent* local = fileEvent(f, 0, "doc.txt", "", nullptr);
    SyncEvent* remote = fileEvent(f, 0, "doc.txt", "601", nullptr);
    remote->setChecksum(cipherMd5);
    remote->setEncrypted(true);
    // The return value is not checked, as the two rows differ in it; the queue tells the outcome.
    f.analyzer.resolveConflict(f.folder, local, remote, 1);
    QVERIFY(matches(AnalyzerFixture::describe(f.fileRequests), queue));
    if (queue.isEmpty()) {
        SnapshotEntry* entry = f.folder->findEntry("doc.txt");
        QVERIFY(entry);
        // The new entry keeps two digests: checksum for the plain text on the disk and
        // mainChecksum for the encrypted bytes in the cloud. Mixing them up would make the file
        // look changed on one side.
        QCOMPARE(entry->checksum(), md5Of("mine"));
        QCOMPARE(entry->mainChecksum(), cipherMd5);
    }
}

// In a folder of type 2 the conflict name tells the user, with "by", where other folders tell the
// device, with "from".
void TestConflicts::followedShareCopyNamesTheUser()
{
    AnalyzerFixture f(SyncFolder::BidirectionalMode, 2);
    SnapshotEntry* e = f.syncedFile("doc.txt", "old", "501");
    f.write("doc.txt", "mine");
    SyncEvent* local = fileEvent(f, 1, "doc.txt", "501", e);
    SyncEvent* remote = fileEvent(f, 1, "doc.txt", "501", e);
    remote->setChecksum(md5Of("theirs"));
    QVERIFY(f.analyzer.resolveConflict(f.folder, local, remote, 9));
    const QStringList disk = f.names();
    QVERIFY2(matches(disk, { "doc \\(Conflicted by anna [^)]*\\)\\.txt" }), qPrintable(disk.join("|")));
}

// The device name becomes part of a file name, so slashes in it could turn the copy's name into a
// path. In the expected name each slash is an underscore and the leading dots are gone:
// ../../evil/pc becomes _.._evil_pc. The copy is then an ordinary file in the folder, the only one
// there.
void TestConflicts::conflictCopyNameCannotLeaveTheFolder()
{
    AnalyzerFixture f;
    f.user.setDeviceName("../../evil/pc");
    SnapshotEntry* e = f.syncedFile("doc.txt", "old", "501");
    f.write("doc.txt", "mine");
    SyncEvent* local = fileEvent(f, 1, "doc.txt", "501", e);
    SyncEvent* remote = fileEvent(f, 1, "doc.txt", "501", e);
    remote->setChecksum(md5Of("theirs"));
    QVERIFY(f.analyzer.resolveConflict(f.folder, local, remote, 9));
    const QStringList disk = f.names();
    QCOMPARE(disk.size(), 1);
    QVERIFY2(disk.first().startsWith("doc (Conflicted from _.._evil_pc "), qPrintable(disk.first()));
}

void TestConflicts::modesDecideTheStandardConflict_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("disk");
    // The disk is left as it is: the cloud's version steps aside under a
    // conflict name there, then the disk's goes up under its own name.
    QTest::newRow("upload only: both kept in the cloud") << int(SyncFolder::UploadMode)
                                                         << QStringList{ "7:" + kCopy + " -> 0:doc.txt" }
                                                         << QStringList{ "doc.txt" };
    // The disk's version goes to the trash first: the queued download never
    // replaces a file the snapshot does not know.
    QTest::newRow("download only: the cloud wins") << int(SyncFolder::DownloadMode) << QStringList{ "1:doc.txt" }
                                                   << QStringList{};
    QTest::newRow("two-way: both kept") << int(SyncFolder::BidirectionalMode)
                                        << QStringList{ "1:doc.txt", "0:" + kCopy } << QStringList{ kCopy };
}

// The pair and the code are the same in each row, so only the folder's mode can change the
// outcome.
void TestConflicts::modesDecideTheStandardConflict()
{
    QFETCH(int, mode);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, disk);
    AnalyzerFixture f(mode);
    f.write("doc.txt", "mine");
    SyncEvent* local = fileEvent(f, 0, "doc.txt", "", nullptr);
    SyncEvent* remote = fileEvent(f, 0, "doc.txt", "601", nullptr);
    remote->setChecksum(md5Of("theirs"));
    QVERIFY(f.analyzer.resolveConflict(f.folder, local, remote, 1));
    QVERIFY(matches(AnalyzerFixture::describe(f.fileRequests), queue));
    QVERIFY(matches(f.names(), disk));
}

void TestConflicts::diskFileGoneBeforeItsConflict_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode);
    QTest::newRow("download only") << int(SyncFolder::DownloadMode);
}

void TestConflicts::diskFileGoneBeforeItsConflict()
{
    // Live soak seed 7446: the disk's new file met another device's new
    // file of its name, but the user had removed it by the time the two
    // were weighed. Nothing on the disk can step aside; the cloud's file
    // comes down (it was dropped, and waited for a full run).
    QFETCH(int, mode);
    AnalyzerFixture f(mode);
    // Nothing was written to the disk, so the local event describes a file that is not there, with
    // the 3 bytes fileEvent falls back to.
    SyncEvent* local = fileEvent(f, 0, "doc.txt", "", nullptr);
    SyncEvent* remote = fileEvent(f, 0, "doc.txt", "601", nullptr);
    remote->setChecksum(md5Of("theirs"));
    QVERIFY(f.analyzer.resolveConflict(f.folder, local, remote, 1));
    QVERIFY(matches(AnalyzerFixture::describe(f.fileRequests), QStringList{ "1:doc.txt" }));
    QVERIFY(f.names().isEmpty());
}

void TestConflicts::conflictNameTakenWithinTheSecond()
{
    // Seed 11734: one file written on both sides twice within a second. A
    // conflict name tells the time to the second, so the second conflict
    // was given the first one's name; its step aside failed and neither
    // version moved on any run of that second. Names of the next seconds
    // are taken too here, so that the clock cannot step past the clash.
    AnalyzerFixture f(SyncFolder::BidirectionalMode);
    f.write("doc.txt", "mine");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    // Takes the names of the current second and the next four, so the clash is certain as long as
    // the call comes within that time.
    for (int second = 0; second < 5; ++second) {
        earlier << "doc (Conflicted from pc1 " + now.addSecs(second).toString("yyyy-MM-dd hh.mm.ss") + ").txt";
        f.write(earlier.last(), "an earlier conflict");
    }
    SyncEvent* local = fileEvent(f, 0, "doc.txt", "", nullptr);
    SyncEvent* remote = fileEvent(f, 0, "doc.txt", "601", nullptr);
    remote->setChecksum(md5Of("theirs"));
    QVERIFY(f.analyzer.resolveConflict(f.folder, local, remote, 1));
    auto bytesOf = [&](const QString& name) {
        QFile file(f.abs(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Once the five earlier names are taken out, with their bytes unchanged, only the name chosen
    // by this conflict is left.
    QStringList fresh = f.names();
    for (const QString& name : earlier) {
        QVERIFY(fresh.removeOne(name));
        QCOMPARE(bytesOf(name), QByteArray("an earlier conflict"));
    }
    QCOMPARE(fresh.size(), 1);
    // The number goes between the closing parenthesis and the extension, so the file keeps its
    // type.
    QVERIFY2(fresh.first().startsWith("doc (Conflicted from pc1 ") && fresh.first().endsWith(") - 1.txt"),
             qPrintable(fresh.first()));
    QCOMPARE(bytesOf(fresh.first()), QByteArray("mine"));
    // The fresh name contains parentheses and dots, so it is escaped before it serves as a
    // pattern.
    QVERIFY(matches(AnalyzerFixture::describe(f.fileRequests), { "1:doc.txt", "0:" + QRegularExpression::escape(fresh.first()) }));
}

void TestConflicts::passesRunInOrder()
{
    AnalyzerFixture f;
    // Five synchronised files, a to e, and two new ones, f in the cloud and g on the disk, give
    // every pass something to do. Only a.txt has an event in both lists.
    SnapshotEntry* a = f.syncedFile("a.txt", "a", "501");
    SnapshotEntry* b = f.syncedFile("b.txt", "b", "502");
    SnapshotEntry* c = f.syncedFile("c.txt", "c", "503");
    SnapshotEntry* d = f.syncedFile("d.txt", "d", "504");
    SnapshotEntry* e = f.syncedFile("e.txt", "e", "505");
    f.write("a.txt", "a edited");
    QVERIFY(QFile::remove(f.abs("c.txt")));
    QVERIFY(QFile::rename(f.abs("e.txt"), f.abs("e2.txt")));
    f.write("g.txt", "new here");

    // Both lists are kept by the folder. An event that has been dealt with is taken off its list,
    // which is why both counts must be 0 at the end.
    SyncEventList* remote = f.folder->remoteEvents();
    SyncEventList* local = f.folder->localEvents();
    // Appended against the pass order: the resolution sorts them out.
    SyncEvent* added = fileEvent(f, 0, "f.txt", "606", nullptr);
    added->setChecksum(md5Of("f"));
    remote->append(added);
    local->append(fileEvent(f, 0, "g.txt", "", nullptr));
    SyncEvent* localRename = fileEvent(f, 2, "e.txt", "505", e);
    localRename->setNewName("e2.txt");
    local->append(localRename);
    SyncEvent* cloudRename = fileEvent(f, 2, "d.txt", "504", d);
    cloudRename->setNewName("d2.txt");
    remote->append(cloudRename);
    local->append(fileEvent(f, 3, "c.txt", "503", c));
    local->append(fileEvent(f, 1, "a.txt", "501", a));
    remote->append(fileEvent(f, 3, "b.txt", "502", b));
    remote->append(fileEvent(f, 3, "a.txt", "501", a));

    QVERIFY(f.analyzer.ResolveSyncFolder(f.folder));
    // Pass 1: a.txt removed in the cloud and edited here (code 12: the disk
    // wins), b.txt removed from the disk. Pass 2: c.txt removed in the cloud.
    // Pass 3: d.txt renamed on the disk. Pass 4: e.txt renamed in the cloud.
    // Passes 5 and 6: the download of f.txt, the upload of g.txt.
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests),
             QStringList({ "0:a.txt", "2:c.txt", "7:e2.txt", "1:f.txt", "0:g.txt" }));
    QCOMPARE(f.names(), QStringList({ "a.txt", "d2.txt", "e2.txt", "g.txt" }));
    // A file removed in the cloud goes to the trash and is not deleted outright, so its content
    // can be brought back.
    QVERIFY(f.trashed().contains("b.txt"));
    // The database follows: b.txt's row is gone, the renamed d2.txt's kept.
    QCOMPARE(AnalyzerFixture::documentRows("502"), 0);
    QCOMPARE(AnalyzerFixture::documentRows("504"), 1);
    QCOMPARE(remote->count(), 0);
    QCOMPARE(local->count(), 0);
}

void TestConflicts::failedDiskRenameIsKeptAndRetried()
{
    AnalyzerFixture f;
    SnapshotEntry* d = f.syncedFile("d.txt", "d", "504");
    // A link in the way of the new name (never followed, never replaced):
    // the rename fails. (A folder in the way makes the document take a
    // conflict name instead.)
    QVERIFY(QFile::link(QDir::tempPath(), f.abs("d2.txt")));
    SyncEvent* rename = fileEvent(f, 2, "d.txt", "504", d);
    rename->setNewName("d2.txt");
    f.folder->remoteEvents()->append(rename);

    // The first run can't rename the file. The event stays in the list, marked as failed, and the
    // entry keeps its old name and still counts as pending.
    f.analyzer.ResolveSyncFolder(f.folder);
    QCOMPARE(f.folder->remoteEvents()->count(), 1);
    QVERIFY(f.folder->remoteEvents()->at(0)->isFailed());
    QCOMPARE(d->name(), QStringLiteral("d.txt"));
    QVERIFY(!d->hasNoPendingEvents());

    // With the link gone, the second run takes up the event that stayed in the list; the test does
    // not append it again. The name changes on the disk and in the entry together.
    QVERIFY(QFile::remove(f.abs("d2.txt")));
    f.analyzer.ResolveSyncFolder(f.folder);
    QCOMPARE(f.folder->remoteEvents()->count(), 0);
    QCOMPARE(f.names(), QStringList{ "d2.txt" });
    QCOMPARE(d->name(), QStringLiteral("d2.txt"));
}

void TestConflicts::stopBetweenLevelsIsNotLost()
{
    AnalyzerFixture f;
    f.write("new.txt", "x");
    // A listing without documents describes an empty cloud folder, so new.txt exists on the disk
    // alone and a full analysis would upload it.
    Listing listing("1000");
    // The connection drops between two levels.
    QVERIFY(f.analyzer.stop());
    // The stop was asked for before this call began, so it must be remembered and not reset at the
    // start. The analysis returns false and queues nothing, and the stop is used up by it.
    QVERIFY(!f.analyzer.Analyze(f.folder, listing.cloud(), f.rootEntry()));
    QVERIFY(f.fileRequests.isEmpty());
    // The stop has been honoured; the next analysis runs.
    QVERIFY(f.analyzer.Analyze(f.folder, listing.cloud(), f.rootEntry()));
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "0:new.txt" });
}

void TestConflicts::replacedDocumentMeetsALocalEdit()
{
    AnalyzerFixture f;
    f.syncedFile("doc.txt", "old", "501");
    f.write("doc.txt", "edited here");
    // The cloud's document was removed and another uploaded under its name.
    Listing listing("1000");
    // The id 777 differs from the 501 in the snapshot, so the change amounts to a removal of one
    // document and an addition of another at the same path, while the disk has an edit. Handled
    // one by one, either could cost a version; weighed together they give the standard conflict.
    listing.document("doc.txt", "777", "uploaded elsewhere", "1000");
    QVERIFY(f.analyzer.Analyze(f.folder, listing.cloud(), f.rootEntry()));
    // One pair, both versions kept: nothing is overwritten.
    QVERIFY(matches(AnalyzerFixture::describe(f.fileRequests), { "1:doc.txt", "0:" + kCopy }));
    QVERIFY(matches(f.names(), { kCopy }));
}

// Runs the conflict tests with the arguments of main and returns the result of qExec, which is 0
// only if they pass.
int runConflictTests(int argc, char* argv[])
{
    TestConflicts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_conflicts.moc"
