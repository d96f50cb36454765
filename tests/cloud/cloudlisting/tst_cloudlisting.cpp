// The cloud parsers and the folder cache against answers of the service
// emulator: a sign-in answer, a folder listing and a document feed as the
// emulator serves them over HTTPS.

#include <QAuthenticator>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "quorvelemulator.h"

// The fixture is filled once in initTestCase and only read afterwards. Each of the two parser
// tests clears the process-wide profile or cache it is about to fill, so either passes without the
// other having run. Expected ids, sizes and digests are asked from the emulator instead of being
// written down here.
class TestCloudListing : public QObject
{
    Q_OBJECT

private:
    QuorvelEmulator m_emu;
    QNetworkAccessManager m_nam;
    const QString m_user = QStringLiteral("lister");
    const QString m_password = QStringLiteral("s3cret");

    // Turns a reply into its body, waiting up to ten seconds in a local event loop. The isFinished
    // check matters because a spy created after the signal was emitted would sit out the whole
    // timeout. A status other than 200, or none after a timeout, which reads as 0, gives an empty
    // array, so callers test only for emptiness or a failed parse.
    QByteArray fetch(QNetworkReply* reply)
    {
        if (!reply->isFinished()) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(10000);
        }
        const QByteArray body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status == 200 ? body : QByteArray();
    }

    // The inner text goes into the envelope unescaped, so callers must pass well-formed XML. The
    // action is sent only as a header and has to agree with the element the caller puts in the
    // body.
    QByteArray soap(const QByteArray& action, const QByteArray& inner)
    {
        QNetworkRequest request(m_emu.baseUrl());
        request.setRawHeader("soapaction", action);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
        const QByteArray envelope =
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<SOAP-ENV:Body>" + inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
        return fetch(m_nam.post(request, envelope));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_emu.start());
        m_emu.trustCaInThisProcess();
        QVERIFY(!m_emu.addAccount(m_user, m_password).isEmpty());
        // Connected before the first request, because the manager asks for credentials through
        // this signal while a request is running. The password field gets the digestHa1 value, not
        // the plain password that addAccount was given.
        connect(&m_nam, &QNetworkAccessManager::authenticationRequired, this,
                [this](QNetworkReply*, QAuthenticator* authenticator) {
                    authenticator->setUser(m_user);
                    authenticator->setPassword(QuorvelEmulator::digestHa1(m_user, m_password));
                });
        QVERIFY(!m_emu.makeFolder(m_user, QStringLiteral("vmos://Documents/Music")).isEmpty());
        QVERIFY(!m_emu.makeFolder(m_user, QStringLiteral("vmos://Pictures")).isEmpty());
        QVERIFY(!m_emu.putFile(m_user, QStringLiteral("vmos://Documents/a.txt"), "alpha").isEmpty());
        QVERIFY(!m_emu.putFile(m_user, QStringLiteral("vmos://Documents/b.bin"), QByteArray(70000, 'b')).isEmpty());
    }

    void cleanupTestCase()
    {
        // Cache and profile are reached through static calls and outlive this object, so they are
        // emptied by hand.
        CloudFolderCache::clear();
        CloudProfile::instance()->clear();
    }

    void loginAnswer()
    {
        const QByteArray answer = soap("login", "<login><client>Quorvel Sync</client></login>");
        QVERIFY(!answer.isEmpty());
        CloudProfile* profile = CloudProfile::instance();
        profile->clear();
        profile->readLoginResponse(answer);
        QCOMPARE(profile->value(QStringLiteral("userid")), m_emu.userId(m_user));
        // QVERIFY leaves the slot on failure, which keeps the lines below from dereferencing a
        // null drive.
        QVERIFY(profile->homeDrive());
        QCOMPARE(profile->homeDrive()->sysname(), QStringLiteral("vmos"));
        QCOMPARE(profile->homeDrive()->id(), m_emu.driveId(m_user));
        QCOMPARE(profile->homeDrive()->folderId(), m_emu.rootFolderId(m_user));
        QVERIFY(profile->driveBySysname(QStringLiteral("lib")));
    }

    void folderListingAndFeed()
    {
        CloudFolderCache::clear();
        const QString rootId = m_emu.rootFolderId(m_user);
        QDomDocument listing;
        // A failed fetch yields an empty array, which does not parse, so network errors stop the
        // test here as well.
        QVERIFY(listing.setContent(fetch(m_nam.get(QNetworkRequest(m_emu.baseUrl().resolved(
            QUrl(QStringLiteral("folders/") + rootId)))))));
        CloudFolder* root = CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), listing);
        QVERIFY(root);
        QCOMPARE(root->id(), rootId);
        // This compares pointers: the lookup has to return the very object the update returned,
        // not an equal copy.
        QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://")), root);
        const QString documentsId = m_emu.folderId(m_user, QStringLiteral("vmos://Documents"));
        QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/"))->id(), documentsId);
        QCOMPARE(CloudFolderCache::find(m_emu.folderId(m_user, QStringLiteral("vmos://Pictures")))->path(),
                 QStringLiteral("vmos://Pictures"));

        // The next level, listed by its own id, merges below the cached folder.
        QDomDocument documents;
        QVERIFY(documents.setContent(fetch(m_nam.get(QNetworkRequest(m_emu.baseUrl().resolved(
            QUrl(QStringLiteral("folders/") + documentsId)))))));
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), documents);
        QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/Music"))->id(),
                 m_emu.folderId(m_user, QStringLiteral("vmos://Documents/Music")));

        QDomDocument feed;
        // The count of 1000 from offset 0 brings both documents in a single page.
        QVERIFY(feed.setContent(soap("queryFolder", "<queryFolder><folder id=\"" + documentsId.toLatin1()
                                         + "\"/><query/><filter/><order>title</order><count>1000</count>"
                                           "<offset>0</offset><ascending>true</ascending></queryFolder>")));
        CloudFolder* docs = CloudFolderCache::addFileInfosFromAtom(feed.documentElement());
        QVERIFY(docs);
        QCOMPARE(docs->id(), documentsId);
        // Only a.txt and b.bin count; the Music subfolder is not a file record.
        QCOMPARE(docs->fileInfoCount(), 2);
        CloudFileInfo* a = docs->fileInfoByName(QStringLiteral("a.txt"));
        CloudFileInfo* b = docs->fileInfoByName(QStringLiteral("b.bin"));
        QVERIFY(a && b);
        QCOMPARE(a->id(), m_emu.documentId(m_user, QStringLiteral("vmos://Documents/a.txt")));
        QCOMPARE(a->md5(), m_emu.fileMd5(m_user, QStringLiteral("vmos://Documents/a.txt")));
        QCOMPARE(a->folderId(), documentsId);
        // QCOMPARE wants the same type on both sides, hence the cast. 70000 is the length uploaded
        // in initTestCase.
        QCOMPARE(b->size(), qint64(70000));
        QVERIFY(a->modified().isValid());
    }
};

// Gives the test a core application, whose event loop the network calls need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestCloudListing)
#include "tst_cloudlisting.moc"
