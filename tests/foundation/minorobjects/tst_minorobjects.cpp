/*
 * Tries small helpers on the real things behind them: files in a temporary trash, sockets on this
 * computer, zlib streams, the C library's allocator and the event loops of Qt's threads. The tests
 * share no fields; each sets up what it needs, with freePort choosing a receiver's port and
 * sampleText and pack supplying compression input. Environment variables hold for the whole
 * process, so the tests that change one unset it again.
 */
#include "foundation/utils/applicationcommunicator.h"
#include "foundation/utils/compression.h"
#include "foundation/utils/globalnativeeventlistener.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/trashcan.h"
#include "foundation/utils/workerloops.h"

#include <QAbstractEventDispatcher>
#include <QRegularExpression>
#include <QUrl>

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A port on the loopback interface that nothing listens on right now.
quint16 freePort()
{
    // The port is free again once the probe goes out of scope on return. Zero means that no port
    // could be had, which the callers check first.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// About 11 KB of lines that differ only in a number. 7919 and 1000 share no factor, so none of the
// 400 numbers repeats, while the words around them leave plenty to compress. Each call gives the
// same bytes.
QByteArray sampleText()
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "line " + QByteArray::number(i * 7919 % 1000) + " of the sample text\n";
    return text;
}

// A zlib stream of the input.
QByteArray pack(const QByteArray &input)
{
    // compressBound is the most that compress can need, so the buffer can't be too small.
    // packedLen goes in as the room and comes back as the length used.
    QByteArray packed(int(compressBound(uLong(input.size()))), '\0');
    uLongf packedLen = uLongf(packed.size());
    if (compress(reinterpret_cast<Bytef *>(packed.data()), &packedLen,
                 reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size())) != Z_OK)
        return QByteArray();
    return packed.left(int(packedLen));
}

} // namespace

class TestMinorObjects : public QObject
{
    Q_OBJECT

private slots:
    void trashcanRemovesFiles();
    void trashcanLeavesFoldersAndMissingPaths();
    void messageOnTheWire();
    void receiverReadsOneMessage_data();
    void receiverReadsOneMessage();
    void messageBetweenTwoCommunicators();
    void emptyMessageOpensNoConnection();
    void listensOnLoopbackOnly();
    void nativeEventsPassUnchanged_data();
    void nativeEventsPassUnchanged();
    void deflateSizes();
    void inflateSizes_data();
    void inflateSizes();
    void noRoomAtAll();
    void inflateBrokenData_data();
    void inflateBrokenData();
    void largeBuffersGoBackWhenFreed();
    void transferBlocksAreNotFaultedInAgain();
    void workerThreadsRunQtsOwnLoop();
};

void TestMinorObjects::trashcanRemovesFiles()
{
    // The trash of this test, not the user's.
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blank and the percent sign are there to check the escaping in the info file, where they
    // have to appear as %20 and %25.
    const QString path = dir.filePath(QStringLiteral("read-only 100%.txt"));
    // The second round trashes a new file from the same path. Its name is already taken in the
    // trash by then, so it has to get another one, with .2 before the suffix.
    for (int round = 0; round < 2; ++round) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner));
        QVERIFY(Trashcan::moveToTrashcan(path));
        QVERIFY(!QFileInfo::exists(path));
    }
    // Restorable: the file and where it came from, twice under two names.
    const QString trash = dataHome.path() + QStringLiteral("/Trash");
    QCOMPARE(Trashcan::homeTrashPath(), trash);
    QCOMPARE(QDir(trash + QStringLiteral("/files")).entryList(QDir::Files, QDir::Name),
             QStringList({ QStringLiteral("read-only 100%.2.txt"), QStringLiteral("read-only 100%.txt") }));
    QFile info(trash + QStringLiteral("/info/read-only 100%.txt.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(info.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Trash Info]\nPath=")));
    QVERIFY(text.contains(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))));
    QVERIFY(text.contains(QStringLiteral("read-only%20100%25.txt")));
    QVERIFY(QRegularExpression(QStringLiteral("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))
                .match(text).hasMatch());
    // The folder behind the variable is deleted on return, so it mustn't stay set for the tests
    // that follow.
    qunsetenv("XDG_DATA_HOME");
}

void TestMinorObjects::trashcanLeavesFoldersAndMissingPaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(!Trashcan::moveToTrashcan(folder));
    QVERIFY(QFileInfo(folder).isDir());

    // Has to come before the call; QtTest also fails the test if this exact message doesn't
    // appear.
    QTest::ignoreMessage(QtDebugMsg, "File doesnt exists, cant move to trash");
    QVERIFY(!Trashcan::moveToTrashcan(dir.filePath(QStringLiteral("missing.txt"))));
}

void TestMinorObjects::messageOnTheWire()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    ApplicationCommunicator sender(false, nullptr, server.serverPort());
    sender.setMessage(QStringLiteral("abc"));
    sender.sendMessage();
    // The sender lives on this thread too, so waiting has to keep the event loop running, which
    // the QTRY macros do between their checks.
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *connection = server.nextPendingConnection();
    // Three letters and the closing zero byte. The comparison below gives the length explicitly,
    // because a QByteArray made from the literal alone would stop at that zero.
    QTRY_COMPARE(connection->bytesAvailable(), qint64(4));
    QCOMPARE(connection->readAll(), QByteArray("abc\0", 4));
    // The sender keeps the connection open and waits for nothing.
    QTest::qWait(50);
    QCOMPARE(connection->state(), QAbstractSocket::ConnectedState);
}

void TestMinorObjects::receiverReadsOneMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A message ends at the first zero byte, and what follows is dropped. Without one it ends with
    // the data or after 1024 bytes, so 1500 bytes lose 476.
    QTest::newRow("terminated") << QByteArray("abc\0def", 7) << "abc";
    QTest::newRow("no terminator") << QByteArray("abc") << "abc";
    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f\0", 7) << QStringLiteral("gr\u00fc\u00df");
    QTest::newRow("longer than the buffer") << QByteArray(1500, 'x') << QString(1024, QLatin1Char('x'));
}

void TestMinorObjects::receiverReadsOneMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const quint16 port = freePort();
    QVERIFY(port);
    ApplicationCommunicator receiver(true, nullptr, port);
    QSignalSpy received(&receiver, &ApplicationCommunicator::messageReceived);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    client.write(bytes);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), message);
    // The receiver closes its side after one message.
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    // Counted again after the close: bytes left over, such as "def" after the zero, must not have
    // been taken for a second message.
    QCOMPARE(received.count(), 1);
}

void TestMinorObjects::messageBetweenTwoCommunicators()
{
    const quint16 port = freePort();
    QVERIFY(port);
    ApplicationCommunicator receiver(true, nullptr, port);
    ApplicationCommunicator sender(false, nullptr, port);
    QSignalSpy received(&receiver, &ApplicationCommunicator::messageReceived);
    sender.setMessage(QStringLiteral("-AddFolder /home/anna/M\u00fcsik"));
    sender.sendMessage();
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("-AddFolder /home/anna/M\u00fcsik"));
}

void TestMinorObjects::emptyMessageOpensNoConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    ApplicationCommunicator sender(false, nullptr, server.serverPort());
    // Called without a setMessage before it; the wait of 200 ms is there to catch a connection
    // that must not come.
    sender.sendMessage();
    QVERIFY(!server.waitForNewConnection(200));
}

void TestMinorObjects::listensOnLoopbackOnly()
{
    QHostAddress outside;
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        QSKIP("this computer has no address besides the loopback one");
    const quint16 port = freePort();
    QVERIFY(port);
    ApplicationCommunicator receiver(true, nullptr, port);
    QTcpSocket client;
    client.connectToHost(outside, port);
    QVERIFY(!client.waitForConnected(2000));
    // The failed connection above only counts if the receiver is really listening, and this second
    // one proves that it is.
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(local.waitForConnected(2000));
}

void TestMinorObjects::nativeEventsPassUnchanged_data()
{
    QTest::addColumn<QByteArray>("eventType");
    QTest::newRow("X11") << QByteArray("xcb_generic_event_t");
    QTest::newRow("windows") << QByteArray("windows_generic_MSG");
    QTest::newRow("windows dispatcher") << QByteArray("windows_dispatcher_MSG");
    QTest::newRow("mac") << QByteArray("mac_generic_NSEvent");
    QTest::newRow("other") << QByteArray("something_else");
}

void TestMinorObjects::nativeEventsPassUnchanged()
{
    QFETCH(QByteArray, eventType);
    GlobalNativeEventListener listener;
    QSignalSpy power(&listener, &GlobalNativeEventListener::powerBroadCast);
    // Neither 0 nor 1, so that a filter writing either of them as its result would be noticed.
    long result = 17;
    // Sixteen zero bytes and no real event. The filter has to let them pass without sending
    // powerBroadCast; its answer of false tells Qt to go on handling the event.
    char message[16] = {};
    QVERIFY(!listener.nativeEventFilter(eventType, message, &result));
    QCOMPARE(result, 17L);
    QCOMPARE(power.count(), 0);
}

void TestMinorObjects::deflateSizes()
{
    const QByteArray input = sampleText();
    QByteArray large(input.size() + 64, '\0');
    uLongf largeLen = uLongf(large.size());
    QCOMPARE(deflateWholeBufferLoop(reinterpret_cast<Bytef *>(large.data()), &largeLen,
                                    reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size())),
             Z_OK);
    // More than 10, or the small buffer further down wouldn't be too small; less than the input,
    // or nothing was compressed.
    QVERIFY(largeLen > 10 && largeLen < uLongf(input.size()));
    // Plain zlib reads what we wrote.
    QByteArray back(input.size(), '\0');
    uLongf backLen = uLongf(back.size());
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(back.data()), &backLen,
                        reinterpret_cast<const Bytef *>(large.constData()), largeLen),
             Z_OK);
    QCOMPARE(back.left(int(backLen)), input);

    // Too small: the size a large enough buffer needs.
    QByteArray small(10, '\0');
    uLongf smallLen = 10;
    // The call has to go on counting after the buffer is full, because the size it reports is that
    // of the whole stream, the same that the large buffer took.
    QCOMPARE(deflateWholeBufferLoop(reinterpret_cast<Bytef *>(small.data()), &smallLen,
                                    reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size())),
             Z_BUF_ERROR);
    QCOMPARE(smallLen, largeLen);

    // Exactly large enough.
    QByteArray exact(int(largeLen), '\0');
    uLongf exactLen = largeLen;
    QCOMPARE(deflateWholeBufferLoop(reinterpret_cast<Bytef *>(exact.data()), &exactLen,
                                    reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size())),
             Z_OK);
    QCOMPARE(exact, large.left(int(largeLen)));
}

void TestMinorObjects::inflateSizes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("result");
    const QByteArray text = sampleText();
    // Long runs leave output pending after the last input byte is read.
    const QByteArray zeros(100000, '\0');
    QTest::newRow("text, room to spare") << text << text.size() + 10 << int(Z_OK);
    QTest::newRow("text, exact room") << text << text.size() << int(Z_OK);
    QTest::newRow("text, too small") << text << 100 << int(Z_BUF_ERROR);
    QTest::newRow("zeros, exact room") << zeros << zeros.size() << int(Z_OK);
    QTest::newRow("zeros, too small") << zeros << 10 << int(Z_BUF_ERROR);
    QTest::newRow("zeros, almost enough") << zeros << zeros.size() - 1 << int(Z_BUF_ERROR);
    // Empty text still packs to a valid stream, so this succeeds with length 0. No bytes at all
    // are an error instead, as a row of inflateBrokenData checks.
    QTest::newRow("empty input") << QByteArray() << 10 << int(Z_OK);
}

void TestMinorObjects::inflateSizes()
{
    QFETCH(QByteArray, input);
    QFETCH(int, room);
    QFETCH(int, result);
    const QByteArray packed = pack(input);
    QByteArray output(room, '\0');
    uLongf outputLen = uLongf(room);
    QCOMPARE(inflateWholeBufferLoop(reinterpret_cast<Bytef *>(output.data()), &outputLen,
                                    reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size())),
             result);
    // Holds for both results: on Z_OK this is the length written, on Z_BUF_ERROR the length
    // needed. "text, too small" passes in 100 and gets the size of the full text back.
    QCOMPARE(outputLen, uLongf(input.size()));
    if (result == Z_OK)
        QCOMPARE(output.left(int(outputLen)), input);
}

void TestMinorObjects::noRoomAtAll()
{
    // A buffer without room can never fill up: both answer at once.
    const QByteArray input = sampleText();
    const QByteArray packed = pack(input);
    // C++ has no arrays of length zero, so one byte provides a valid pointer; the length of 0 is
    // what says that there is no room.
    Bytef none[1];
    uLongf noneLen = 0;
    QCOMPARE(deflateWholeBufferLoop(none, &noneLen, reinterpret_cast<const Bytef *>(input.constData()),
                                    uLong(input.size())),
             Z_BUF_ERROR);
    // No needed size is reported here, unlike for a buffer that is merely too small. The length
    // stays 0, which the next call relies on.
    QCOMPARE(noneLen, uLongf(0));
    QCOMPARE(inflateWholeBufferLoop(none, &noneLen, reinterpret_cast<const Bytef *>(packed.constData()),
                                    uLong(packed.size())),
             Z_BUF_ERROR);
    QCOMPARE(noneLen, uLongf(0));
}

void TestMinorObjects::inflateBrokenData_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<int>("room");
    const QByteArray good = pack(sampleText());
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << 100000;
    // The buffer is full before the cut is reached. The answer must still be Z_DATA_ERROR, since
    // half a stream can't tell the size needed.
    QTest::newRow("cut, small room") << good.left(good.size() / 2) << 100;
    QTest::newRow("no data") << QByteArray() << 100;
    QByteArray garbage = good;
    // The two header bytes before these stay intact, so the error has to come from the compressed
    // data: the low bits of 0xff announce a block type that the deflate format doesn't have.
    garbage[2] = char(0xff);
    garbage[3] = char(0xff);
    QTest::newRow("garbage") << garbage << 100000;
    // A header that asks for a preset dictionary.
    QTest::newRow("needs dictionary") << QByteArray("\x78\xbb\x00\x00\x00\x01", 6) << 100;
}

void TestMinorObjects::inflateBrokenData()
{
    QFETCH(QByteArray, packed);
    QFETCH(int, room);
    QByteArray output(room, '\0');
    uLongf outputLen = uLongf(room);
    QCOMPARE(inflateWholeBufferLoop(reinterpret_cast<Bytef *>(output.data()), &outputLen,
                                    reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size())),
             int(Z_DATA_ERROR));
    // On broken data the length stays what the caller passed in, as there is no size to report.
    QCOMPARE(outputLen, uLongf(room));
}

void TestMinorObjects::largeBuffersGoBackWhenFreed()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the C library's own allocator only");
#else
    // A transfer buffer (a segment of a mebibyte and a bit) has a mapping of
    // its own every time, also after one of its size was freed: by default
    // the second would come from the heap and stay resident after its end.
    applyMemoryPolicy();
    // Volatile, so that the compiler can't drop the malloc and free pair as having no effect.
    static char* volatile kept = nullptr;
    const size_t segment = 1024 * 1024 + 4096;
    for (int round = 0; round < 2; ++round) {
        // hblkhd counts the bytes in blocks with a mapping of their own. It must grow by at least
        // the segment, since a header and rounding to whole pages come on top, and fall back after
        // the free.
        const size_t before = mallinfo2().hblkhd;
        kept = static_cast<char*>(malloc(segment));
        QVERIFY(kept);
        const size_t mapped = mallinfo2().hblkhd;
        free(kept);
        kept = nullptr;
        QVERIFY2(mapped >= before + segment, qPrintable(QStringLiteral("round %1").arg(round + 1)));
        QCOMPARE(size_t(mallinfo2().hblkhd), before);
    }
#endif
}

void TestMinorObjects::transferBlocksAreNotFaultedInAgain()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the C library's own allocator only");
#else
    // A network thread allocates a transfer's blocks (64 KiB, below the
    // mapping threshold) and frees them again, a mebibyte at a time, all
    // through a download. After the first round they come from memory its
    // arena kept: given back at each free, every page of them was faulted
    // in again by the next round (256 faults a round).
    applyMemoryPolicy();
    const size_t block = 64 * 1024;
    long refaults = -1;
    size_t keptFree = 0;
    std::thread network([&]() {
        auto round = [&](int count) {
            std::vector<char*> blocks;
            for (int i = 0; i < count; ++i) {
                static char* volatile touched = nullptr;
                char* bytes = static_cast<char*>(malloc(block));
                std::memset(bytes, 1, block);
                touched = bytes;
                blocks.push_back(bytes);
            }
            for (char* bytes : blocks)
                free(bytes);
        };
        // The first round may fault its pages in, so it runs before the counting starts.
        round(16);
        rusage before;
        getrusage(RUSAGE_THREAD, &before);
        for (int i = 0; i < 20; ++i)
            round(16);
        rusage after;
        getrusage(RUSAGE_THREAD, &after);
        refaults = after.ru_minflt - before.ru_minflt;
        // Memory stays bounded: of a larger burst (16 MiB) freed, the arena
        // keeps no more than the trim threshold.
        const size_t freeBefore = mallinfo2().fordblks;
        round(256);
        // The sizes are unsigned, so the smaller one is subtracted: if less is free now than
        // before, the result is 0 and not a huge number.
        keptFree = mallinfo2().fordblks - qMin(freeBefore, size_t(mallinfo2().fordblks));
    });
    network.join();
    // Checked after the join, since a QVERIFY in the lambda would only leave the lambda. Fewer
    // than 20 faults is less than one a round; with the memory given back each time it would be
    // 256 a round, 5120 in all.
    QVERIFY2(refaults >= 0 && refaults < 20, qPrintable(QStringLiteral("%1 page faults in 20 rounds").arg(refaults)));
    QVERIFY2(keptFree <= size_t(kTrimThreshold), qPrintable(QStringLiteral("%1 bytes kept free").arg(keptFree)));
#endif
}

// The class of the loop a thread started now runs.
static QByteArray loopOfNewThread()
{
    QByteArray loop;
    std::unique_ptr<QThread> thread(QThread::create([&loop]() {
        loop = QAbstractEventDispatcher::instance()->metaObject()->className();
    }));
    thread->start();
    // Makes sure that the lambda has filled the name before it is read, and that the thread has
    // ended before the unique_ptr deletes it.
    thread->wait();
    return loop;
}

void TestMinorObjects::workerThreadsRunQtsOwnLoop()
{
    // With either variable set there would be no change to see, and the cleanup below could remove
    // a setting that the test didn't make.
    if (!qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB") || !qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        QSKIP("the environment already chose the loops");
    const QByteArray mainLoop = QAbstractEventDispatcher::instance()->metaObject()->className();
    if (loopOfNewThread() != "QEventDispatcherGlib")
        QSKIP("this Qt runs its own loop on every thread");
    // A download's bytes reach the sync thread from Qt's network thread in
    // blocks of a few KiB, a posted event each. On the GLib loop every post
    // woke the receiving thread anew: the threads started after the policy
    // (the sync thread, Qt's network threads, the flush workers) run Qt's
    // own loop, which wakes a thread once for all that was posted
    // meanwhile. The main thread keeps its loop.
    applyWorkerLoopPolicy();
    const QByteArray workerLoop = loopOfNewThread();
    // Unset before the comparisons, because a failing QCOMPARE returns at once and would leave it
    // set.
    qunsetenv("QT_NO_THREADED_GLIB");
    QCOMPARE(workerLoop, QByteArray("QEventDispatcherUNIX"));
    QCOMPARE(QByteArray(QAbstractEventDispatcher::instance()->metaObject()->className()), mainLoop);
}

QTEST_GUILESS_MAIN(TestMinorObjects)
#include "tst_minorobjects.moc"
