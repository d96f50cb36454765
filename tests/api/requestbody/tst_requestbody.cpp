// An upload's body must outlive every reply that carried it: Qt's network
// thread asks a reply for body bytes with calls it queued before the reply
// was aborted or answered, and the reply reads them from the device until
// the reply itself is destroyed.

#include "api/quorvelrequest.h"
#include "api/requestbody.h"
#include "api/throttleddevice.h"
#include "api/upload/quorveluploadrequest.h"
#include "cloud/cloudfileinfo.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A reply standing for one that Qt still holds: it only has to be an object
// whose destruction the body waits for.
class HeldReply : public QNetworkReply
{
public:
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// Runs the deferred deletions asked for so far.
void runDeferredDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestRequestBody : public QObject
{
    Q_OBJECT

private slots:
    void bodyLivesAsLongAsItsReplies_data();
    void bodyLivesAsLongAsItsReplies();
    void plainUploadDeviceOutlivesItsReply();
    void segmentOutlivesItsReply_data();
    void segmentOutlivesItsReply();
    void segmentBuffersAreReusedOnlyOnceFree();
};

void TestRequestBody::bodyLivesAsLongAsItsReplies_data()
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("goneBeforeRetiring");

    QTest::newRow("carried by none") << 0 << 0;
    QTest::newRow("retired while its reply lives") << 1 << 0;
    // A segment sent again after a pause: the aborted reply may still be
    // on its way to deletion when the second one carries the same device.
    QTest::newRow("sent again: retired while both replies live") << 2 << 0;
    QTest::newRow("sent again: first reply gone before retiring") << 2 << 1;
    QTest::newRow("its reply gone before retiring") << 1 << 1;
}

void TestRequestBody::bodyLivesAsLongAsItsReplies()
{
    QFETCH(int, replies);
    QFETCH(int, goneBeforeRetiring);

    QPointer<QIODevice> body = new QBuffer();
    std::vector<std::unique_ptr<HeldReply>> carriers;
    for (int i = 0; i < replies; ++i) {
        carriers.emplace_back(new HeldReply());
        RequestBody::keepFor(body, carriers.back().get());
    }
    for (int i = 0; i < goneBeforeRetiring; ++i)
        carriers[size_t(i)].reset();

    RequestBody::retire(body);
    runDeferredDeletions();
    for (int i = goneBeforeRetiring; i < replies; ++i) {
        QVERIFY2(body, "the body was freed while a reply that carried it lived");
        carriers[size_t(i)].reset();
        runDeferredDeletions();
    }
    QVERIFY2(!body, "the body outlived its owner and every reply");
}

// The request that owns a plain upload's device lets it go (a new attempt,
// a completed or failed upload) while its aborted reply is still deleted
// later: the device stays until that reply is gone.
void TestRequestBody::plainUploadDeviceOutlivesItsReply()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Report")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("some bytes");
    file.close();

    QuorvelRequest request(QStringLiteral("upload"), nullptr, nullptr);
    QPointer<ThrottledDevice> device = new ThrottledDevice(file.fileName(), QStringLiteral("Report"));
    auto reply = std::make_unique<HeldReply>();
    RequestBody::keepFor(device, reply.get());
    request.setThrottledDevice(device);

    request.deleteDevice();
    runDeferredDeletions();
    QVERIFY2(device, "the request freed the device its reply may still read");
    QVERIFY(!request.throttledDevice());

    reply.reset();
    runDeferredDeletions();
    QVERIFY2(!device, "the device outlived its request and its reply");
}

void TestRequestBody::segmentOutlivesItsReply_data()
{
    QTest::addColumn<QString>("letGo");

    QTest::newRow("segment answered, the next one follows") << QStringLiteral("answered");
    QTest::newRow("upload cut") << QStringLiteral("cut");
    QTest::newRow("upload paused, then cut") << QStringLiteral("paused");
    QTest::newRow("request freed") << QStringLiteral("freed");
}

// A segment's device is let go by its request in each of these ways while
// the reply that carried it is still alive (aborted or answered, its
// deletion deferred): the device stays until that reply is gone.
void TestRequestBody::segmentOutlivesItsReply()
{
    QFETCH(QString, letGo);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Report")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'r'));
    file.close();

    auto* request = new QuorvelUploadRequest(QStringLiteral("uploadAdvanced"), file.fileName(),
                                             QStringLiteral("Report"), QStringLiteral("folder"),
                                             QByteArrayLiteral("1-2"), new CloudFileInfo(), false,
                                             false);
    QVERIFY(request->open());
    QPointer<DataThrottledDevice> device = request->takeSegmentDevice();
    QVERIFY(device);
    auto reply = std::make_unique<HeldReply>();
    RequestBody::keepFor(device, reply.get());

    if (letGo == QLatin1String("answered")) {
        request->deleteDevice();
    } else if (letGo == QLatin1String("cut")) {
        request->abortRequest();
    } else if (letGo == QLatin1String("paused")) {
        request->pauseRequest();
        request->abortRequest();
    } else {
        delete request;
        request = nullptr;
    }
    runDeferredDeletions();
    QVERIFY2(device, "the request freed the segment its reply may still read");

    reply.reset();
    runDeferredDeletions();
    QVERIFY2(!device, "the segment outlived its request and its reply");
    delete request;
}

// Each segment is read once into a buffer of its request and handed to its
// device uncopied; that buffer takes a later segment only once no device,
// and so no reply, holds it any more. A buffer overwritten while a reply
// still lived would send the wrong bytes for a segment Qt sends again.
void TestRequestBody::segmentBuffersAreReusedOnlyOnceFree()
{
    const int kSegments = 6;
    const int kSize = int(QuorvelUploadRequest::kSegmentSize);
    auto segmentBytes = [&](int index) { return QByteArray(kSize, char('a' + index)); };
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Film")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < kSegments; ++i)
        file.write(segmentBytes(i));
    file.close();

    auto request = std::make_unique<QuorvelUploadRequest>(
            QStringLiteral("uploadAdvanced"), file.fileName(), QStringLiteral("Film"),
            QStringLiteral("folder"), QByteArrayLiteral("1-2"), new CloudFileInfo(), false, false);
    QVERIFY(request->open());

    // The first segment goes out; its reply lives on after its answer.
    QPointer<DataThrottledDevice> first = request->takeSegmentDevice();
    QVERIFY(first);
    QVERIFY2(!first->segmentData().isDetached(), "the segment was copied into its device");
    const char* firstBuffer = first->segmentData().constData();
    auto reply = std::make_unique<HeldReply>();
    RequestBody::keepFor(first, reply.get());
    request->prefetchNextSegment();
    request->deleteDevice();

    QSet<const char*> buffers{ firstBuffer };
    for (int i = 1; i < kSegments; ++i) {
        QPointer<DataThrottledDevice> device = request->takeSegmentDevice();
        QVERIFY(device);
        QVERIFY(device->open(QIODevice::ReadOnly));
        device->setSpeedLimit(0, true);
        QCOMPARE(device->readAll(), segmentBytes(i));
        buffers.insert(device->segmentData().constData());
        request->prefetchNextSegment();
        // The first reply still lives: its segment's bytes are untouched.
        if (reply) {
            QVERIFY(first);
            QCOMPARE(first->segmentData(), segmentBytes(0));
        }
        if (i == 3) {
            reply.reset();
            runDeferredDeletions();
            QVERIFY(!first);
        }
        request->deleteDevice();
        runDeferredDeletions();
    }
    QVERIFY2(buffers.size() <= 3, qPrintable(QStringLiteral("%1 buffers for %2 segments")
                                                     .arg(buffers.size())
                                                     .arg(kSegments)));
    QVERIFY2(buffers.contains(firstBuffer) && buffers.size() < kSegments,
             "no buffer was used again");
}

QTEST_GUILESS_MAIN(TestRequestBody)
#include "tst_requestbody.moc"
