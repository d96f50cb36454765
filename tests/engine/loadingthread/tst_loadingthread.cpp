// The loading thread's queue: order, cancellation, restarts and shutdown.

#include "engine/foldermodel/loadingthread.h"

#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

QMutex logMutex;
QStringList removalLog;
QtMessageHandler previousHandler = nullptr;

void recordRemovals(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Removing all folderIds"))) {
        QMutexLocker locker(&logMutex);
        removalLog << message.section(QLatin1Char('"'), 0, 1);
    }
    previousHandler(type, context, message);
}

QStringList removals()
{
    QMutexLocker locker(&logMutex);
    return removalLog;
}

const QString kSyncName = QStringLiteral("Docs");

// A folder tree with a marker file in every folder.
QString makeMarkedTree(const QTemporaryDir& root, const QString& name)
{
    const QString top = root.filePath(name);
    for (const QString& sub : {QString(), QStringLiteral("/a"), QStringLiteral("/a/b")}) {
        QDir().mkpath(top + sub);
        Utility::createLocalFolderIdFile(top + sub, QStringLiteral("id"), kSyncName);
    }
    return top;
}

int markersUnder(const QString& top)
{
    int count = 0;
    for (const QString& sub : {QString(), QStringLiteral("/a"), QStringLiteral("/a/b")}) {
        if (!Utility::readLocalFolderIdFile(top + sub, QString(), kSyncName).isEmpty()
            || QFile::exists(top + sub + QStringLiteral("/.qvfid_") + kSyncName))
            ++count;
    }
    return count;
}

QDomElement folderElement(QDomDocument& document, const QString& id)
{
    document.setContent(QStringLiteral("<a><fs:folder id=\"%1\" name=\"n%1\"/></a>").arg(id));
    return document.documentElement();
}

} // namespace

class TestLoadingThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void removalsRunInQueueOrder();
    void cancellingIdleWorkerWaitsForNextTask();
    void taskCancelledWhileQueuedReportsNoFolder();
    void userBackupRemoval();
    void destructionDropsQueue();
};

void TestLoadingThread::initTestCase()
{
    previousHandler = qInstallMessageHandler(recordRemovals);
}

void TestLoadingThread::init()
{
    QMutexLocker locker(&logMutex);
    removalLog.clear();
    CloudFolderCache::clear();
}

void TestLoadingThread::removalsRunInQueueOrder()
{
    QTemporaryDir root;
    const QString first = makeMarkedTree(root, QStringLiteral("first"));
    const QString second = makeMarkedTree(root, QStringLiteral("second"));
    QCOMPARE(markersUnder(first), 3);

    LoadingThread loader;
    loader.queueRemoveFolderIds(first, kSyncName);
    loader.queueRemoveFolderIds(second, kSyncName);
    QTRY_COMPARE(removals().size(), 4);
    QCOMPARE(removals(), (QStringList{
                 QStringLiteral("Removing all folderIds, started-> \"") + first,
                 QStringLiteral("Removing all folderIds, completed-> \"") + first,
                 QStringLiteral("Removing all folderIds, started-> \"") + second,
                 QStringLiteral("Removing all folderIds, completed-> \"") + second,
             }));
    QCOMPARE(markersUnder(first), 0);
    QCOMPARE(markersUnder(second), 0);
}

void TestLoadingThread::cancellingIdleWorkerWaitsForNextTask()
{
    QTemporaryDir root;
    LoadingThread loader;
    loader.queueRemoveFolderIds(makeMarkedTree(root, QStringLiteral("one")), kSyncName);
    QTRY_COMPARE(removals().size(), 2);

    // Cancelling a worker with nothing left to do either leaves it asleep or,
    // when it has not yet gone to sleep, lets it end; which one depends on
    // timing. Either way the next removal clears the flag and is carried out.
    loader.setCancelled(true);
    QTest::qWait(50);
    const QString two = makeMarkedTree(root, QStringLiteral("two"));
    loader.queueRemoveFolderIds(two, kSyncName);
    QTRY_COMPARE(removals().size(), 4);
    QCOMPARE(markersUnder(two), 0);

    // Queued again and again while the worker comes and goes, nothing is lost.
    for (int i = 0; i < 20; ++i) {
        loader.setCancelled(true);
        loader.queueRemoveFolderIds(makeMarkedTree(root, QStringLiteral("r%1").arg(i)), kSyncName);
    }
    QTRY_COMPARE(removals().size(), 44);
}

void TestLoadingThread::taskCancelledWhileQueuedReportsNoFolder()
{
    LoadingThread loader;
    std::atomic<int> reported{0};
    QList<bool> nullFolders;
    // The worker announces each report, then waits until this thread takes it.
    connect(&loader, &LoadingThread::xmlLoaded, this, [&reported](CloudFolder*, bool, bool) {
        ++reported;
    }, Qt::DirectConnection);
    connect(&loader, &LoadingThread::xmlLoaded, this,
            [&nullFolders](CloudFolder* folder, bool, bool) { nullFolders << (folder == nullptr); },
            Qt::BlockingQueuedConnection);

    QDomDocument first;
    QDomDocument second;
    loader.queueFolderXml(QStringLiteral("vmos"), folderElement(first, QStringLiteral("F1")), false,
                          false);
    QElapsedTimer timer;
    timer.start();
    while (reported == 0 && timer.elapsed() < 5000)
        QThread::msleep(5);
    QCOMPARE(reported.load(), 1);
    // The worker is inside its first report: the second task waits in the queue.
    loader.queueFolderXml(QStringLiteral("vmos"), folderElement(second, QStringLiteral("F2")), true,
                          false);
    loader.setCancelled(true);
    QTRY_COMPARE(nullFolders, QList<bool>{false});
    QTest::qWait(50);
    QCOMPARE(nullFolders.size(), 1);

    // The next queue operation starts the worker again; the cancelled task
    // reports no folder.
    QTemporaryDir root;
    loader.queueRemoveFolderIds(root.path(), kSyncName);
    QTRY_COMPARE(nullFolders, (QList<bool>{false, true}));
    QTRY_COMPARE(removals().size(), 2);
}

void TestLoadingThread::userBackupRemoval()
{
    QTemporaryDir root;
    const QString userFile = root.filePath(QStringLiteral("anna.xml"));
    const QString backup = root.filePath(QStringLiteral("anna_backup.xml"));
    QFile file(backup);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    LoadingThread loader;
    QSignalSpy saved(&loader, &LoadingThread::userSaved);
    // The backup removal does not clear a cancellation: the worker ends at once.
    loader.setCancelled(true);
    loader.queueUserTask(LoadingTask::DropUserBackup, nullptr, userFile, true);
    QTest::qWait(100);
    QVERIFY(QFile::exists(backup));
    // Cancelled again while it waits in the queue.
    loader.setCancelled(true);
    // A removal of markers restarts the worker, which then performs both.
    loader.queueRemoveFolderIds(root.path(), kSyncName);
    QTRY_VERIFY(!QFile::exists(backup));
    QTRY_COMPARE(removals().size(), 2);
    // The task was cancelled while it waited: no report.
    QCOMPARE(saved.size(), 0);

    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    loader.queueUserTask(LoadingTask::DropUserBackup, nullptr, userFile, true);
    QTRY_COMPARE(saved.size(), 1);
    QVERIFY(!QFile::exists(backup));
}

void TestLoadingThread::destructionDropsQueue()
{
    QTemporaryDir root;
    QStringList trees;
    for (int i = 0; i < 30; ++i)
        trees << makeMarkedTree(root, QStringLiteral("t%1").arg(i));
    {
        LoadingThread loader;
        for (const QString& tree : qAsConst(trees))
            loader.queueRemoveFolderIds(tree, kSyncName);
    }
    // Whatever had started was finished; the rest was never touched.
    const QStringList log = removals();
    QCOMPARE(log.size() % 2, 0);
    const int done = log.size() / 2;
    QVERIFY(done < trees.size());
    for (int i = 0; i < trees.size(); ++i)
        QCOMPARE(markersUnder(trees.at(i)), i < done ? 0 : 3);
}

QTEST_MAIN(TestLoadingThread)
#include "tst_loadingthread.moc"
