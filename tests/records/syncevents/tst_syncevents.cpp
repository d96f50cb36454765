#include <QtTest>

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"

// Events of one side, made from a compact description:
// "type|path|cloudId|parentId|newName".
static SyncEvent* makeEvent(const QString& description)
{
    const QStringList f = description.split('|');
    auto* e = new SyncEvent(f.value(0).toInt(), f.value(1), f.value(2), f.value(3), 1, QDateTime(), nullptr);
    if (!f.value(4).isEmpty())
        e->setNewName(f.value(4));
    return e;
}

class TestSyncEvents : public QObject
{
    Q_OBJECT

private slots:
    void namesFromPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("slashes") << "a/b/c.txt" << "c.txt";
        QTest::newRow("backslashes only") << "docs\\report.txt" << "report.txt";
        QTest::newRow("one component") << "alone.txt" << "alone.txt";
        QTest::newRow("mixed: the slash wins") << "a\\b/c" << "c";
        QTest::newRow("empty") << "" << "";
    }
    void namesFromPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        SyncEvent file(0, path, "id", "parent", 5, QDateTime(), nullptr);
        SyncEvent folder(0, path, "id", "parent", nullptr);
        QCOMPARE(file.name(), name);
        QCOMPARE(folder.name(), name);
        QVERIFY(file.isFile());
        QVERIFY(!folder.isFile());
        QCOMPARE(folder.size(), qint64(0));
        QCOMPARE(file.streamCount(), qint64(1));
        QVERIFY(!file.isFailed() && !file.isLive() && !file.isEncrypted());
        QVERIFY(!file.parentEntry() && !file.cloudFolder());
    }

    // Only the last segment, where the name is, changes: a parent folder of
    // the same name keeps its own.
    void setNameReplacesTheLastSegment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("repeated component") << "a/a" << "x" << "a/x";
        QTest::newRow("name inside a parent's name") << "old/old.txt.d/old" << "new" << "old/old.txt.d/new";
        QTest::newRow("last component") << "docs/old.txt" << "new.txt" << "docs/new.txt";
        QTest::newRow("case-sensitive") << "A/a" << "b" << "A/b";
    }
    void setNameReplacesTheLastSegment()
    {
        QFETCH(QString, path);
        QFETCH(QString, newName);
        QFETCH(QString, expectedPath);
        SyncEvent e(2, path, "", "", nullptr);
        e.setName(newName);
        QCOMPARE(e.path(), expectedPath);
        QCOMPARE(e.name(), newName);
    }

    void conflictCodes_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("remote");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("code");
        const int table[][4] = {
            { 0, 0, 1, 1 },   { 0, 1, 1, 2 },   { 0, 2, 1, 3 },   { 2, 1, 1, 4 },   { 2, 2, 1, 5 },
            { 2, 2, 0, 6 },   { 2, 0, 1, 7 },   { 1, 2, 1, 8 },   { 1, 1, 1, 9 },   { 1, 0, 1, 10 },
            { 0, 3, 1, 11 },  { 1, 3, 1, 12 },  { 2, 3, 1, 13 },  { 3, 0, 1, 14 },  { 3, 1, 1, 15 },
            { 3, 2, 1, 16 },  { 3, 3, 1, 17 },  { 3, 3, 0, 17 },  { 0, 4, 1, 0 },   { 4, 0, 1, 0 },
            { -1, 0, 1, 0 },  { 0, -1, 0, 0 },  { 0, 0, 0, 1 },
        };
        for (const auto& row : table) {
            QTest::addRow("(%d,%d,%d)", row[0], row[1], row[2])
                << row[0] << row[1] << bool(row[2]) << row[3];
        }
    }
    void conflictCodes()
    {
        QFETCH(int, local);
        QFETCH(int, remote);
        QFETCH(bool, flag);
        QFETCH(int, code);
        QCOMPARE(conflictCode(local, remote, flag), code);
    }

    // A list counts one pending event on the entry of every event it holds,
    // whichever way the event leaves it.
    void pendingCountsFollowTheList()
    {
        Snapshot snapshot("/tmp/x", QString(), "x");
        SnapshotEntry* a = snapshot.addFilePath("a.txt", 1, QDateTime());
        SnapshotEntry* b = snapshot.addFilePath("b.txt", 1, QDateTime());

        SyncEventList list(true);
        QVERIFY(list.isLocal());
        QCOMPARE(list.append(nullptr), 0);
        auto* ea = new SyncEvent(1, "a.txt", "da", "p", 1, QDateTime(), a);
        auto* ea2 = new SyncEvent(3, "a.txt", "da", "p", 1, QDateTime(), a);
        auto* eb = new SyncEvent(1, "b.txt", "db", "q", 1, QDateTime(), b);
        auto* loose = new SyncEvent(0, "c.txt", "", "p", 1, QDateTime(), nullptr);
        QCOMPARE(list.append(ea), 1);
        QCOMPARE(list.append(ea2), 2);
        QCOMPARE(list.append(eb), 3);
        QCOMPARE(list.append(loose), 4);
        QCOMPARE(a->pendingEvents(), 2);
        QCOMPARE(b->pendingEvents(), 1);

        // Looking without taking changes nothing.
        const QList<SyncEvent*> updated = list.takeByType(1, false);
        QCOMPARE(updated, (QList<SyncEvent*>{ ea, eb }));
        QCOMPARE(list.count(), 4);
        QCOMPARE(a->pendingEvents(), 2);
        QCOMPARE(list.takeByParentId("p", false).size(), 3);

        // Taking out lowers the counts.
        QScopedPointer<SyncEvent> first(list.takeFirst());
        QCOMPARE(first.data(), ea);
        QCOMPARE(a->pendingEvents(), 1);
        QCOMPARE(list.remove(eb), 2);
        QCOMPARE(b->pendingEvents(), 0);
        delete eb;
        QCOMPARE(list.remove(eb), 2); // no longer there: nothing happens
        QCOMPARE(list.at(5), nullptr);
        QCOMPARE(list.takeAt(7), nullptr);

        // An event without entry changes no count either way.
        QScopedPointer<SyncEvent> taken(list.takeAt(1));
        QCOMPARE(taken.data(), loose);
        QCOMPARE(a->pendingEvents(), 1);

        const QList<SyncEvent*> removed = list.takeByType(3, true);
        QCOMPARE(removed, QList<SyncEvent*>{ ea2 });
        QCOMPARE(a->pendingEvents(), 0);
        qDeleteAll(removed);
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.takeFirst(), nullptr);
        QCOMPARE(a->pendingEvents(), 0);
    }

    void clearDeletesAndLeavesCounts()
    {
        Snapshot snapshot("/tmp/x", QString(), "x");
        SnapshotEntry* a = snapshot.addFilePath("a.txt", 1, QDateTime());
        SyncEventList list(false);
        list.append(new SyncEvent(0, "a.txt", "", "p", 1, QDateTime(), a));
        list.append(new SyncEvent(1, "a.txt", "", "p", 1, QDateTime(), a));
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(a->pendingEvents(), 2);
    }

    // The rule is chosen by the type of the event of the other side, so a
    // pair can match one way round and not the other.
    // The row says which item a rename is of, before any cloud id: the
    // disk's rename of a file that never went up has none.
    void renamesPairByTheirRow()
    {
        Snapshot snapshot("/tmp/x", QString(), "x");
        SnapshotEntry* a = snapshot.addFilePath("a.txt", 1, QDateTime());
        SnapshotEntry* b = snapshot.addFilePath("b.txt", 1, QDateTime());
        auto rename = [](const QString& path, const QString& id, const QString& to, SnapshotEntry* entry) {
            auto* event = new SyncEvent(2, path, id, "p", 1, QDateTime(), entry);
            event->setNewName(to);
            return event;
        };
        SyncEventList disk(true);
        SyncEvent* otherItem = rename("b.txt", "d2", "same.txt", b);
        SyncEvent* sameItem = rename("a.txt", QString(), "mine.txt", a);
        disk.append(otherItem);
        disk.append(sameItem);
        QScopedPointer<SyncEvent> cloud(rename("a.txt", "d1", "same.txt", a));
        QScopedPointer<SyncEvent> taken(disk.takeCounterpart(cloud.data()));
        QCOMPARE(taken.data(), sameItem);
        QCOMPARE(a->pendingEvents(), 0);
        QCOMPARE(b->pendingEvents(), 1);
        // Another row under the same cloud id is still another item.
        QScopedPointer<SyncEvent> stray(rename("c.txt", "d2", "same.txt", a));
        QCOMPARE(disk.counterpartOf(stray.data()), nullptr);
    }

    void counterparts_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("match"); // index into candidates, -1 none
        QTest::addColumn<bool>("takenNameFirst");

        QTest::newRow("local rename onto a cloud addition")
            << "2|a.txt|d1|p|b.txt" << QStringList{ "0|b.txt|d2|p" } << 0 << true;
        QTest::newRow("cloud addition does not find the rename's target")
            << "0|b.txt|d2|p" << QStringList{ "2|a.txt|d1|p|b.txt" } << -1 << true;
        QTest::newRow("two renames of the same item")
            << "2|a.txt|d1|p|c.txt" << QStringList{ "2|a.txt|d1|p|d.txt" } << 0 << true;
        QTest::newRow("one item renamed to the same name on both sides")
            << "2|x.txt|d1|p|same.txt" << QStringList{ "2|x.txt|d1|p|same.txt" } << 0 << true;
        // Two items renamed onto one name are two changes: each rename is
        // carried for its own item and the names then clash as any other.
        QTest::newRow("two items renamed to the same name")
            << "2|x.txt|d1|p|same.txt" << QStringList{ "2|y.txt|d2|p|same.txt" } << -1 << true;
        QTest::newRow("two items renamed to the same name, the item's own rename further on")
            << "2|x.txt|d1|p|same.txt" << QStringList{ "2|y.txt|d2|p|same.txt", "2|x.txt|d1|p|other.txt" } << 1 << true;
        QTest::newRow("a rename onto the name another renamed item left")
            << "2|x.txt|d1|p|y.txt" << QStringList{ "2|y.txt|d2|p|z.txt" } << -1 << true;
        QTest::newRow("renames without cloud ids pair by their old name")
            << "2|a||p|c" << QStringList{ "2|b||p|c", "2|a||p|d" } << 1 << true;
        // The renamed document rewritten on the other side is one conflict.
        QTest::newRow("rename matches an update of the same document")
            << "2|a.txt|d1|p|c.txt" << QStringList{ "1|a.txt|d1|p" } << 0 << true;
        // The item holding the rename's new name must step aside first,
        // wherever it stands in the list.
        QTest::newRow("rename matches the holder of its new name before the update")
            << "2|a.txt|d1|p|c.txt" << QStringList{ "1|a.txt|d1|p", "0|c.txt||p" } << 1 << true;
        // A disk rename settles the cloud's update of its document first;
        // that resolution moves the new cloud item of the name aside itself.
        QTest::newRow("disk rename matches the update before the holder of its new name")
            << "2|a.txt|d1|p|c.txt" << QStringList{ "0|c.txt||p", "1|a.txt|d1|p" } << 1 << false;
        QTest::newRow("rename does not match an update of another document")
            << "2|a.txt|d1|p|c.txt" << QStringList{ "1|a.txt|d2|p" } << -1 << true;
        QTest::newRow("a rename without a cloud id matches no update")
            << "2|a||p|c" << QStringList{ "1|a||p" } << -1 << true;
        QTest::newRow("additions by name")
            << "0|n.txt||p" << QStringList{ "0|m.txt||p", "1|n.txt|d9|p" } << 1 << true;
        QTest::newRow("updates by cloud id")
            << "1|a.txt|d1|p" << QStringList{ "1|a.txt|d2|p", "3|renamed.txt|d1|p" } << 1 << true;
        QTest::newRow("removals by cloud id")
            << "3|a.txt|d1|p" << QStringList{ "1|a.txt||p", "2|z.txt|d1|p|y.txt" } << 1 << true;
        QTest::newRow("same cloud id, other folder")
            << "1|a.txt|d1|p" << QStringList{ "1|a.txt|d1|q" } << -1 << true;
        QTest::newRow("names are case-sensitive")
            << "0|A.txt||p" << QStringList{ "0|a.txt||p" } << -1 << true;
        QTest::newRow("first match wins")
            << "0|a.txt||p" << QStringList{ "0|a.txt||p", "0|a.txt||p" } << 0 << true;
    }
    void counterparts()
    {
        QFETCH(QString, other);
        QFETCH(QStringList, candidates);
        QFETCH(int, match);
        QFETCH(bool, takenNameFirst);

        SyncEventList list(false);
        QList<SyncEvent*> made;
        for (const QString& c : candidates) {
            made.append(makeEvent(c));
            list.append(made.last());
        }
        QScopedPointer<SyncEvent> probe(makeEvent(other));
        // Looking leaves the list as it is and finds what taking takes.
        QCOMPARE(list.counterpartOf(probe.data(), true, takenNameFirst),
                 match < 0 ? nullptr : static_cast<const SyncEvent*>(made.at(match)));
        QCOMPARE(list.count(), candidates.size());
        SyncEvent* found = list.takeCounterpart(probe.data(), true, takenNameFirst);
        if (match < 0) {
            QCOMPARE(found, nullptr);
            QCOMPARE(list.count(), candidates.size());
            return;
        }
        QCOMPARE(found, made.at(match));
        QCOMPARE(list.count(), candidates.size() - 1);
        delete found;
    }
};

QTEST_GUILESS_MAIN(TestSyncEvents)
#include "tst_syncevents.moc"
