// The emulator's cost per request, counted: with thousands of documents
// stored, a lookup, a store, a move, a removal, a drive's use and the
// changes a poll reports look at what they touch, never at everything the
// service holds; and the digest challenges' upkeep looks at a nonce or two
// per challenge, however many are alive. A first sync of 50,000 files
// depends on both.

#include "digestauth.h"
#include "emulatormodel.h"
#include "quorvelemulator.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// One request of a first sync, asked of the model; true when its answer is right.
using Request = std::function<bool(EmulatorModel&, const QString& big, const QString& small)>;
Q_DECLARE_METATYPE(Request)

namespace {

const int kStored = 4000;  // documents in the big folder
const int kSmall = 3;      // documents in the small folder
// A request may look at what it finds and at a few entries on its way
// (a halving search through the change list takes about 15 steps at
// 20,000 changes); before, each looked at every stored document.
const qint64 kMostVisited = 24;

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray param(const QByteArray& challenge, const QByteArray& name)
{
    const int at = challenge.indexOf(name + "=\"");
    if (at < 0)
        return QByteArray();
    const int from = at + name.size() + 2;
    return challenge.mid(from, challenge.indexOf('"', from) - from);
}

// An Authorization header answering a challenge, made as RFC 2617 has it.
QByteArray answerTo(const QByteArray& challenge, const QByteArray& user, const QByteArray& secret,
                    const QByteArray& realm, const QByteArray& uri)
{
    const QByteArray nonce = param(challenge, "nonce"), nc = "00000001", cnonce = "0a4f113b";
    const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + secret);
    const QByteArray ha2 = md5Hex("GET:" + uri);
    const QByteArray response = md5Hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2);
    return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" + uri
            + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" + response + "\", opaque=\""
            + param(challenge, "opaque") + '"';
}

} // namespace

class TestEmulatorScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestsLookAtWhatTheyTouch_data();
    void requestsLookAtWhatTheyTouch();
    void theIndexesFollowEveryChange();
    void theIndexesSurviveARestart();
    void aNameAskedBeforeAnUploadCostsWhatItFinds();
    void challengesCostTheSameWithManyNoncesAlive();
    void theOldestNoncesGoFirstWhenTheTableIsFull();

private:
    QTemporaryDir m_data;
    EmulatorModel m_model;
    QString m_drive;
    QString m_root;
    QString m_big;
    QString m_small;
    qint64 m_bytes = 0;
};

void TestEmulatorScale::initTestCase()
{
    QVERIFY(m_model.open(m_data.path()));
    const EmuAccount* account = m_model.addAccount(QStringLiteral("scale"), "secret", QString(), QString(),
                                                   QString(), qint64(1) << 40);
    QVERIFY(account);
    const EmuDrive* home = m_model.driveBySysname(account->userId, QStringLiteral("vmos"));
    QVERIFY(home);
    m_drive = home->id;
    m_root = home->rootFolderId;
    QCOMPARE(m_model.createFolder(m_root, QStringLiteral("big"), QString(), &m_big), EmuStatus::Ok);
    QCOMPARE(m_model.createFolder(m_root, QStringLiteral("small"), QString(), &m_small), EmuStatus::Ok);
    for (int i = 0; i < kStored; ++i) {
        const QByteArray bytes(1 + i % 7, 'a');
        QCOMPARE(m_model.putDocument(m_big, QStringLiteral("f%1.txt").arg(i), bytes, QString(), QDateTime(),
                                     QDateTime(), false, QStringLiteral("other"), nullptr),
                 EmuStatus::Ok);
        m_bytes += bytes.size();
    }
    for (int i = 0; i < kSmall; ++i) {
        QCOMPARE(m_model.putDocument(m_small, QStringLiteral("s%1.txt").arg(kSmall - i), "xyz", QString(),
                                     QDateTime(), QDateTime(), false, QString(), nullptr),
                 EmuStatus::Ok);
        m_bytes += 3;
    }
}

void TestEmulatorScale::requestsLookAtWhatTheyTouch_data()
{
    // Each case is what one request of a first sync asks of the model; it
    // checks its answer as well, so that a count kept low by a wrong answer
    // fails too.
    QTest::addColumn<Request>("request");
    QTest::newRow("document by name, big folder") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        const EmuDocument* d = m.documentByName(big, QStringLiteral("f2345.txt"));
        return d && d->name == QLatin1String("f2345.txt") && d->folderId == big;
    });
    QTest::newRow("no such name") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        return !m.documentByName(big, QStringLiteral("missing.txt"));
    });
    QTest::newRow("small folder listed by name") << Request([](EmulatorModel& m, const QString&, const QString& small) {
        const QList<EmuDocument*> docs = m.documentsIn(small);
        return docs.size() == kSmall && docs.first()->name == QLatin1String("s1.txt")
                && docs.last()->name == QLatin1String("s3.txt");
    });
    QTest::newRow("folder by name") << Request([](EmulatorModel& m, const QString& big, const QString& small) {
        const EmuFolder* f = m.folder(big);
        const EmuFolder* s = f ? m.childFolderByName(f->parentId, QStringLiteral("small")) : nullptr;
        return s && s->id == small;
    });
    QTest::newRow("new document stored") << Request([](EmulatorModel& m, const QString&, const QString& small) {
        QString id;
        return m.putDocument(small, QStringLiteral("new.txt"), "new", QString(), QDateTime(), QDateTime(), false,
                             QString(), &id) == EmuStatus::Ok
                && m.documentByName(small, QStringLiteral("new.txt")) == m.document(id);
    });
    QTest::newRow("same name refused") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        return m.putDocument(big, QStringLiteral("f7.txt"), "again", QString(), QDateTime(), QDateTime(), false,
                             QString(), nullptr) == EmuStatus::Exists;
    });
    QTest::newRow("new version stored") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        return m.putDocument(big, QStringLiteral("f8.txt"), "longer bytes", QString(), QDateTime(), QDateTime(), true,
                             QString(), nullptr) == EmuStatus::Ok
                && m.documentByName(big, QStringLiteral("f8.txt"))->size == 12;
    });
    QTest::newRow("document moved") << Request([](EmulatorModel& m, const QString& big, const QString& small) {
        const EmuDocument* d = m.documentByName(big, QStringLiteral("f9.txt"));
        return d && m.moveDocument(d->id, small, QStringLiteral("moved.txt"), QString()) == EmuStatus::Ok
                && !m.documentByName(big, QStringLiteral("f9.txt"))
                && m.documentByName(small, QStringLiteral("moved.txt")) == d;
    });
    QTest::newRow("document removed") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        const EmuDocument* d = m.documentByName(big, QStringLiteral("f10.txt"));
        return d && m.deleteDocument(d->id, QString()) == EmuStatus::Ok
                && !m.documentByName(big, QStringLiteral("f10.txt"));
    });
    QTest::newRow("folder made and removed") << Request([](EmulatorModel& m, const QString& big, const QString&) {
        QString id;
        return m.createFolder(big, QStringLiteral("sub"), QString(), &id) == EmuStatus::Ok
                && m.childFolderByName(big, QStringLiteral("sub")) && m.deleteFolder(id, QString()) == EmuStatus::Ok
                && !m.childFolderByName(big, QStringLiteral("sub"));
    });
    QTest::newRow("changes after the last but one") << Request([](EmulatorModel& m, const QString&, const QString&) {
        auto it = m.changesAfter(m.lastSequence() - 1);
        return it != m.changes().cend() && it->sequence == m.lastSequence() && ++it == m.changes().cend();
    });
    QTest::newRow("no changes after the last") << Request([](EmulatorModel& m, const QString&, const QString&) {
        return m.changesAfter(m.lastSequence()) == m.changes().cend();
    });
}

void TestEmulatorScale::requestsLookAtWhatTheyTouch()
{
    QFETCH(Request, request);
    const EmuDrive* drive = m_model.drive(m_drive);
    const qint64 before = m_model.entriesVisited();
    QVERIFY(request(m_model, m_big, m_small));
    // Every store asks for the drive's use first, to hold its quota.
    QVERIFY(m_model.usedBytes(drive->id) > 0);
    const qint64 visited = m_model.entriesVisited() - before;
    QVERIFY2(visited <= kMostVisited, qPrintable(QStringLiteral("%1 entries looked at").arg(visited)));
}

void TestEmulatorScale::theIndexesFollowEveryChange()
{
    // A model of its own: a story of stores, moves, renames and removals,
    // after which the answers by name, the listings and the drive's use
    // are those a walk over every item gives.
    QTemporaryDir data;
    EmulatorModel m;
    QVERIFY(m.open(data.path()));
    const EmuAccount* account = m.addAccount(QStringLiteral("story"), "secret", QString(), QString(), QString(), 1000);
    const EmuDrive* home = m.driveBySysname(account->userId, QStringLiteral("vmos"));
    QString a, b, inner;
    QCOMPARE(m.createFolder(home->rootFolderId, QStringLiteral("a"), QString(), &a), EmuStatus::Ok);
    QCOMPARE(m.createFolder(home->rootFolderId, QStringLiteral("b"), QString(), &b), EmuStatus::Ok);
    QCOMPARE(m.createFolder(a, QStringLiteral("inner"), QString(), &inner), EmuStatus::Ok);
    QString x, y, z;
    QCOMPARE(m.putDocument(a, QStringLiteral("x"), "12345", QString(), QDateTime(), QDateTime(), false, QString(), &x),
             EmuStatus::Ok);
    QCOMPARE(m.putDocument(inner, QStringLiteral("y"), "123", QString(), QDateTime(), QDateTime(), false, QString(), &y),
             EmuStatus::Ok);
    QCOMPARE(m.putDocument(b, QStringLiteral("z"), "1", QString(), QDateTime(), QDateTime(), false, QString(), &z),
             EmuStatus::Ok);
    QCOMPARE(m.usedBytes(home->id), qint64(9));
    // A new version changes the use by the difference.
    QCOMPARE(m.putDocument(a, QStringLiteral("x"), "12", QString(), QDateTime(), QDateTime(), true, QString(), nullptr),
             EmuStatus::Ok);
    QCOMPARE(m.usedBytes(home->id), qint64(6));
    // The quota counts what is stored: 994 more bytes fit, 995 do not.
    QCOMPARE(m.putDocument(b, QStringLiteral("big"), QByteArray(995, 'q'), QString(), QDateTime(), QDateTime(), false,
                           QString(), nullptr),
             EmuStatus::QuotaExceeded);
    // Renamed in place, then moved and renamed.
    QCOMPARE(m.moveDocument(x, a, QStringLiteral("x2"), QString()), EmuStatus::Ok);
    QVERIFY(!m.documentByName(a, QStringLiteral("x")));
    QCOMPARE(m.documentByName(a, QStringLiteral("x2")), m.document(x));
    QCOMPARE(m.moveDocument(x, b, QStringLiteral("a-x"), QString()), EmuStatus::Ok);
    QVERIFY(m.documentsIn(a).isEmpty());
    QCOMPARE(m.documentsIn(b), QList<EmuDocument*>({ m.document(x), m.document(z) }));
    // A name another document holds stays refused after the moves.
    QCOMPARE(m.moveDocument(z, b, QStringLiteral("a-x"), QString()), EmuStatus::Exists);
    // A folder moved with its contents, renamed, then removed whole.
    QCOMPARE(m.moveFolder(inner, b, QStringLiteral("moved"), QString()), EmuStatus::Ok);
    QVERIFY(m.childFolders(a).isEmpty());
    QCOMPARE(m.childFolderByName(b, QStringLiteral("moved")), m.folder(inner));
    QCOMPARE(m.documentByName(inner, QStringLiteral("y")), m.document(y));
    QCOMPARE(m.createFolder(b, QStringLiteral("moved"), QString(), nullptr), EmuStatus::Exists);
    QCOMPARE(m.deleteFolder(b, QString()), EmuStatus::Ok);
    QVERIFY(!m.document(x) && !m.document(y) && !m.document(z) && !m.folder(inner));
    QCOMPARE(m.childFolders(home->rootFolderId), QList<EmuFolder*>({ m.folder(a) }));
    QCOMPARE(m.usedBytes(home->id), qint64(0));
    // The names are free again.
    QCOMPARE(m.createFolder(home->rootFolderId, QStringLiteral("b"), QString(), nullptr), EmuStatus::Ok);
    QCOMPARE(m.putDocument(a, QStringLiteral("x"), "1", QString(), QDateTime(), QDateTime(), false, QString(), nullptr),
             EmuStatus::Ok);
}

void TestEmulatorScale::theIndexesSurviveARestart()
{
    QVERIFY(m_model.save());
    EmulatorModel again;
    QVERIFY(again.open(m_data.path()));
    QCOMPARE(again.usedBytes(m_drive), m_model.usedBytes(m_drive));
    QCOMPARE(again.documentsIn(m_big).size(), m_model.documentsIn(m_big).size());
    QCOMPARE(again.documentsIn(m_small).size(), m_model.documentsIn(m_small).size());
    const EmuDocument* d = again.documentByName(m_big, QStringLiteral("f3999.txt"));
    QVERIFY(d);
    QCOMPARE(d->id, m_model.documentByName(m_big, QStringLiteral("f3999.txt"))->id);
    QCOMPARE(again.childFolderByName(m_root, QStringLiteral("small"))->id, m_small);
    const qint64 before = again.entriesVisited();
    QVERIFY(again.documentByName(m_big, QStringLiteral("f1234.txt")));
    QVERIFY(again.usedBytes(m_drive) > 0);
    QVERIFY(again.entriesVisited() - before <= kMostVisited);
}

void TestEmulatorScale::aNameAskedBeforeAnUploadCostsWhatItFinds()
{
    // Before a new file goes up, the client asks the cloud folder for a
    // document of its name: the service answers from the name, not from a
    // walk over the folder's documents.
    QTemporaryDir data;
    QuorvelEmulator emulator;
    QVERIFY(emulator.start(data.path()));
    emulator.trustCaInThisProcess();
    const QString user = QStringLiteral("quinn");
    emulator.addAccount(user, QStringLiteral("pw"));
    const QString folder = emulator.makeFolder(user, QStringLiteral("vmos://Many"));
    for (int i = 0; i < 1500; ++i)
        QVERIFY(!emulator.putFile(user, QStringLiteral("vmos://Many/f%1.txt").arg(i), "x").isEmpty());
    QNetworkAccessManager nam;
    connect(&nam, &QNetworkAccessManager::authenticationRequired, this, [&](QNetworkReply*, QAuthenticator* a) {
        a->setUser(user);
        a->setPassword(QuorvelEmulator::digestHa1(user, QStringLiteral("pw")));
    });
    const auto titles = [&](const QByteArray& name) {
        QNetworkRequest request(emulator.baseUrl());
        request.setRawHeader("soapaction", "queryFolder");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        QNetworkReply* reply = nam.post(
                request, "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                         "<SOAP-ENV:Body><queryFolder><folder id=\"" + folder.toLatin1() + "\"/><query>title:'" + name
                         + "'</query><filter/><order>title</order><count>1000</count><ascending>true</ascending>"
                           "</queryFolder></SOAP-ENV:Body></SOAP-ENV:Envelope>");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        QStringList found;
        QDomDocument feed;
        feed.setContent(reply->readAll());
        const QDomNodeList entries = feed.elementsByTagName(QStringLiteral("atom:entry"));
        for (int i = 0; i < entries.size(); ++i)
            found << entries.item(i).firstChildElement(QStringLiteral("atom:title")).text();
        reply->deleteLater();
        return found;
    };
    // The first request signs in (the digest's challenge) and is not counted.
    QCOMPARE(titles("f1.txt"), QStringList({ QStringLiteral("f1.txt") }));
    const qint64 before = emulator.entriesVisited();
    QCOMPARE(titles("f1234.txt"), QStringList({ QStringLiteral("f1234.txt") }));
    QCOMPARE(titles("missing.txt"), QStringList());
    const qint64 visited = emulator.entriesVisited() - before;
    QVERIFY2(visited <= 2 * kMostVisited, qPrintable(QStringLiteral("%1 entries looked at").arg(visited)));
}

void TestEmulatorScale::challengesCostTheSameWithManyNoncesAlive()
{
    // curl answers every request's challenge afresh: one new nonce per
    // request, thousands alive within their hour.
    DigestAuthenticator auth(QStringLiteral("Quorvel"));
    const QByteArray first = auth.challenge(false);
    const int challenges = 5000;
    for (int i = 0; i < challenges; ++i)
        auth.challenge(false);
    QVERIFY2(auth.noncesVisited() <= 2 * challenges,
             qPrintable(QStringLiteral("%1 nonces looked at").arg(auth.noncesVisited())));
    // Every one of them is still good for its hour, the first as well.
    QString user;
    const auto secretOf = [](const QString& name) { return name == QLatin1String("u") ? QByteArray("s") : QByteArray(); };
    QCOMPARE(auth.verify("GET", "/v1/x", answerTo(first, "u", "s", "Quorvel", "/v1/x"), secretOf, &user),
             DigestAuthenticator::Result::Accepted);
    QCOMPARE(user, QStringLiteral("u"));
    // Used once only.
    QCOMPARE(auth.verify("GET", "/v1/x", answerTo(first, "u", "s", "Quorvel", "/v1/x"), secretOf, &user),
             DigestAuthenticator::Result::Stale);
}

void TestEmulatorScale::theOldestNoncesGoFirstWhenTheTableIsFull()
{
    // A flood of unanswered challenges: the table stays bounded by letting
    // the oldest nonces go, while the ones just handed out stay good.
    DigestAuthenticator auth(QStringLiteral("Quorvel"));
    const auto secretOf = [](const QString&) { return QByteArray("s"); };
    const QByteArray oldest = auth.challenge(false);
    QByteArray recent;
    for (int i = 0; i < 20000 + 10; ++i) {
        const QByteArray c = auth.challenge(false);
        if (i == 19995)
            recent = c;
    }
    QString user;
    QCOMPARE(auth.verify("GET", "/v1/y", answerTo(recent, "u", "s", "Quorvel", "/v1/y"), secretOf, &user),
             DigestAuthenticator::Result::Accepted);
    QCOMPARE(auth.verify("GET", "/v1/y", answerTo(oldest, "u", "s", "Quorvel", "/v1/y"), secretOf, &user),
             DigestAuthenticator::Result::Stale);
}

QTEST_GUILESS_MAIN(TestEmulatorScale)
#include "tst_emulatorscale.moc"
