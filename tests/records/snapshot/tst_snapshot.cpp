/*
 * Checks the tree of files and folders that a snapshot keeps: how its fields are stored, how
 * entries are found, added and taken out, and how file counts and byte totals follow. Most tests
 * fill a snapshot through build(), change it by path or by entry pointer, and then compare lookups
 * and totals. Two rules run through them: a recorded size of -1 marks a file as never
 * synchronised, and lookups among equal names give the first child in order. No state is kept in
 * the test class, so the tests can run in any order; only the counter of visited children is
 * shared by all entries, which is why it is read as a difference.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "records/syncfolder/snapshot.h"

// Builds entries below a snapshot from a compact description:
// "d:a" a folder, "f:a/b.txt:10" a never-synchronised file of 10 bytes,
// "s:a/b.txt:10" the same file synchronised (isize equal to size).
static void build(Snapshot& snapshot, const QStringList& items)
{
    // Items are added in the order given, and missing parent folders come into being on the way. A
    // path may not contain a colon, and a folder item has no size field, so the third part is read
    // for files only.
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char(':'));
        if (parts.at(0) == QLatin1String("d")) {
            snapshot.addFolderPath(parts.at(1));
        } else {
            const qint64 size = parts.at(2).toLongLong();
            SnapshotEntry* file = snapshot.addFilePath(parts.at(1), size, QDateTime());
            if (parts.at(0) == QLatin1String("s"))
                file->setIsize(size);
        }
    }
}

// Gives 32 lower-case hex digits. The letter case matters, since checksums are compared as exact
// text.
static QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    // Each text is one that a packed form could spoil. "0123" must not lose its zero, the 23-digit
    // number does not fit in 64 bits, 4000000123 is beyond a signed 32-bit number, and an
    // upper-case digest must not come back in lower case.
    void compactFieldsReadBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("md5") << md5Hex("abc");
        QTest::newRow("md5 upper case") << md5Hex("abc").toUpper();
        QTest::newRow("all zeros") << QString(32, QLatin1Char('0'));
        QTest::newRow("unavailable") << QStringLiteral("unavailable");
        QTest::newRow("folder date") << QStringLiteral("2026-01-02 03:04:05:678");
        QTest::newRow("31 digits") << md5Hex("abc").left(31);
        QTest::newRow("number") << QStringLiteral("4000000123");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("leading zero") << QStringLiteral("0123");
        QTest::newRow("long number") << QStringLiteral("12345678901234567890123");
        QTest::newRow("id text") << QStringLiteral("d-17");
    }

    void compactFieldsReadBackExactly()
    {
        QFETCH(QString, text);
        SnapshotEntry entry(nullptr, QStringLiteral("a"), 1, QDateTime());
        entry.setChecksum(text);
        QCOMPARE(entry.checksum(), text);
        // A null text must come back null and not merely empty, so the two are compared apart from
        // the value.
        QCOMPARE(entry.checksum().isNull(), text.isNull());
        entry.setDocumentId(text);
        QCOMPARE(entry.documentId(), text);
        // Lookups compare the kept form with texts, equal or not.
        SnapshotEntry parent(nullptr, QString(), QStringLiteral("p"));
        auto* child = new SnapshotEntry(&parent, QStringLiteral("c"), 1, QDateTime());
        parent.appendChild(child);
        child->setDocumentId(text);
        child->setChecksum(text);
        // An empty document id is no search key for files, so these lookups make sense for real
        // texts only.
        if (!text.isEmpty()) {
            QCOMPARE(parent.findByCloudId(text, QString(), false), child);
            // One more digit must not match. For the 31-digit row the longer text has the length
            // of a full digest, so a stored plain text is compared with something of another form.
            QCOMPARE(parent.findByCloudId(text + "0", QString(), false), nullptr);
            QCOMPARE(parent.findChildByChecksum(text, QString()), child);
            // Looks the checksum up with its letter case swapped. A digest with letters must not
            // be found, while "0123" or the folder date has no letters, stays the same text and
            // still finds the child.
            QCOMPARE(parent.findChildByChecksum(text.toUpper() == text ? text.toLower() : text.toUpper(), QString()),
                     text.toUpper() == text.toLower() ? child : nullptr);
        }
    }

    // Until a main checksum is set, mainChecksum() answers with the current checksum and follows
    // it. Once set, it keeps its own value, even if it was equal to the checksum at that moment.
    void mainChecksumKeepsItsValue()
    {
        SnapshotEntry entry(nullptr, QStringLiteral("a"), 1, QDateTime());
        entry.setChecksum(md5Hex("one"));
        entry.setMainChecksum(md5Hex("one"));
        // The content changes on the disk: the cloud's digest stays.
        entry.setChecksum(md5Hex("two"));
        QCOMPARE(entry.mainChecksum(), md5Hex("one"));
        QCOMPARE(entry.checksum(), md5Hex("two"));
        // This entry gets no main checksum, so both changes of its checksum show through.
        SnapshotEntry other(nullptr, QStringLiteral("b"), 1, QDateTime());
        other.setChecksum(md5Hex("x"));
        QCOMPARE(other.mainChecksum(), md5Hex("x"));
        other.setChecksum(md5Hex("y"));
        QCOMPARE(other.mainChecksum(), md5Hex("y"));
    }

    // A file in a folder with the same id shares the folder's string data, which the equal data
    // pointers prove, so a large folder doesn't hold a copy of the id for each file. A differing
    // id must still be kept exactly.
    void fileSharesItsFolderId()
    {
        SnapshotEntry folder(nullptr, QString(), QStringLiteral("f"));
        folder.setFolderId(QStringLiteral("3000"));
        auto* file = new SnapshotEntry(&folder, QStringLiteral("x"), 1, QDateTime());
        folder.appendChild(file);
        file->setFolderId(QStringLiteral("3000"));
        QCOMPARE(file->folderId(), QStringLiteral("3000"));
        QCOMPARE(file->folderId().constData(), folder.folderId().constData());
        file->setFolderId(QStringLiteral("3001"));
        QCOMPARE(file->folderId(), QStringLiteral("3001"));
    }

    void newEntries()
    {
        SnapshotEntry file(nullptr, QStringLiteral("song.MP3"), 42, QDateTime());
        QVERIFY(file.isFile());
        // The recorded size starts at -1 and not at 0, because an empty file that was synchronised
        // has the recorded size 0.
        QCOMPARE(file.isize(), qint64(-1));
        QCOMPARE(file.iname(), QStringLiteral("song.MP3"));
        QCOMPARE(file.size(), qint64(42));
        // The category comes from the extension in any letter case: ".MP3" counts as music.
        QCOMPARE(file.category(), Utility::Music);
        QCOMPARE(file.state(), 0);
        QVERIFY(!file.skip() && !file.tooLarge() && !file.isLoaded() && !file.isEncrypted());

        // The folder constructor takes the path of the containing folder first and the name
        // second, so this is "photos" inside "p".
        SnapshotEntry folder(nullptr, QStringLiteral("p"), QStringLiteral("photos"));
        QVERIFY(!folder.isFile());
        QCOMPARE(folder.size(), qint64(0));
        QCOMPARE(folder.path(), QStringLiteral("p"));
        QCOMPARE(folder.isize(), qint64(-1));
    }

    void pendingEvents()
    {
        SnapshotEntry entry(nullptr, QStringLiteral("a"), 1, QDateTime());
        QVERIFY(entry.hasNoPendingEvents());
        entry.addPendingEvent();
        QVERIFY(!entry.hasNoPendingEvents());
        // Removed twice after one addition: the counter stops at 0. If it went to -1, the next
        // event added would bring it to 0 and look like no event at all.
        entry.removePendingEvent();
        entry.removePendingEvent();
        QVERIFY(entry.hasNoPendingEvents());
        QCOMPARE(entry.pendingEvents(), 0);
    }

    void fieldRules()
    {
        SnapshotEntry entry(nullptr, QStringLiteral("a"), 1, QDateTime());
        entry.setChecksum(QStringLiteral("c1"));
        QCOMPARE(entry.mainChecksum(), QStringLiteral("c1"));
        entry.setMainChecksum(QStringLiteral("m1"));
        QCOMPARE(entry.mainChecksum(), QStringLiteral("m1"));

        entry.setDocumentId(QString());
        QVERIFY(entry.documentId().isEmpty());
        entry.setDocumentId(QStringLiteral("D1"));
        QCOMPARE(entry.documentId(), QStringLiteral("D1"));

        Snapshot snapshot(QStringLiteral("/tmp/x"), QString(), QStringLiteral("x"));
        // The id is set on the snapshot but must reach the root entry too, as lookups from below
        // read it there.
        snapshot.setFolderId(QStringLiteral("R1"));
        QCOMPARE(snapshot.folderId(), QStringLiteral("R1"));
        QCOMPARE(snapshot.rootEntry()->folderId(), QStringLiteral("R1"));

        QVERIFY(!snapshot.isAborted());
        // The abort mark stays until it is taken back explicitly.
        snapshot.abort();
        QVERIFY(snapshot.isAborted());
        snapshot.setAborted(false);
        QVERIFY(!snapshot.isAborted());

        QVERIFY(!snapshot.hasSynchronized());
        const QDateTime now = QDateTime::currentDateTime();
        // Having a time for the last synchronisation is what makes the snapshot count as
        // synchronised.
        snapshot.setLastSync(now);
        QVERIFY(snapshot.hasSynchronized());
        QCOMPARE(snapshot.lastSync(), now);
    }

    void counting_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("tooLarge");
        QTest::addColumn<int>("syncedFiles");
        QTest::addColumn<qint64>("syncedBytes");
        QTest::addColumn<int>("allFiles");
        QTest::addColumn<qint64>("allBytes");

        const QStringList tree { "s:a.txt:10", "f:b.jpg:20", "s:d/c.mp3:40", "s:d/big.avi:50",
                                 "s:k/e.txt:30" };
        // Synchronised are 10 + 40 + 50 + 30 = 130 bytes in four files. Counting all adds the 20
        // bytes of b.jpg, which gives five files and 150 bytes.
        QTest::newRow("plain") << tree << QString() << QString() << 4 << qint64(130) << 5 << qint64(150);
        // Skipping "k" takes its 30 bytes out of both sums, 130 to 100 and 150 to 120. In the next
        // row the mark for a too large file does the same with 50 bytes.
        QTest::newRow("skipped folder") << tree << "k" << QString() << 3 << qint64(100) << 4 << qint64(120);
        QTest::newRow("too large file") << tree << QString() << "d/big.avi" << 3 << qint64(80) << 4 << qint64(100);
        QTest::newRow("never synced only") << QStringList { "f:x:5", "f:y/z:6" } << QString() << QString()
                                           << 0 << qint64(0) << 2 << qint64(11);
    }

    void counting()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, skipped);
        QFETCH(QString, tooLarge);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, items);
        // The marks are set on the finished tree, so the sums have to be worked out from the
        // entries when asked for and can't rely on what was added earlier.
        if (!skipped.isEmpty())
            snapshot.findEntry(skipped)->setSkip(true);
        if (!tooLarge.isEmpty())
            snapshot.findEntry(tooLarge)->setTooLarge(true);
        const SnapshotEntry* root = snapshot.rootEntry();
        QTEST(root->fileCount(true), "syncedFiles");
        QTEST(root->totalSize(true), "syncedBytes");
        QTEST(root->fileCount(false), "allFiles");
        QTEST(root->totalSize(false), "allBytes");
        // The skip mark counts for the folder it is set on as well, so asking "k" itself gives 0
        // files and not the one inside it.
        if (!skipped.isEmpty()) {
            QCOMPARE(snapshot.findEntry(skipped)->fileCount(true), 0);
            QCOMPARE(snapshot.findEntry(skipped)->fileCount(false), 0);
        }
    }

    void categoryTotals()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        // The sizes are powers of two, so a file that lands in the wrong category shows up in the
        // sum. The sixth file was never synchronised and must appear nowhere, which leaves five
        // files.
        build(snapshot, { "s:a.txt:1", "s:p/b.jpg:2", "s:c.mp3:4", "s:d.mkv:8", "s:e.bin:16",
                          "f:never.txt:32" });
        // Recorded size and current size now differ, 17 against 16, to show which of them is added
        // up.
        snapshot.findEntry(QStringLiteral("e.bin"))->setIsize(17);
        qint64 files = 0, documents = 0, pictures = 0, music = 0, video = 0, other = 0;
        snapshot.rootEntry()->categoryTotals(files, documents, pictures, music, video, other);
        QCOMPARE(files, qint64(5));
        QCOMPARE(documents, qint64(1));
        QCOMPARE(pictures, qint64(2));
        QCOMPARE(music, qint64(4));
        QCOMPARE(video, qint64(8));
        QCOMPARE(other, qint64(17)); // the recorded size, not the current one
    }

    void bytesByCategory_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("otherAfter");
        for (int c = 0; c <= 3; ++c)
            QTest::addRow("category %d", c) << c << qint64(100 + c) << qint64(0);
        QTest::newRow("other") << 4 << qint64(104) << qint64(104);
        // Category 5 shares its place with 4: storing 105 under 5 makes both read 105. Numbers
        // outside 0 to 5 are ignored on writing and read as 0.
        QTest::newRow("unclassified counts as other") << 5 << qint64(105) << qint64(105);
        QTest::newRow("out of range") << 6 << qint64(0) << qint64(0);
        QTest::newRow("negative") << -1 << qint64(0) << qint64(0);
    }

    void bytesByCategory()
    {
        QFETCH(int, category);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        snapshot.setBytesByCategory(category, 100 + category);
        QTEST(snapshot.bytesByCategory(category), "expected");
        QTEST(snapshot.bytesByCategory(4), "otherAfter");
        // Writing one category must leave the others at zero, also when the number was out of
        // range.
        for (int c = 0; c <= 3; ++c) {
            if (c != category)
                QCOMPARE(snapshot.bytesByCategory(c), qint64(0));
        }
    }

    void removeNeverSyncedAndTotals()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        // n1, n2 and n3 lie next to each other on purpose: a loop that moves on after taking one
        // child out would pass over the next. What stays synchronised is 5 + 7 = 12 bytes in two
        // files.
        build(snapshot, { "s:keep.txt:5", "f:n1:1", "f:n2:2", "f:n3:3", "f:d/n4:4", "s:d/k2:7" });
        SnapshotEntry* skipped = snapshot.addFilePath(QStringLiteral("skip.txt"), 9, QDateTime());
        // Never synchronised either, but skipped: it stays in the tree and is left out of the
        // totals.
        skipped->setSkip(true);
        // Looked up before updateTotals(), because afterwards the tree no longer leads to this
        // entry.
        SnapshotEntry* held = snapshot.findEntry(QStringLiteral("n2"));

        snapshot.updateTotals();
        const SnapshotEntry* root = snapshot.rootEntry();
        QVERIFY(!snapshot.findEntry(QStringLiteral("n1")));
        QVERIFY(!snapshot.findEntry(QStringLiteral("n2")));
        QVERIFY(!snapshot.findEntry(QStringLiteral("n3")));
        QVERIFY(!snapshot.findEntry(QStringLiteral("d/n4")));
        QVERIFY(snapshot.findEntry(QStringLiteral("skip.txt")));
        QCOMPARE(root->childCount(), 3); // keep.txt, d, skip.txt
        QCOMPARE(snapshot.files(), qint64(2));
        QCOMPARE(snapshot.bytes(), qint64(12));
        // Taken entries stay valid for requests that still point at them.
        QCOMPARE(held->name(), QStringLiteral("n2"));

        SnapshotEntry folder(nullptr, QString(), QStringLiteral("f"));
        SnapshotEntry* a = new SnapshotEntry(&folder, QStringLiteral("a"), 1, QDateTime());
        folder.appendChild(a);
        // A skipped folder is left as it is: nothing in it is taken out, although its file was
        // never synchronised.
        folder.setSkip(true);
        QVERIFY(folder.removeNeverSynced().isEmpty());
        QCOMPARE(folder.childCount(), 1);
    }

    void clearEntries()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:a.txt:5", "s:d/b.txt:6", "f:c:100" });
        snapshot.setBytesByCategory(0, 11);
        snapshot.setBytesByCategory(4, 3);
        // The flag is set to show that emptying the tree does not make the root count as unloaded.
        snapshot.rootEntry()->setLoaded(true);
        snapshot.clearEntries();
        QCOMPARE(snapshot.rootEntry()->childCount(), 0);
        for (int c = 0; c <= 4; ++c)
            QCOMPARE(snapshot.bytesByCategory(c), qint64(0));
        // The totals outlive the entries and cover the synchronised files only: 5 + 6 = 11 bytes
        // in two files, without the 100 bytes of "c".
        QCOMPARE(snapshot.files(), qint64(2));
        QCOMPARE(snapshot.bytes(), qint64(11));
        QVERIFY(snapshot.rootEntry()->isLoaded());
    }

    void deleteChild()
    {
        SnapshotEntry root(nullptr, QString(), QStringLiteral("r"));
        SnapshotEntry* a = new SnapshotEntry(&root, QStringLiteral("a"), 1, QDateTime());
        root.appendChild(a);
        SnapshotEntry stranger(nullptr, QStringLiteral("s"), 1, QDateTime());
        // Only an entry that really is a child may be deleted. The stranger lives on the stack, so
        // deleting it here would be an error.
        root.deleteChild(&stranger);
        QCOMPARE(root.childCount(), 1);
        root.deleteChild(a);
        QCOMPARE(root.childCount(), 0);
    }

    // A pending new name replaces the old one in the path. The flag asks for the entry's own name
    // but affects the last part alone: with "a" renamed to "x", "a/b" gives "x/b" either way.
    void relativePath_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<bool>("useName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "" << false << "";
        QTest::newRow("child") << "a" << false << "x";
        QTest::newRow("child keeps its own name") << "a" << true << "a";
        QTest::newRow("grandchild under renamed") << "a/b" << false << "x/b";
        QTest::newRow("grandchild, own name") << "a/b" << true << "x/b";
        QTest::newRow("plain") << "c/d" << false << "c/d";
    }

    void relativePath()
    {
        QFETCH(QString, lookup);
        QFETCH(bool, useName);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "d:a/b", "d:c/d" });
        // Set before the lookup: findEntry() still finds the folder as "a", since it goes by the
        // current name and not by the pending one.
        snapshot.findEntry(QStringLiteral("a"))->setNewName(QStringLiteral("x"));
        SnapshotEntry* entry = snapshot.findEntry(lookup);
        QVERIFY(entry);
        QTEST(entry->relativePath(useName), "expected");
    }

    void findEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expectedName"); // "-" for none
        QTest::newRow("empty is the root") << "" << "l";
        QTest::newRow("child") << "a" << "a";
        // One trailing slash is accepted, but a leading or doubled slash produces an empty name
        // that matches no child. Names are compared with their letter case.
        QTest::newRow("trailing slash") << "a/" << "a";
        QTest::newRow("nested") << "a/b" << "b";
        QTest::newRow("leading slash") << "/a" << "-";
        QTest::newRow("doubled slash") << "a//b" << "-";
        QTest::newRow("other letter case") << "A" << "-";
        QTest::newRow("missing") << "a/zz" << "-";
        QTest::newRow("below a file") << "f.txt/x" << "-";
        QTest::newRow("first of duplicates") << "dup" << "dup";
    }

    void findEntry()
    {
        QFETCH(QString, path);
        QFETCH(QString, expectedName);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        // The two "dup" files have the sizes 1 and 2, so the size tells which of them the lookup
        // returned.
        build(snapshot, { "d:a/b", "f:f.txt:1", "f:dup:1", "f:dup:2" });
        SnapshotEntry* entry = snapshot.findEntry(path);
        if (expectedName == QLatin1String("-")) {
            QVERIFY(!entry);
        } else {
            QVERIFY(entry);
            QCOMPARE(entry->name(), expectedName);
            if (path == QLatin1String("dup"))
                QCOMPARE(entry->size(), qint64(1));
        }
    }

    void addFilePath()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        SnapshotEntry* file = snapshot.addFilePath(QStringLiteral("x/y/f.txt"), 10, QDateTime());
        // The totals grow at once, even though the file was never synchronised. updateTotals()
        // would later drop it again.
        QCOMPARE(snapshot.files(), qint64(1));
        QCOMPARE(snapshot.bytes(), qint64(10));
        SnapshotEntry* x = snapshot.findEntry(QStringLiteral("x"));
        SnapshotEntry* y = snapshot.findEntry(QStringLiteral("x/y"));
        QVERIFY(x && y && !x->isFile() && !y->isFile());
        QCOMPARE(x->parent(), snapshot.rootEntry());
        QCOMPARE(y->parent(), x);
        QCOMPARE(file->parent(), y);
        // path() is the path of the containing folder, without the entry's own name: empty for "x"
        // and "x" for "y". The full path comes from relativePath().
        QCOMPARE(x->path(), QString());
        QCOMPARE(y->path(), QStringLiteral("x"));
        QCOMPARE(file->isize(), qint64(-1));
        QCOMPARE(file->relativePath(false), QStringLiteral("x/y/f.txt"));

        // Adding the same path again doesn't look for an existing file: a second entry is made and
        // counted. The folders on the way, however, are reused, so the root still has one child.
        SnapshotEntry* again = snapshot.addFilePath(QStringLiteral("x/y/f.txt"), 10, QDateTime());
        QVERIFY(again != file);
        QCOMPARE(y->childCount(), 2);
        QCOMPARE(snapshot.rootEntry()->childCount(), 1);
        QCOMPARE(snapshot.files(), qint64(2));

        // A folder adds nothing to the number of files.
        SnapshotEntry* folder = snapshot.addFolderPath(QStringLiteral("x/z"));
        QVERIFY(!folder->isFile());
        QCOMPARE(folder->path(), QStringLiteral("x"));
        QCOMPARE(folder->parent(), x);
        QCOMPARE(snapshot.files(), qint64(2));

        SnapshotEntry* top = snapshot.addFolderPath(QStringLiteral("top"));
        QCOMPARE(top->parent(), snapshot.rootEntry());
    }

    void removeByPath_data()
    {
        // A removed folder takes the files at every depth with it: "d" loses b.txt and f/c.txt, so
        // 70 - 40 = 30 bytes in two files remain. A failed removal must leave the totals as they
        // were.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<qint64>("filesAfter");
        QTest::addColumn<qint64>("bytesAfter");
        // The tree holds 4 files of 70 bytes in all.
        QTest::newRow("empty path") << "" << false << qint64(4) << qint64(70);
        QTest::newRow("missing") << "nope" << false << qint64(4) << qint64(70);
        QTest::newRow("file") << "a.txt" << true << qint64(3) << qint64(60);
        QTest::newRow("nested file") << "d/b.txt" << true << qint64(3) << qint64(50);
        QTest::newRow("folder takes its files") << "d" << true << qint64(2) << qint64(30);
        QTest::newRow("empty folder") << "e" << true << qint64(4) << qint64(70);
        QTest::newRow("below a file") << "a.txt/x" << false << qint64(4) << qint64(70);
    }

    void removeByPath()
    {
        QFETCH(QString, path);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:a.txt:10", "s:d/b.txt:20", "s:d/f/c.txt:20", "s:g.txt:20", "d:e" });
        QTEST(snapshot.removeByPath(path), "removed");
        QTEST(snapshot.files(), "filesAfter");
        QTEST(snapshot.bytes(), "bytesAfter");
        if (!path.isEmpty())
            QVERIFY(!snapshot.findEntry(path) || path == QLatin1String("a.txt/x"));
        // An empty path means the root, which can't be removed, so it has to be there after every
        // row.
        QVERIFY(snapshot.findEntry(QString()) == snapshot.rootEntry());
    }

    void takeByPath()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:d/b.txt:1" });
        SnapshotEntry* file = snapshot.findEntry(QStringLiteral("d/b.txt"));
        // A file has no children and gives null, and so does an empty path, because an entry can't
        // be taken out of itself.
        QVERIFY(!file->takeByPath(QStringLiteral("x")));
        QVERIFY(!snapshot.rootEntry()->takeByPath(QString()));
        SnapshotEntry* taken = snapshot.rootEntry()->takeByPath(QStringLiteral("d/b.txt"));
        QCOMPARE(taken, file);
        QVERIFY(!snapshot.findEntry(QStringLiteral("d/b.txt")));
        // Taking an entry out passes it to the caller: the tree no longer knows it and will not
        // free it.
        delete taken;
    }

    void removeEntryByIdentity()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:dup:1", "s:dup:2" });
        // Both children have the same name, so a removal by name would hit the first. The entry
        // passed in must go, leaving the file of 1 byte.
        SnapshotEntry* second = snapshot.rootEntry()->child(1);
        SnapshotEntry* first = snapshot.rootEntry()->child(0);
        snapshot.removeEntry(second);
        QCOMPARE(snapshot.rootEntry()->childCount(), 1);
        QCOMPARE(snapshot.rootEntry()->child(0), first);
        QCOMPARE(snapshot.files(), qint64(1));
        QCOMPARE(snapshot.bytes(), qint64(1));
        // The root is not a child of anything; asking for its removal has no effect.
        snapshot.removeEntry(snapshot.rootEntry());
        QVERIFY(snapshot.rootEntry());
    }

    void childLookups()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "d:folder", "s:file:1", "d:sub/inner" });
        SnapshotEntry* root = snapshot.rootEntry();
        SnapshotEntry* folder = snapshot.findEntry(QStringLiteral("folder"));
        SnapshotEntry* file = snapshot.findEntry(QStringLiteral("file"));
        SnapshotEntry* inner = snapshot.findEntry(QStringLiteral("sub/inner"));
        // After this "folder" answers to two names, the current and the pending one. The file gets
        // a recorded name that differs from its real one.
        folder->setNewName(QStringLiteral("renamed"));
        file->setIname(QStringLiteral("old-file"));

        QCOMPARE(root->findChildByName(QStringLiteral("folder"), false), folder);
        QCOMPARE(root->findChildByName(QStringLiteral("renamed"), false), folder);
        // The flag switches the search to the recorded name; without it "old-file" is unknown. The
        // search covers direct children only, so "inner" is not found from the root.
        QCOMPARE(root->findChildByName(QStringLiteral("old-file"), true), file);
        QVERIFY(!root->findChildByName(QStringLiteral("old-file"), false));
        QVERIFY(!root->findChildByName(QStringLiteral("inner"), false));

        // A loose entry serves as the search key. Its plain name is used when no flag asks for
        // another one, and the third argument lets the search go below the direct children.
        SnapshotEntry key(nullptr, QString(), QStringLiteral("inner"));
        QVERIFY(!root->findMatchingChild(&key, false, false, false));
        QCOMPARE(root->findMatchingChild(&key, false, true, false), inner);
        key.setNewName(QStringLiteral("renamed"));
        // Here the key's pending name is looked for, and after the next change its recorded name.
        // Each is matched against the children of the root, not against the key's plain name
        // "inner".
        QCOMPARE(root->findMatchingChild(&key, true, false, false), folder);
        key.setIname(QStringLiteral("file"));
        QCOMPARE(root->findMatchingChild(&key, false, false, true), file);
    }

    void lookupsDoNotWalkALargeFolder()
    {
        // A first sync looks each file of a folder up by its path, several
        // times over: the children a lookup looks at must not grow with the
        // folder.
        for (const int files : { 100, 5000 }) {
            // Two folder sizes are tried so that the limit is seen to hold as the folder grows. A
            // plain walk through 5000 files would look at about 37 million children in three
            // rounds, against a limit near 35000.
            Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
            for (int i = 0; i < files; ++i)
                snapshot.addFilePath(QStringLiteral("d/f%1.txt").arg(i), 1, QDateTime());
            const quint64 before = SnapshotEntry::childrenVisited();
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < files; ++i)
                    QVERIFY(snapshot.findEntry(QStringLiteral("d/f%1.txt").arg(i)));
            }
            QVERIFY(!snapshot.findEntry(QStringLiteral("d/none.txt")));
            // Three rounds and the one miss: 301 lookups for 100 files, which allows 2 * 301 + 100
            // = 702 visits.
            const quint64 lookups = 3 * quint64(files) + 1;
            const quint64 visits = SnapshotEntry::childrenVisited() - before;
            // One for the root's child "d" and one in "d", and the folder's
            // index built once for the run.
            QVERIFY2(visits <= 2 * lookups + quint64(files),
                     qPrintable(QStringLiteral("%1 children looked at for %2 lookups in a folder of %3")
                                    .arg(visits).arg(lookups).arg(files)));
        }
    }

    void largeFolderLookupsFollowChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("append") << "append";
        QTest::newRow("rename to a free name") << "rename";
        QTest::newRow("rename onto a taken name") << "renameOnto";
        QTest::newRow("second of a name") << "duplicate";
        QTest::newRow("the first of two taken out") << "duplicateRemoved";
        QTest::newRow("remove entry") << "removeEntry";
        QTest::newRow("delete child") << "deleteChild";
        QTest::newRow("remove by path") << "removeByPath";
        QTest::newRow("never synced taken out") << "neverSynced";
        QTest::newRow("indexes dropped") << "drop";
        QTest::newRow("cleared") << "clear";
    }

    void largeFolderLookupsFollowChanges()
    {
        // Every lookup gives what a walk of the folder's children in order
        // gives, after each kind of change to a folder large enough to be
        // indexed.
        QFETCH(QString, change);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        // The recorded size marks the files as synchronised. Without it updateTotals() in the
        // "neverSynced" case would empty the folder instead of taking out only the new file.
        for (int i = 0; i < 300; ++i)
            snapshot.addFilePath(QStringLiteral("d/f%1").arg(i), 1, QDateTime())->setIsize(1);
        SnapshotEntry* d = snapshot.findEntry(QStringLiteral("d"));
        // This lookup comes before the change, so that an index built for the folder can go stale
        // if a change fails to update it.
        QVERIFY(snapshot.findEntry(QStringLiteral("d/f5")));
        // Finds the entry by name at the moment of the call, so it must be used before that name
        // is changed or removed.
        auto at = [&](int i) { return snapshot.findEntry(QStringLiteral("d/f%1").arg(i)); };
        if (change == QLatin1String("append")) {
            snapshot.addFilePath(QStringLiteral("d/new"), 1, QDateTime());
        } else if (change == QLatin1String("rename")) {
            at(7)->setName(QStringLiteral("seven"));
        } else if (change == QLatin1String("renameOnto")) {
            // Now two children are called "f8". The one at the lower position has to win, and "f9"
            // must not be found any more.
            at(9)->setName(QStringLiteral("f8"));
        } else if (change == QLatin1String("duplicate")) {
            snapshot.addFilePath(QStringLiteral("d/f3"), 2, QDateTime());
        } else if (change == QLatin1String("duplicateRemoved")) {
            snapshot.addFilePath(QStringLiteral("d/f3"), 2, QDateTime());
            // at(3) returns the first "f3", and once it is gone the name must lead to the one
            // added last.
            snapshot.removeEntry(at(3));
        } else if (change == QLatin1String("removeEntry")) {
            snapshot.removeEntry(at(11));
        } else if (change == QLatin1String("deleteChild")) {
            d->deleteChild(at(12));
        } else if (change == QLatin1String("removeByPath")) {
            QVERIFY(snapshot.removeByPath(QStringLiteral("d/f13")));
        } else if (change == QLatin1String("neverSynced")) {
            snapshot.addFilePath(QStringLiteral("d/fresh"), 1, QDateTime());
            snapshot.updateTotals();
        } else if (change == QLatin1String("drop")) {
            snapshot.dropLookupIndexes();
            // Adding a file after the indexes were dropped shows that lookups work again on a
            // folder that has changed in between.
            snapshot.addFilePath(QStringLiteral("d/after"), 1, QDateTime());
        } else if (change == QLatin1String("clear")) {
            snapshot.clearEntries();
            QVERIFY(!snapshot.findEntry(QStringLiteral("d/f5")));
            snapshot.addFilePath(QStringLiteral("d/again"), 1, QDateTime());
            // The old folder entry went with the clearing, so the pointer is fetched anew. Adding
            // the file has created another "d".
            d = snapshot.findEntry(QStringLiteral("d"));
        }
        // The first names exist only after some of the changes. Where one is absent the walk ends
        // with null, and the lookup has to give null too.
        QStringList names = { "new", "seven", "f8", "f3", "fresh", "after", "again", "none" };
        for (int i = 0; i < 300; ++i)
            names << QStringLiteral("f%1").arg(i);
        for (const QString& name : qAsConst(names)) {
            SnapshotEntry* walked = nullptr;
            // The walk through the children in order is the reference: it stops at the first
            // match, which fixes the answer for names that occur twice.
            for (int i = 0; d && i < d->childCount() && !walked; ++i) {
                if (d->child(i)->name() == name)
                    walked = d->child(i);
            }
            QCOMPARE(snapshot.findEntry(QStringLiteral("d/") + name), walked);
        }
    }

    void findByCloudId_data()
    {
        QTest::addColumn<QString>("documentId");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("expected"); // relative path, "-" for none
        // Without a document id the search is for a folder with the given folder id. With one it
        // is for a file, and both ids have to fit, as the last row shows.
        QTest::newRow("folder by id") << "" << "F1" << false << "a";
        // F0 is carried by the file x.txt alone. A search for a folder must not return it, even
        // though the id matches.
        QTest::newRow("empty document id never a file") << "" << "F0" << false << "-";
        QTest::newRow("document in folder") << "D1" << "F0" << false << "x.txt";
        QTest::newRow("deep folder, flat search") << "" << "F2" << false << "-";
        QTest::newRow("deep folder, recursive") << "" << "F2" << true << "a/b";
        QTest::newRow("deep document") << "D2" << "F2" << true << "a/b/y.txt";
        QTest::newRow("wrong folder") << "D1" << "F1" << true << "-";
    }

    void findByCloudId()
    {
        QFETCH(QString, documentId);
        QFETCH(QString, folderId);
        QFETCH(bool, recursive);
        QFETCH(QString, expected);
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:x.txt:1", "d:a/b", "s:a/b/y.txt:1" });
        SnapshotEntry* x = snapshot.findEntry(QStringLiteral("x.txt"));
        // A file's folder id is that of the folder it lies in, so y.txt has the F2 of "a/b".
        x->setFolderId(QStringLiteral("F0"));
        x->setDocumentId(QStringLiteral("D1"));
        snapshot.findEntry(QStringLiteral("a"))->setFolderId(QStringLiteral("F1"));
        snapshot.findEntry(QStringLiteral("a/b"))->setFolderId(QStringLiteral("F2"));
        SnapshotEntry* y = snapshot.findEntry(QStringLiteral("a/b/y.txt"));
        y->setFolderId(QStringLiteral("F2"));
        y->setDocumentId(QStringLiteral("D2"));

        SnapshotEntry* found = snapshot.rootEntry()->findByCloudId(documentId, folderId, recursive);
        if (expected == QLatin1String("-"))
            QVERIFY(!found);
        else
            QCOMPARE(found ? found->relativePath(false) : QString(), expected);
    }

    void rootFolderId()
    {
        Snapshot snapshot(QStringLiteral("/l"), QString(), QStringLiteral("l"));
        build(snapshot, { "s:a/b/c:1" });
        // Only the root gets an id. The file three levels down has to climb its parents to find
        // it, and the root answers with its own.
        snapshot.setFolderId(QStringLiteral("ROOT"));
        QCOMPARE(snapshot.findEntry(QStringLiteral("a/b/c"))->rootFolderId(), QStringLiteral("ROOT"));
        QCOMPARE(snapshot.rootEntry()->rootFolderId(), QStringLiteral("ROOT"));
    }

    void calculateNewChecksum()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QFile empty(root + "/empty.txt");
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile full(root + "/sub/data.bin");
        QVERIFY(QDir(root).mkdir("sub"));
        QVERIFY(full.open(QIODevice::WriteOnly));
        // A content whose digest can't be mistaken for that of an empty file, and which shows that
        // the file is read to its end.
        const QByteArray content(40000, 'q');
        full.write(content);
        full.close();
        // A socket cannot be opened as a file, even by a privileged user.
        QLocalServer socket;
        QVERIFY(socket.listen(root + "/sock"));

        Snapshot snapshot(root, QString(), QStringLiteral("l"));
        build(snapshot, { "f:empty.txt:0", "f:sub/data.bin:40000", "f:missing:1", "f:sock:0",
                          "f:../escape:0" });
        // Sets a known text first, so that a checksum which was kept can be told from one that was
        // worked out.
        auto checksumOf = [&](const QString& path) {
            SnapshotEntry* entry = snapshot.findEntry(path);
            entry->setChecksum(QStringLiteral("before"));
            return entry->calculateNewChecksum(root);
        };
        QCOMPARE(checksumOf("empty.txt"), md5Hex(QByteArray()));
        QCOMPARE(checksumOf("sub/data.bin"), md5Hex(content));
        // A missing file keeps its old checksum, while one that exists but can't be opened gets
        // "unavailable". The two must stay distinct.
        QCOMPARE(checksumOf("missing"), QStringLiteral("before"));
        QCOMPARE(checksumOf("sock"), QStringLiteral("unavailable"));
        QCOMPARE(checksumOf("../escape"), QStringLiteral("before"));
        // A folder has no content to digest and gets a date text down to the millisecond instead,
        // so only the form can be checked.
        const QString folderText = checksumOf("sub");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                     .match(folderText).hasMatch(), qPrintable(folderText));

        // Children without a checksum get one on the way.
        SnapshotEntry* sub = snapshot.findEntry(QStringLiteral("sub"));
        SnapshotEntry* data = snapshot.findEntry(QStringLiteral("sub/data.bin"));
        data->setChecksum(QString());
        // The lookup needs the root path to find the file on the disk and fill in the missing
        // checksum. In the second call the path is empty, so nothing can be worked out and no
        // child matches.
        QCOMPARE(sub->findChildByChecksum(md5Hex(content), root), data);
        data->setChecksum(QString());
        QVERIFY(!sub->findChildByChecksum(md5Hex(content), QString()));
    }

    void storageHooksKeepTheTree()
    {
        SnapshotEntry root(nullptr, QString(), QStringLiteral("r"));
        SnapshotEntry::loadChildrenFromDatabase(&root);
        QVERIFY(root.isLoaded());
        SnapshotEntry* child = new SnapshotEntry(&root, QString(), QStringLiteral("c"));
        SnapshotEntry::addChild(&root, child);
        QCOMPARE(root.childCount(), 1);
        SnapshotEntry::storeCloudId(child, QStringLiteral("C1"));
        QCOMPARE(child->folderId(), QStringLiteral("C1"));
        // An empty id is ignored here, so a stored cloud id isn't lost. changeRootFolderId() below
        // differs: it accepts an empty id and then a real one.
        SnapshotEntry::storeCloudId(child, QString());
        QCOMPARE(child->folderId(), QStringLiteral("C1"));
        SnapshotEntry::changeRootFolderId(&root, QString());
        QVERIFY(root.folderId().isEmpty());
        SnapshotEntry::changeRootFolderId(&root, QStringLiteral("R"));
        QCOMPARE(root.folderId(), QStringLiteral("R"));
        SnapshotEntry::removeChild(&root, child);
        QCOMPARE(root.childCount(), 0);
        // The root lives on the stack and is destroyed at the end of the test, so this call must
        // not free it. A null root is accepted as well.
        SnapshotEntryManager::removeRootEntry(&root);
        SnapshotEntryManager::removeRootEntry(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
