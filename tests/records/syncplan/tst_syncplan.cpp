/*
 * Exercises the plan of a SyncFolder, the queue of work items that a synchronisation carries out.
 * Builder calls append or prepend a SyncPlanItem and raise the folder's counters, provided the
 * folder mode allows the action; takeNextItem() hands the items out again, and the caller then
 * owns them. A table from names to builder calls lets data rows choose a builder, while helpers
 * capture the counters and drain the plan into short strings. The remaining tests cover the
 * clean-up on live folders, conflicts, editing the queue and its use from two threads.
 */
#include <QtTest>

#include <functional>

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

namespace {

// The counters as one value, so that a test can compare them before and after a call. The
// initialisers in this file are positional, so the order of the members matters.
struct Counters {
    int uploads, downloads, removes, renames;
    qint64 uploadBytes, downloadBytes;
    bool operator==(const Counters& o) const
    {
        return uploads == o.uploads && downloads == o.downloads && removes == o.removes
               && renames == o.renames && uploadBytes == o.uploadBytes && downloadBytes == o.downloadBytes;
    }
};

Counters countersOf(const SyncFolder& f)
{
    return { f.uploadCount(), f.downloadCount(), f.removeCount(), f.renameCount(), f.uploadBytes(),
             f.downloadBytes() };
}

// QCOMPARE picks this up to print both sides when they differ. It expects a string allocated with
// new[], which QTest::toString supplies, and frees it itself.
char* toString(const Counters& c)
{
    return QTest::toString(QString("up %1 down %2 rm %3 ren %4 upB %5 downB %6")
                               .arg(c.uploads).arg(c.downloads).arg(c.removes).arg(c.renames)
                               .arg(c.uploadBytes).arg(c.downloadBytes));
}

// Every builder by name, called with (path, size, head).
typedef std::function<SyncPlanItem*(SyncFolder&, const QString&, qint64, bool)> Builder;
// Gives all builders one signature; each entry ignores the arguments its builder has no use for.
// The table is built on first use. A misspelt name in a data row yields an empty function, and
// calling that throws.
const QHash<QString, Builder>& builderTable()
{
    static const QHash<QString, Builder> table{
        { "upload", [](SyncFolder& f, const QString& p, qint64 s, bool) { return f.addUpload(p, s); } },
        { "download", [](SyncFolder& f, const QString& p, qint64 s, bool) { return f.addDownload(p, s); } },
        { "removeLocalFile", [](SyncFolder& f, const QString& p, qint64, bool) { return f.addRemoveLocalFile(p); } },
        { "removeRemoteFile", [](SyncFolder& f, const QString& p, qint64, bool) { return f.addRemoveRemoteFile(p); } },
        { "createLocalFolder", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addCreateLocalFolder(p, "fid", h); } },
        { "createRemoteFolder", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addCreateRemoteFolder(p, h); } },
        { "removeLocalFolder", [](SyncFolder& f, const QString& p, qint64, bool) { return f.addRemoveLocalFolder(p); } },
        { "removeRemoteFolder", [](SyncFolder& f, const QString& p, qint64, bool) { return f.addRemoveRemoteFolder(p); } },
        { "renameRemoteFolder", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addRenameRemoteFolder(p, h); } },
        { "renameRemoteFile", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addRenameRemoteFile(p, h); } },
        { "renameLocalFile", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addRenameLocalFile(p, h); } },
        { "renameLocalFolder", [](SyncFolder& f, const QString& p, qint64, bool h) { return f.addRenameLocalFolder(p, h); } },
    };
    return table;
}

// A folder with the given mode and sync method (1 live, 0 scheduled).
SyncFolder* folder(int mode, int method)
{
    // The caller owns the folder. Mode and method are set before anything is queued, because they
    // decide which builders are allowed and whether earlier items are cleaned up.
    auto* f = new SyncFolder("/tmp/plan", "vmos://Documents/Plan");
    f->setFolderMode(mode);
    f->setFolderSyncMode(method);
    return f;
}

// Empties the plan while listing it as "type:path", for example "3:z" for the removal of the cloud
// file z. The items taken out belong to this function, which deletes them.
QStringList planOf(SyncFolder& f)
{
    QStringList items;
    while (SyncPlanItem* item = f.takeNextItem()) {
        items << QString::number(item->type()) + ":" + item->path();
        delete item;
    }
    return items;
}

} // namespace

class TestSyncPlan : public QObject
{
    Q_OBJECT

private slots:
    // Each builder: which folder modes allow it, what it is, where it goes
    // and what it counts.
    void builders_data()
    {
        QTest::addColumn<QString>("builder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("counter"); // which count rises; "+bytes" also the bytes

        struct Row {
            const char* builder;
            int type;
            const char* counter;
            bool upload, download, both; // allowed in UploadMode, DownloadMode, BidirectionalMode
        };
        // Transfers, creations and renames are allowed in one single direction and both ways; the
        // four removals are allowed only both ways.
        const Row rows[] = {
            { "upload", 0, "uploads+bytes", true, false, true },
            { "download", 1, "downloads+bytes", false, true, true },
            { "removeLocalFile", 2, "removes", false, false, true },
            { "removeRemoteFile", 3, "removes", false, false, true },
            { "createLocalFolder", 4, "downloads", false, true, true },
            { "createRemoteFolder", 5, "uploads", true, false, true },
            { "removeLocalFolder", 6, "removes", false, false, true },
            { "removeRemoteFolder", 7, "removes", false, false, true },
            { "renameRemoteFolder", 8, "renames", true, false, true },
            { "renameRemoteFile", 9, "renames", true, false, true },
            { "renameLocalFile", 10, "renames", false, true, true },
            { "renameLocalFolder", 11, "renames", false, true, true },
        };
        const struct { int mode; const char* name; } modes[] = {
            { SyncFolder::UploadMode, "upload mode" },
            { SyncFolder::DownloadMode, "download mode" },
            { SyncFolder::BidirectionalMode, "both ways" },
        };
        for (const Row& row : rows) {
            // The order must match that of the modes array above, as the same index is used for
            // both.
            const bool allowed[] = { row.upload, row.download, row.both };
            for (int m = 0; m < 3; ++m) {
                // Twelve builders in three modes give 36 rows.
                QTest::addRow("%s in %s", row.builder, modes[m].name)
                    << row.builder << modes[m].mode << allowed[m] << row.type << row.counter;
            }
        }
    }
    void builders()
    {
        QFETCH(QString, builder);
        QFETCH(int, mode);
        QFETCH(bool, allowed);
        QFETCH(int, type);
        QFETCH(QString, counter);

        // Method 0 keeps the clean-up for live folders out of this test.
        QScopedPointer<SyncFolder> f(folder(mode, 0));
        const Counters before = countersOf(*f);
        SyncPlanItem* item = builderTable().value(builder)(*f, "dir/x.bin", 700, false);
        if (!allowed) {
            // A builder that is not allowed returns null and leaves both the counters and the plan
            // as they were.
            QCOMPARE(item, nullptr);
            QCOMPARE(countersOf(*f), before);
            QCOMPARE(f->itemCount(), 0);
            return;
        }
        QVERIFY(item);
        QCOMPARE(item->type(), type);
        QCOMPARE(item->path(), QString("dir/x.bin"));
        QCOMPARE(item->checksum(), QString());
        QVERIFY(!item->entry() && !item->localEntry() && !item->remoteEntry());
        // Only the creation of a local folder carries an id, the "fid" that the builder table
        // passes in.
        QCOMPARE(item->folderId(), type == 4 ? QString("fid") : QString());
        QCOMPARE(f->itemCount(), 1);

        Counters expected = before;
        // Creating a folder counts as an upload or a download but adds no bytes, hence the suffix
        // that sets real transfers apart.
        const bool bytes = counter.endsWith("+bytes");
        if (counter.startsWith("uploads")) {
            ++expected.uploads;
            expected.uploadBytes += bytes ? 700 : 0;
        } else if (counter.startsWith("downloads")) {
            ++expected.downloads;
            expected.downloadBytes += bytes ? 700 : 0;
        } else if (counter == "removes") {
            ++expected.removes;
        } else {
            ++expected.renames;
        }
        QCOMPARE(countersOf(*f), expected);
        // The 700 reaches every builder call in the table, but only uploads and downloads take it
        // over as the size of the item.
        QCOMPARE(item->size(), bytes ? qint64(700) : qint64(0));
    }

    // Where each builder puts its item: behind "first", or before it.
    void placement_data()
    {
        QTest::addColumn<QString>("builder");
        QTest::addColumn<bool>("headAsked");
        QTest::addColumn<bool>("atHead");
        // The head is asked for although this builder has no such option. The table drops the
        // argument and the item still goes to the end.
        QTest::newRow("upload") << "upload" << true << false;
        QTest::newRow("download") << "download" << true << false;
        QTest::newRow("remove local file") << "removeLocalFile" << true << false;
        // The opposite case: nothing is asked for, and the item goes to the front regardless.
        QTest::newRow("remove remote file: always first") << "removeRemoteFile" << false << true;
        QTest::newRow("remove local folder") << "removeLocalFolder" << true << false;
        QTest::newRow("remove remote folder") << "removeRemoteFolder" << true << false;
        const char* asked[] = { "createLocalFolder", "createRemoteFolder", "renameRemoteFolder",
                                "renameRemoteFile", "renameLocalFile", "renameLocalFolder" };
        for (const char* b : asked) {
            QTest::addRow("%s, head asked", b) << b << true << true;
            QTest::addRow("%s, tail", b) << b << false << false;
        }
    }
    void placement()
    {
        QFETCH(QString, builder);
        QFETCH(bool, headAsked);
        QFETCH(bool, atHead);
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        // A known item in the plan, so that it can be told whether the second one went before or
        // behind it.
        f->addUpload("first", 1);
        QVERIFY(builderTable().value(builder)(*f, "second", 1, headAsked));
        const QStringList order = planOf(*f);
        QCOMPARE(order.size(), 2);
        QCOMPARE(order.first().endsWith(":second"), atHead);
    }

    // The last placed at the head is taken first; a cloud removal jumps
    // ahead of what was queued before it.
    void takeNextItemOrder()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        f->addUpload("x", 10);
        f->addUpload("y", 20);
        f->addRemoveRemoteFile("z");
        // The removal was queued last and comes out first; the two uploads keep their order.
        QCOMPARE(planOf(*f), (QStringList{ "3:z", "0:x", "0:y" }));

        f->addCreateRemoteFolder("a", true);
        f->addCreateRemoteFolder("b", true);
        f->addRenameLocalFile("c", false);
        // Each item placed at the head goes before the previous one, so b precedes a, while c was
        // added at the end.
        QCOMPARE(planOf(*f), (QStringList{ "5:b", "5:a", "10:c" }));

        // An empty plan leaves the executing item as it was.
        f->addUpload("last", 33);
        // The item is deleted at once, yet the folder can still tell its size and type afterwards:
        // it keeps those values for the item being carried out.
        delete f->takeNextItem();
        QCOMPARE(f->executingItemSize(), qint64(33));
        QCOMPARE(f->takeNextItem(), nullptr);
        QCOMPARE(f->executingItemSize(), qint64(33));
        QCOMPARE(f->executingItemType(), 0);
        // Taking items never lowers the counters.
        QCOMPARE(f->uploadCount(), 5);
    }

    // On a live folder a new item takes out earlier items of its path whose
    // types it replaces, and gives back what they counted.
    void liveCleanUp_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("calls"); // builder:path[:size]
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QList<qint64>>("counters"); // uploads downloads removes renames upB downB

        // The removal counted 1 and is given back when the download replaces it, so the removes
        // end at 0 and only the 50 bytes remain.
        QTest::newRow("remove then download: only the download stays")
            << 1 << QStringList{ "removeLocalFile:p", "download:p:50" } << QStringList{ "1:p" }
            << QList<qint64>{ 0, 1, 0, 0, 0, 50 };
        // The upload of p goes together with its 100 bytes; the 7 bytes of q stay. The removal
        // then stands before q because it is always placed first.
        QTest::newRow("upload then cloud removal: the removal alone, first")
            << 1 << QStringList{ "upload:q:7", "upload:p:100", "removeRemoteFile:p" }
            << QStringList{ "3:p", "0:q" } << QList<qint64>{ 1, 0, 1, 0, 7, 0 };
        QTest::newRow("not live: both stay")
            << 0 << QStringList{ "upload:p:100", "removeRemoteFile:p" } << QStringList{ "3:p", "0:p" }
            << QList<qint64>{ 1, 0, 1, 0, 100, 0 };
        // Only the last call leaves a trace: the sizes 5 and 6 and the removal in between have all
        // been taken off the counters again.
        QTest::newRow("every earlier match goes, not only the first")
            << 1 << QStringList{ "download:p:5", "download:p:6", "removeLocalFile:p", "download:p:9" }
            << QStringList{ "1:p" } << QList<qint64>{ 0, 1, 0, 0, 0, 9 };
        QTest::newRow("local folder removal replaces its creation")
            << 1 << QStringList{ "createLocalFolder:d", "removeLocalFolder:d" } << QStringList{ "6:d" }
            << QList<qint64>{ 0, 0, 1, 0, 0, 0 };
        // Paths are compared with regard to case, so P and p are different files. The upload of p
        // also stays beside the later download, and the download bytes add up to 5 + 4 = 9.
        QTest::newRow("other paths and types stay")
            << 1 << QStringList{ "download:P:5", "upload:p:3", "download:p:4" }
            << QStringList{ "1:P", "0:p", "1:p" } << QList<qint64>{ 1, 2, 0, 0, 3, 9 };
        QTest::newRow("an upload cleans nothing up")
            << 1 << QStringList{ "upload:p:3", "upload:p:4" } << QStringList{ "0:p", "0:p" }
            << QList<qint64>{ 2, 0, 0, 0, 7, 0 };
        // Only the file builders clean up uploads: a cloud folder removal
        // leaves a queued upload of the same path and its counts alone.
        QTest::newRow("a remote folder removal cleans nothing up")
            << 1 << QStringList{ "upload:p:3", "removeRemoteFolder:p" } << QStringList{ "0:p", "7:p" }
            << QList<qint64>{ 1, 0, 1, 0, 3, 0 };
    }
    void liveCleanUp()
    {
        QFETCH(int, method);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, plan);
        QFETCH(QList<qint64>, counters);
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, method));
        for (const QString& call : calls) {
            const QStringList part = call.split(':');
            // A call without a size has no third part; value(2) then gives an empty string, which
            // converts to 0. No call asks for the head.
            QVERIFY(builderTable().value(part.at(0))(*f, part.at(1), part.value(2).toLongLong(), false));
        }
        const Counters got = countersOf(*f);
        // The casts are needed because an initialiser in braces does not allow qint64 to be
        // narrowed to int.
        QCOMPARE(got, (Counters{ int(counters[0]), int(counters[1]), int(counters[2]), int(counters[3]),
                                 counters[4], counters[5] }));
        QCOMPARE(planOf(*f), plan);
    }

    // The drop model's progress: the item being carried out counts while
    // the folder's sync state says so (5).
    void queuedUploadsAndPlanBytes_data()
    {
        QTest::addColumn<int>("syncState");
        QTest::addColumn<bool>("executingUpload");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<qint64>("bytes");
        // Items a, b and c bring 1 + 2 + 4 bytes, and the running upload adds its 1000 and raises
        // the uploads from 2 to 3.
        QTest::newRow("executing an upload") << 5 << true << 3 << qint64(1 + 2 + 4 + 1000);
        // A folder creation is not counted as a queued upload here, neither the running one nor
        // the queued d, although it does raise uploadCount().
        QTest::newRow("executing a folder creation") << 5 << false << 2 << qint64(1 + 2 + 4);
        QTest::newRow("not executing") << 6 << true << 2 << qint64(1 + 2 + 4);
    }
    void queuedUploadsAndPlanBytes()
    {
        QFETCH(int, syncState);
        QFETCH(bool, executingUpload);
        QFETCH(int, uploads);
        QFETCH(qint64, bytes);
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        if (executingUpload)
            f->addUpload("running", 1000);
        else
            f->addCreateRemoteFolder("running", false);
        // Taking the item is what makes it the executing one. This has to happen before the others
        // are queued, or the order of the plan would have to be considered.
        delete f->takeNextItem();
        f->addUpload("a", 1);
        f->addUpload("b", 2);
        f->addDownload("c", 4);
        f->addCreateRemoteFolder("d", false);
        f->setSyncState(syncState);
        QCOMPARE(f->queuedUploadCount(), uploads);
        QCOMPARE(f->planBytes(), bytes);
        QCOMPARE(f->queuedDownloadCount(), 1);
    }

    void resetCountersKeepsThePlan()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        f->addUpload("a", 5);
        f->addRenameRemoteFile("b", false);
        f->addRemoveRemoteFolder("c");
        f->resetCounters();
        QCOMPARE(countersOf(*f), (Counters{ 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(f->itemCount(), 3);
        // These counts come from the items still in the plan and not from the counters, so the
        // reset does not affect them.
        QCOMPARE(f->queuedRemoveCount(), 1);
        QCOMPARE(f->queuedRenameCount(), 1);
    }

    void queueEditing()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        f->addUpload("a", 1);
        f->addDownload("b", 2);
        f->addDownload("c", 3);
        f->addUpload("d", 4);
        QVERIFY(f->containsItem("c"));
        QVERIFY(!f->containsItem("C"));
        QVERIFY(f->moveItemToFront("d"));
        QVERIFY(!f->moveItemToFront("nothing"));
        // Takes b and c out of the plan, which leaves the uploads d and a.
        f->removeDownloads();
        QCOMPARE(f->downloadCount(), 2); // counters untouched
        SyncPlanItem* head = f->takeNextItem();
        QCOMPARE(head->path(), QString("d"));
        // Gives the item back to the plan together with its ownership; planOf() deletes it in the
        // next step.
        f->prependItem(head);
        QCOMPARE(planOf(*f), (QStringList{ "0:d", "0:a" }));
        f->addUpload("e", 1);
        f->clearItemQueue();
        QVERIFY(!f->hasItems());
    }

    void dumpItemQueueLabels()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        f->addDownload("new.txt", 1);
        f->addRenameLocalFolder("dir", false);
        // The expected messages have to be announced before the call that prints them, and in the
        // same order. The test fails if one of them does not appear, and the text must match down
        // to the double blanks.
        QTest::ignoreMessage(QtDebugMsg, " SyncPlanItem:  \"UPDATED\"  |  \"new.txt\"");
        QTest::ignoreMessage(QtDebugMsg, " SyncPlanItem:  \"RENAME LOCAL FOLDER\"  |  \"dir\"");
        f->dumpItemQueue();
        // The item types run from 0 to 11, so 12 is the first number without a label.
        QCOMPARE(SyncPlanItem::typeLabel(12), QString());
        QCOMPARE(SyncPlanItem::typeLabel(4), QString("CREATE LOCAL FOLDER"));
    }

    // A conflict is recorded for the main snapshot's entry; the local scan
    // is asked only for code 1.
    void conflicts()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        SnapshotEntry* known = f->addFilePath("known.txt", 1, QDateTime());
        f->createLocalSnapshot();
        // Exists only in the local scan, not in the main snapshot, which sets it apart from
        // known.txt.
        SnapshotEntry* scanned = f->localSnapshot()->addFilePath("scanned.txt", 1, QDateTime());

        // Neither call records anything: the first finds no entry in the main snapshot and its
        // code 2 does not lead to the local scan, and the second has code 1 but its path is in
        // neither.
        f->addConflict("scanned.txt", 2);
        f->addConflict("nowhere.txt", 1);
        QVERIFY(f->conflicts().isEmpty());
        f->addConflict("scanned.txt", 1);
        // An entry found in the main snapshot is recorded whatever the code, here 9.
        f->addConflict("known.txt", 9);
        const QList<SyncPlanConflict*> list = f->conflicts();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)->entry(), scanned);
        QCOMPARE(list.at(0)->conflictCode(), 1);
        QCOMPARE(list.at(1)->entry(), known);
        QCOMPARE(list.at(1)->conflictCode(), 9);
    }

    // The drop model fills a plan on its worker while its own thread takes
    // items out: nothing is lost or taken twice.
    void fillAndTakeFromTwoThreads()
    {
        QScopedPointer<SyncFolder> f(folder(SyncFolder::BidirectionalMode, 0));
        const int total = 20000;
        // The thread uses the folder and the total by reference, so it must be finished before
        // this function returns.
        QThread* filler = QThread::create([&] {
            for (int i = 0; i < total; ++i)
                f->addUpload(QString::number(i), 1);
        });
        filler->start();
        QSet<QString> taken;
        QElapsedTimer clock;
        clock.start();
        // The time limit of 60 seconds turns a lost item into a failed comparison instead of an
        // endless loop.
        while (taken.size() < total && clock.elapsed() < 60000) {
            // Null only means that the plan is empty at this moment. The filler may still be
            // adding, so the loop goes on until all the paths have been seen.
            if (SyncPlanItem* item = f->takeNextItem()) {
                taken.insert(item->path());
                delete item;
            }
        }
        // The counters are read only after the filler has ended, so they are final by then.
        filler->wait();
        delete filler;
        QCOMPARE(taken.size(), total);
        QCOMPARE(f->uploadCount(), total);
        QCOMPARE(f->uploadBytes(), qint64(total));
    }
};

// Supplies a main function with a QCoreApplication, as the test needs no display.
QTEST_GUILESS_MAIN(TestSyncPlan)
#include "tst_syncplan.moc"
