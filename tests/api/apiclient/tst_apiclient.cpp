/*
 * Checks the parts of the client that need no server, by calling its static text functions and a
 * few methods of a fresh object. Functions ending in _data fill the tables, and Qt Test runs the
 * function of the same base name once for each row. Objects are created inside the tests, so no
 * state passes from one to the next. The signal test calls the slot directly instead of waiting
 * for a timer.
 */
#include "api/quorvelunthreaded.h"

#include <QtTest>

// What the client makes of texts on its own: envelopes, the change channel's
// wrapping, the service's error answers and the speed limit. Everything that
// goes over the wire is tested against the emulator.
class TestApiClient : public QObject
{
    Q_OBJECT

private slots:
    void soapEnvelopeBytes()
    {
        const QString body = QStringLiteral("<login><client>Quorvel Sync</client></login>");
        // The whole text is compared, so a change in attribute order or an added line break
        // between elements fails here.
        QCOMPARE(QuorvelUnthreaded::soapEnvelope(body),
                 QStringLiteral("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                                "<SOAP-ENV:Body><login><client>Quorvel Sync</client></login>"
                                "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
    }

    // Each script call contributes its first argument, and the pieces are joined under one
    // response element. Two messages thus still form a document with a single root, and an empty
    // message adds nothing.
    void unwrapServerMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("unwrapped");
        QTest::newRow("one message")
            << QByteArray("COM_XMLFS.handleServerMessage('<e a=\"1\"/>', 200, 'application/xml; charset=UTF-8');")
            << QByteArray("<response><e a=\"1\"/></response>");
        QTest::newRow("message then empty one")
            << QByteArray("COM_XMLFS.handleServerMessage('<x/>', 200, 'application/xml; charset=UTF-8');"
                          "COM_XMLFS.handleServerMessage('', 204, '');")
            << QByteArray("<response><x/></response>");
        QTest::newRow("only empty") << QByteArray("COM_XMLFS.handleServerMessage('', 204, '');")
                                    << QByteArray("<response></response>");
        QTest::newRow("two messages")
            << QByteArray("COM_XMLFS.handleServerMessage('<a/>', 200, 'application/xml; charset=UTF-8');"
                          "COM_XMLFS.handleServerMessage('<b/>', 200, 'application/xml; charset=UTF-8');")
            << QByteArray("<response><a/><b/></response>");
    }

    void unwrapServerMessage()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, unwrapped);
        // The function rewrites its argument and also returns the result. Working on a copy lets
        // the test check both, and keeps the fetched input as it was.
        QByteArray edited = message;
        QCOMPARE(QuorvelUnthreaded::unwrapServerMessage(edited), unwrapped);
        QCOMPARE(edited, unwrapped);
    }

    // The text column is what getSOAPError() makes of an answer: the fault's code, the status in a
    // page title, or the body itself. A fault or page that lacks the figure gives "0", and an
    // answer without a fault number gives -1.
    void errorAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("faultNumber");
        QTest::newRow("soap fault")
            << QByteArray("<SOAP-ENV:Envelope><SOAP-ENV:Body><error number=\"7030\" code=\"409\""
                          " description=\"exists\">Folder exists</error></SOAP-ENV:Body></SOAP-ENV:Envelope>")
            << "409" << 7030;
        QTest::newRow("fault without code") << QByteArray("<error number=\"7020\"/>") << "0" << 7020;
        QTest::newRow("fault without number") << QByteArray("<error code=\"12\"/>") << "12" << -1;
        // With two faults neither is picked: the text is the unchanged body, and there is no fault
        // number.
        QTest::newRow("two faults") << QByteArray("<r><error code=\"1\"/><error code=\"2\"/></r>")
                                    << "<r><error code=\"1\"/><error code=\"2\"/></r>" << -1;
        QTest::newRow("error page")
            << QByteArray("<html><head><title>404 Not Found</title></head><body/></html>") << "404"
            << -1;
        QTest::newRow("page without status") << QByteArray("<html><title>Oops</title></html>")
                                             << "0" << -1;
        QTest::newRow("plain text") << QByteArray("Document not found") << "Document not found"
                                    << -1;
        // The length is given because the text holds a NUL: 8 letters, the NUL and 4 more letters
        // make 13 bytes. Without it the byte array would end at "occupied".
        QTest::newRow("text up to NUL") << QByteArray("occupied\0junk", 13) << "occupied" << -1;
        QTest::newRow("empty") << QByteArray() << "" << -1;
    }

    void errorAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, faultNumber);
        QCOMPARE(QuorvelUnthreaded::getSOAPError(body), text);
        QCOMPARE(QuorvelUnthreaded::getSOAPErrorCode(body), faultNumber);
    }

    // Kilobytes are multiplied by 1024, so 100 becomes 102400. The large row gives 4294967296,
    // which is 2 to the power of 32 and needs 64-bit arithmetic. Asking for the default ignores
    // the figure, while the unlimited flag leaves it converted and readable.
    void speedLimit_data()
    {
        QTest::addColumn<qint64>("kiloBytes");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::newRow("default wins") << qint64(100) << false << true << qint64(256000);
        QTest::newRow("custom") << qint64(100) << false << false << qint64(102400);
        QTest::newRow("large custom in 64 bits") << qint64(4194304) << false << false
                                                 << qint64(4294967296LL);
        QTest::newRow("unlimited keeps the figure") << qint64(50) << true << false << qint64(51200);
    }

    void speedLimit()
    {
        QFETCH(qint64, kiloBytes);
        QFETCH(bool, unlimited);
        QFETCH(bool, useDefault);
        QFETCH(qint64, bytesPerSecond);
        QuorvelUnthreaded client;
        // A new client starts at 20480000 bytes per second, which is 20000 times 1024, before any
        // limit is set.
        QCOMPARE(client.getSpeedLimit(), qint64(20480000));
        client.setSpeedLimit(kiloBytes, unlimited, useDefault);
        QCOMPARE(client.getSpeedLimit(), bytesPerSecond);
        QCOMPARE(client.isSpeedUnlimited(), unlimited);
    }

    // A host matches when it equals the marker or ends in a dot followed by it, whatever the
    // letter case. The marker glued to other letters or followed by more labels does not count,
    // and an empty marker matches no host, not even an empty one.
    void testHostMarker_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("empty marker matches nothing") << "api.quorvel.example" << "" << false;
        QTest::newRow("empty marker, empty host") << "" << "" << false;
        QTest::newRow("the test host") << "qa.quorvel.test" << "qa.quorvel.test" << true;
        QTest::newRow("below the test domain") << "api.qa.quorvel.test" << "qa.quorvel.test" << true;
        QTest::newRow("letter case") << "QA.Quorvel.Test" << "qa.quorvel.test" << true;
        QTest::newRow("marker inside a name") << "evilqa.quorvel.test" << "qa.quorvel.test" << false;
        QTest::newRow("marker as a prefix") << "qa.quorvel.test.evil.example" << "qa.quorvel.test"
                                            << false;
        QTest::newRow("another host") << "api.quorvel.example" << "qa.quorvel.test" << false;
    }

    void testHostMarker()
    {
        QFETCH(QString, host);
        QFETCH(QString, marker);
        QFETCH(bool, ignored);
        QCOMPARE(QuorvelUnthreaded::isTestHost(host, marker), ignored);
    }

    void abortingNothingIsHarmless()
    {
        QuorvelUnthreaded client;
        client.abortRequest(nullptr);
        QVERIFY(client.getRequests().isEmpty());
    }

    void changeCounterFlagsABurst()
    {
        QuorvelUnthreaded client;
        QSignalSpy recheck(&client, &QuorvelUnthreaded::reCheckHotsyncFolders);
        // Ten changes are still below the threshold, so the check emits nothing, yet it sets the
        // counter back to 0. Eleven changes counted from there raise the signal once; had the
        // first ten stayed, the second round would prove nothing about the threshold.
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(client.incrementQuorvelChangeCounter(), i);
        client.onCheckQuorvelChangesCounter();
        QCOMPARE(recheck.count(), 0);
        QCOMPARE(client.getQuorvelChangeCounter(), 0);
        for (int i = 0; i < 11; ++i)
            client.incrementQuorvelChangeCounter();
        client.onCheckQuorvelChangesCounter();
        QCOMPARE(recheck.count(), 1);
    }
};

QTEST_MAIN(TestApiClient)
#include "tst_apiclient.moc"
