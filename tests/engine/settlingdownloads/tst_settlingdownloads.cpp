#include "../endtoend/endtoendfixture.h"

#include "api/download/stagedflush.h"

#include <QMutex>
#include <QWaitCondition>
#include <QtTest>

#include <cerrno>
#include <unistd.h>

// A first sync brings many small files down one after another. Each is
// made durable (flushed) before it is moved into place; one flush after
// another on the sync thread, each waiting for its own journal commit,
// cost most of the run. The flushes now run on workers while the next
// downloads go on, so several share a commit. What must still hold for
// every file: its rename comes only after its flush, no database row is
// written for bytes not flushed, and how many downloads wait at once is
// bounded.
namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");

// Stands in for fsync: counts the flushes, notes whether the target was
// already in place when its staging file came to be flushed, and holds
// every flush until the test opens the gate.
class FlushGate
{
public:
    int flush(int fd)
    {
        char link[4096];
        const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), link,
                                          sizeof(link) - 1);
        const QString staging = length > 0 ? QFile::decodeName(QByteArray(link, int(length))) : QString();
        QMutexLocker lock(&m_mutex);
        ++m_calls;
        ++m_held;
        m_flushed << staging;
        if (!staging.endsWith(kStagingSuffix) || QFileInfo::exists(staging.left(staging.size() - kStagingSuffix.size())))
            m_early << staging;
        while (!m_open)
            m_opened.wait(&m_mutex);
        --m_held;
        return ::fsync(fd) == 0 ? 0 : errno;
    }

    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_opened.wakeAll();
    }

    int held() const { QMutexLocker lock(&m_mutex); return m_held; }
    int calls() const { QMutexLocker lock(&m_mutex); return m_calls; }
    QStringList flushed() const { QMutexLocker lock(&m_mutex); return m_flushed; }
    // Staging files whose target was in place before they were flushed.
    QStringList early() const { QMutexLocker lock(&m_mutex); return m_early; }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_opened;
    bool m_open = false;
    int m_held = 0;
    int m_calls = 0;
    QStringList m_flushed;
    QStringList m_early;
};

QStringList filesBelow(const QString& root, const QString& pattern)
{
    QStringList found;
    QDirIterator it(root, { pattern }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int documentRows(const QString& rootId)
{
    QSqlQuery query(sqManager::database());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM syncfolder_document_table WHERE root_folder_id = ?"));
    query.addBindValue(rootId);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class TestSettlingDownloads : public QObject
{
    Q_OBJECT

    EndToEndFixture fx;

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_settlingdownloads")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanup() { StagedFlush::setFlushFunction({}); }
    void cleanupTestCase() { fx.finish(); }

    void firstSyncFlushesBesideTheNextDownloadsAndRenamesAfter()
    {
        const int files = 40;
        SyncFolder* folder = fx.addFolder(QStringLiteral("Many"), QStringLiteral("vmos://Documents/Many"));
        const CloudModifier cloud = fx.cloud(folder);
        QMap<QString, QByteArray> contents;
        for (int i = 0; i < files; ++i) {
            const QString name = (i % 3 == 0 ? QStringLiteral("sub/") : QString()) + QStringLiteral("f%1.txt").arg(i);
            contents.insert(name, patternBytes(1000 + 97 * i, char('a' + i % 20)));
            QVERIFY(cloud.insert(name, contents.value(name)));
        }

        // Outlives the test, and opens whichever way it ends: a held
        // worker never waits for ever.
        static FlushGate gate;
        struct Opener { ~Opener() { gate.open(); } } opener;
        StagedFlush::setFlushFunction([](int fd) { return gate.flush(fd); });
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        QVERIFY(fx.controller->startSync());

        // Every flush held: the run goes on with further downloads until
        // the bound, each of them whole in its staging file, and no further.
        const QString root = folder->localPath();
        const int bound = SyncController::kMostRunningDownloads;
        auto staged = [&]() { return filesBelow(root, QLatin1Char('*') + kStagingSuffix); };
        auto wholeCount = [&]() {
            int whole = 0;
            for (const QString& path : staged()) {
                const QString name = QDir(root).relativeFilePath(path.left(path.size() - kStagingSuffix.size()));
                if (contents.contains(name) && readFile(path) == contents.value(name))
                    ++whole;
            }
            return whole;
        };
        QVERIFY2(QTest::qWaitFor([&]() { return wholeCount() >= bound; }, 30000),
                 qPrintable(QStringLiteral("%1 downloads waiting for their flush, %2 whole")
                                    .arg(staged().size()).arg(wholeCount())));
        QVERIFY(gate.held() >= 1);
        QVERIFY(fx.waitForSyncThread());
        QCOMPARE(staged().size(), bound);
        QCOMPARE(wholeCount(), bound);
        QVERIFY(finished.isEmpty());
        // None is under its own name yet, and no row records any of them.
        QCOMPARE(filesBelow(root, QStringLiteral("f*.txt")).size(), 0);
        QCOMPARE(documentRows(folder->snapshot()->folderId()), 0);

        gate.open();
        QVERIFY(QTest::qWaitFor([&]() { return !finished.isEmpty(); }, 120000));
        QVERIFY(fx.waitForSyncThread());
        COMPARE_THREE_VIEWS(fx, folder);
        QVERIFY(filesBelow(root, QLatin1Char('*') + kStagingSuffix).isEmpty());
        // One flush per file, each of its own staging file, every one
        // before its file took its name.
        QCOMPARE(gate.calls(), files);
        QStringList expected;
        for (const QString& name : contents.keys())
            expected << root + QLatin1Char('/') + name + kStagingSuffix;
        QStringList flushed = gate.flushed();
        flushed.sort();
        expected.sort();
        QCOMPARE(flushed, expected);
        QCOMPARE(gate.early(), QStringList());

        StagedFlush::setFlushFunction({});
        QCOMPARE(fx.syncOnce(), 0);
    }

    // A small file's download is mostly the wait for its answer: a few of
    // them are on their way at once, never more than the bound.
    void smallDownloadsTransferAFewAtOnce()
    {
        const int files = 12;
        SyncFolder* folder = fx.addFolder(QStringLiteral("Few"), QStringLiteral("vmos://Documents/Few"));
        const CloudModifier cloud = fx.cloud(folder);
        for (int i = 0; i < files; ++i)
            QVERIFY(cloud.insert(QStringLiteral("f%1.txt").arg(i), patternBytes(500 + 31 * i, char('a' + i))));

        // Every answer waits: the downloads the service hears of meanwhile
        // are the ones in flight at once.
        fx.session.emu.delayNext(QStringLiteral("download"), files, 3000);
        const int before = fx.session.emu.requestCount(QStringLiteral("download"));
        auto asked = [&]() { return fx.session.emu.requestCount(QStringLiteral("download")) - before; };
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        QVERIFY(fx.controller->startSync());
        QVERIFY(QTest::qWaitFor([&]() { return asked() >= 1; }, 30000));
        QTest::qWait(1000);
        QCOMPARE(asked(), SyncController::kMostSmallTransfers);

        QVERIFY(QTest::qWaitFor([&]() { return !finished.isEmpty(); }, 120000));
        QVERIFY(fx.waitForSyncThread());
        QCOMPARE(asked(), files);
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSettlingDownloads)
#include "tst_settlingdownloads.moc"
