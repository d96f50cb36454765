/*
 * Checks the cloud data classes without a network: XML from fixture files or inline strings goes
 * through the static parsers, and the resulting records, folders, drives and paths are compared
 * with literal values. Expected times are built by local() and utc(), which differ only because
 * main sets a zone away from UTC before anything else runs. Folder and file records are linked by
 * raw pointers, so the tests take care over who deletes what. The login and drive tests share the
 * profile singleton and clear it before and after use. After this class, main runs a second suite
 * and adds up the failures.
 */
#include <QDomDocument>
#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <ctime>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudpath.h"
#include "cloud/cloudprofile.h"
#include "cloud/cloudxml.h"

namespace {

// TEST_DATA_DIR must be a string literal defined by the build, since it is joined to the slash at
// compile time. A missing file ends the whole run through qFatal, because QVERIFY cannot be used
// in a function that returns a value.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The document is read without namespace processing, so tag names keep their prefix, as in
// "atom:entry". That is why the inline snippets can use prefixes they do not declare.
QDomDocument parse(const QByteArray& xml)
{
    QDomDocument document;
    if (!document.setContent(xml))
        qFatal("fixture does not parse");
    return document;
}

// The n-th element named tag anywhere in the document.
QDomElement element(const QDomDocument& document, const QString& tag, int n = 0)
{
    // Counts from 0 in document order, nested elements included. An index past the end gives a
    // null element, not an error.
    return document.elementsByTagName(tag).at(n).toElement();
}

// Builds the expected value where a parser takes the clock digits as they stand and ignores the Z:
// "12:00:00Z" is expected as 12:00 local time.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Builds the expected value where a parser honours the Z. QDateTime compares instants, so 12:00
// here equals a parsed 17:30 local time in the test zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

// Slots whose name ends in _data fill the table for the slot of the same name, which then runs
// once per row. A QVERIFY or QCOMPARE that fails leaves the slot at once, so objects held by plain
// pointers are then not freed; the parser tests hold their results in scoped pointers.
class TestCloudModel : public QObject
{
    Q_OBJECT

private slots:
    // When this slot fails, Qt Test skips the other tests of the class, so a zone that did not
    // take effect shows up once and not as many wrong times.
    void initTestCase()
    {
        // The tests run in a zone away from UTC, so that "as written" and
        // "UTC to local" readings differ.
        QVERIFY(utc(2013, 5, 2, 12, 0).toLocalTime().time() == QTime(17, 30));
    }

    // ------------------------------------------------------------- times

    void serviceTimesReadAsTheFormatParserReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        const QStringList texts = {
            "2013-05-02T12:00:00Z", "2024-02-29T23:59:59Z", "1999-12-31T00:00:00Z", "2023-02-29T10:00:00Z",
            "2013-13-02T12:00:00Z", "2013-00-10T12:00:00Z", "2013-05-00T12:00:00Z", "2013-05-02T24:00:00Z",
            "2013-05-02T12:60:00Z", "2013-05-02T12:00:60Z", "0000-01-01T00:00:00Z", "2013-05-02T12:00:00",
            "2013-05-02 12:00:00Z", "2013-5-02T12:00:00Z", "2013-05-02T12:00:00.5Z", "2013-05-02T1a:00:00Z",
            "-013-05-02T12:00:00Z", "2013-05-02T12:00:00z", QString::fromUtf8("\u0662013-05-02T12:00:00Z"),
            "", QString(),
        };
        // The null string gets a row name of its own so that it can be told from the empty one
        // beside it.
        for (const QString& text : texts)
            QTest::newRow(qPrintable(text.isNull() ? QStringLiteral("null") : text)) << text;
    }

    void serviceTimesReadAsTheFormatParserReadsThem()
    {
        // The service's form is read by hand (four times per file of a
        // listing); every text, well formed or not, reads as the general
        // parser reads it, in both readings.
        QFETCH(QString, text);
        // The quotes make T and Z plain literals, so the Z is matched but not understood as UTC
        // and the result is a local time.
        const QDateTime expected = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        const QDateTime read = CloudXml::timeAsWritten(text);
        QCOMPARE(read.isValid(), expected.isValid());
        QCOMPARE(read, expected);
        // Equality of QDateTime looks at the instant only. The time spec and the ISO text are
        // compared too, so that a value equal in time but of another kind does not pass.
        QCOMPARE(read.timeSpec(), expected.timeSpec());
        QCOMPARE(read.toString(Qt::ISODate), expected.toString(Qt::ISODate));
        // setTimeSpec keeps the clock digits and changes their meaning, then toLocalTime shifts
        // them: 12:00 local becomes 12:00 UTC and then 17:30 local. An invalid time stays as it
        // is, so both readings must be invalid together.
        QDateTime asUtc = expected;
        if (asUtc.isValid()) {
            asUtc.setTimeSpec(Qt::UTC);
            asUtc = asUtc.toLocalTime();
        }
        QCOMPARE(CloudXml::timeUtcToLocal(text), asUtc);
        QCOMPARE(CloudXml::timeUtcToLocal(text).toString(Qt::ISODate), asUtc.toString(Qt::ISODate));
    }

    // ---------------------------------------------------------- folders

    void folderConstruction()
    {
        // The four-argument form takes an id before the favourite flag, while the three-argument
        // form below leaves the id empty.
        CloudFolder plain(QStringLiteral("vmos"), QStringLiteral("x"), QStringLiteral("ID"), false);
        QCOMPARE(plain.childFolderCount(), 0);
        QCOMPARE(plain.fileInfoCount(), 0);
        QVERIFY(!plain.parentFolder());
        // The client has to be empty but not null, and QString tells the two apart.
        QVERIFY(!plain.client().isNull());
        QVERIFY(plain.client().isEmpty());
        QVERIFY(!plain.isLink() && !plain.isFavorite() && !plain.isRemoved() && !plain.isMoving());
        QCOMPARE(plain.id(), QStringLiteral("ID"));
        CloudFolder fav(QStringLiteral("vmos"), QStringLiteral("x"), true);
        QVERIFY(fav.isFavorite());
        QVERIFY(fav.id().isEmpty());

        // The arguments are access, name and favourite id. The folder id is a separate, optional
        // fourth one, so it is empty here.
        CloudFavoriteFolder share(1, QStringLiteral("Trip"), QStringLiteral("FAV"));
        QCOMPARE(share.sysname(), QStringLiteral("Favorites"));
        QVERIFY(share.isFavorite());
        QCOMPARE(share.access(), 1);
        QCOMPARE(share.favoriteId(), QStringLiteral("FAV"));
        QVERIFY(share.id().isEmpty());

        // Two separate objects with the same text are equal, so the comparison goes by content and
        // not by address.
        QVERIFY(CloudObject(QStringLiteral("a")) == CloudObject(QStringLiteral("a")));
        QVERIFY(CloudObject(QStringLiteral("a")) != CloudObject(QStringLiteral("b")));
    }

    void folderPaths_data()
    {
        QTest::addColumn<QString>("rootName");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<QString>("rootPath");
        QTest::addColumn<QString>("childPath");
        QTest::addColumn<QString>("grandchildPath");
        QTest::newRow("named drive root") << "x" << false << "vmos://x" << "vmos://x/a" << "vmos://x/a/b";
        QTest::newRow("empty drive root") << "" << false << "vmos://" << "vmos://a" << "vmos://a/b";
        QTest::newRow("favourite root") << "Holiday" << true << "Holiday" << "Holiday/a" << "Holiday/a/b";
    }

    void folderPaths()
    {
        QFETCH(QString, rootName);
        QFETCH(bool, favorite);
        CloudFolder root(QStringLiteral("vmos"), rootName, favorite);
        CloudFolder a(QStringLiteral("vmos"), QStringLiteral("a"), false);
        CloudFolder b(QStringLiteral("vmos"), QStringLiteral("b"), false);
        // Only the upward links are set; the roots' child lists stay empty. Paths are therefore
        // worked out by walking from a folder to its parents.
        a.setParentFolder(&root);
        b.setParentFolder(&a);
        // QTEST compares with the column of that name in the current row.
        QTEST(root.path(), "rootPath");
        QTEST(a.path(), "childPath");
        QTEST(b.path(), "grandchildPath");
        // The relative path leaves out the root's own name: b under a gives "a/b" in all three
        // rows, and the root itself gives an empty string.
        QCOMPARE(root.relativePath(), QString());
        QCOMPARE(a.relativePath(), QStringLiteral("a"));
        QCOMPARE(b.relativePath(), QStringLiteral("a/b"));
        QCOMPARE(b.rootFolder(), &root);
        // A folder without a parent is its own root, not null.
        QCOMPARE(root.rootFolder(), &root);
    }

    void childFolders()
    {
        CloudFolder parent(QStringLiteral("vmos"), QStringLiteral("p"), false);
        CloudFolder first(QStringLiteral("vmos"), QStringLiteral("same"), QStringLiteral("1"), false);
        CloudFolder second(QStringLiteral("vmos"), QStringLiteral("same"), QStringLiteral("2"), false);
        CloudFolder stranger(QStringLiteral("vmos"), QStringLiteral("s"), false);
        // Two children of the same name are both kept and a null pointer is ignored, so the count
        // is 2. The lookup by name then returns the one added first; only the id reaches the
        // second.
        parent.addChildFolder(&first);
        parent.addChildFolder(&second);
        parent.addChildFolder(nullptr);
        QCOMPARE(parent.childFolderCount(), 2);
        QCOMPARE(parent.childFolderByName(QStringLiteral("same")), &first);
        QVERIFY(!parent.childFolderByName(QStringLiteral("SAME")));
        QCOMPARE(parent.childFolderById(QStringLiteral("2")), &second);
        QVERIFY(!first.parentFolder()); // adding does not link back

        // The upward link is set by hand to show below that removal leaves it alone. Code that
        // moves a folder must therefore change both directions itself.
        second.setParentFolder(&parent);
        // Removing a folder that is not a child changes nothing.
        parent.removeChildFolder(&stranger);
        QCOMPARE(parent.childFolderCount(), 2);
        parent.removeChildFolder(&second);
        QCOMPARE(parent.childFolderCount(), 1);
        QCOMPARE(second.parentFolder(), &parent);
        // Taking hands the folder out of the list and returns null once the list is empty, which
        // is how a loop can drain it. It also leaves the parent without pointers to these stack
        // objects before they go out of scope.
        QCOMPARE(parent.takeFirstChildFolder(), &first);
        QVERIFY(!parent.takeFirstChildFolder());
    }

    void addFileInfoMerges()
    {
        CloudFolder folder(QStringLiteral("vmos"), QStringLiteral("f"), false);
        // Existing starts with an href and a client that the later update must not replace; the
        // other fields show what a merge copies.
        CloudFileInfo* existing = new CloudFileInfo;
        existing->setName(QStringLiteral("a.txt"));
        existing->setId(QStringLiteral("OLD"));
        existing->setHref(QStringLiteral("keep-href"));
        existing->setClient(QStringLiteral("keep-client"));
        folder.addFileInfo(existing);
        folder.addFileInfo(existing); // the same record again changes nothing

        CloudFileInfo* update = new CloudFileInfo;
        update->setName(QStringLiteral("a.txt"));
        update->setId(QStringLiteral("NEW"));
        update->setSize(99);
        update->setModified(local(2014, 1, 1, 1, 1));
        update->setContentType(QStringLiteral("text/plain"));
        update->setAction(QStringLiteral("replaceEntry"));
        update->setMd5(QStringLiteral("m"));
        update->setHref(QStringLiteral("other-href"));
        // The name matches, so the new values go into the record already held and no second one is
        // listed. The test does not use or delete the update after this call.
        folder.addFileInfo(update);

        QCOMPARE(folder.fileInfoCount(), 1);
        // The record keeps its address, so pointers held by other code stay good across a merge.
        // Id, size, time, content type, action and MD5 come from the update, while href and client
        // keep their first values.
        QCOMPARE(folder.fileInfoAt(0), existing);
        QCOMPARE(existing->id(), QStringLiteral("NEW"));
        QCOMPARE(existing->size(), qint64(99));
        QCOMPARE(existing->modified(), local(2014, 1, 1, 1, 1));
        QCOMPARE(existing->contentType(), QStringLiteral("text/plain"));
        QCOMPARE(existing->action(), QStringLiteral("replaceEntry"));
        QCOMPARE(existing->md5(), QStringLiteral("m"));
        QCOMPARE(existing->href(), QStringLiteral("keep-href"));
        QCOMPARE(existing->client(), QStringLiteral("keep-client"));

        CloudFileInfo* other = new CloudFileInfo;
        // Names are matched with regard to letter case, so "A.txt" is a second record beside
        // "a.txt".
        other->setName(QStringLiteral("A.txt"));
        other->setId(QStringLiteral("X"));
        folder.addFileInfo(other);
        QCOMPARE(folder.fileInfoCount(), 2);
        QCOMPARE(folder.fileInfoById(QStringLiteral("X")), other);
        QCOMPARE(folder.fileInfoByName(QStringLiteral("a.txt")), existing);

        // Removing by id or name only unlinks the record and tells whether there was one. Deleting
        // it is left to the caller, as the next lines do.
        QVERIFY(folder.removeFileInfoById(QStringLiteral("X")));
        QVERIFY(!folder.removeFileInfoById(QStringLiteral("X")));
        delete other;
        QVERIFY(folder.removeFileInfoByName(QStringLiteral("a.txt")));
        delete existing;
        QCOMPARE(folder.fileInfoCount(), 0);
    }

    void listingPagesMergeLikeSingleAdds()
    {
        // A page of a listing merges as its documents added one by one
        // would, and the names compared do not grow with the folder's square.
        auto document = [](const QString& name, const QString& id, bool encrypted = false) {
            auto* info = new CloudFileInfo;
            info->setName(name);
            info->setId(id);
            info->setEncrypted(encrypted);
            return info;
        };
        CloudFolder one(QStringLiteral("vmos"), QStringLiteral("f"), false);
        CloudFolder paged(QStringLiteral("vmos"), QStringLiteral("g"), false);
        // Worked through: a.txt takes id 1 and later 3, b.txt takes 2 and later 5, and A.txt
        // stands alone with 4. Both folders must end with a.txt 3, b.txt 5 and A.txt 4, in that
        // order.
        const QList<QPair<QString, QString>> items{ { "a.txt", "1" }, { "b.txt", "2" }, { "a.txt", "3" },
                                                    { "A.txt", "4" }, { "b.txt", "5" } };
        QList<CloudFileInfo*> page;
        for (const auto& item : items) {
            one.addFileInfo(document(item.first, item.second));
            page << document(item.first, item.second);
        }
        page << document(QStringLiteral("a.txt"), QStringLiteral("6"), true); // left out
        // An encrypted record whose name belongs to an unencrypted one is dropped, not merged:
        // a.txt must keep id 3 and stay unencrypted.
        one.addFileInfo(document(QStringLiteral("a.txt"), QStringLiteral("6"), true));
        // The page is cut after two entries, so some repeated names fall across the two calls and
        // others, such as the plain and the encrypted a.txt, within the second.
        paged.addFileInfos(page.mid(0, 2));
        paged.addFileInfos(page.mid(2));
        QCOMPARE(paged.fileInfoCount(), one.fileInfoCount());
        for (int i = 0; i < one.fileInfoCount(); ++i) {
            QCOMPARE(paged.fileInfoAt(i)->name(), one.fileInfoAt(i)->name());
            QCOMPARE(paged.fileInfoAt(i)->id(), one.fileInfoAt(i)->id());
            QCOMPARE(paged.fileInfoAt(i)->isEncrypted(), one.fileInfoAt(i)->isEncrypted());
        }
        QCOMPARE(paged.fileInfoByName(QStringLiteral("a.txt"))->id(), QStringLiteral("3"));

        CloudFolder large(QStringLiteral("vmos"), QStringLiteral("h"), false);
        // The counter is static and shared by all folders, so only the difference counts.
        const quint64 before = CloudFolder::itemsCompared();
        // Twelve pages of 500 distinct names make 6000 records. Comparing each new name with all
        // earlier ones would take 6000 * 5999 / 2, or about 18 million comparisons; the test
        // demands none.
        for (int start = 0; start < 6000; start += 500) {
            QList<CloudFileInfo*> next;
            for (int i = start; i < start + 500; ++i)
                next << document(QStringLiteral("f%1").arg(i), QString::number(i));
            large.addFileInfos(next);
        }
        QCOMPARE(large.fileInfoCount(), 6000);
        QCOMPARE(CloudFolder::itemsCompared() - before, quint64(0));
        for (CloudFolder* folder : { &one, &paged, &large }) {
            // The records are drained and deleted here, and the loop ends on the null that an
            // empty folder returns.
            while (CloudFileInfo* info = folder->takeFirstFileInfo())
                delete info;
        }
    }

    void deleteChildren()
    {
        CloudFolder* root = new CloudFolder(QStringLiteral("vmos"), QString(), false);
        // A folder with nothing below it reports success too.
        QVERIFY(root->deleteChildren());
        for (int i = 0; i < 3; ++i) {
            CloudFolder* child = new CloudFolder(QStringLiteral("vmos"), QString::number(i), false);
            // Both directions are set, since neither call makes the other link.
            child->setParentFolder(root);
            root->addChildFolder(child);
            // The extra level with a file in it makes sure that deletion goes all the way down and
            // not just through the direct children.
            CloudFolder* grandchild = new CloudFolder(QStringLiteral("vmos"), QStringLiteral("g"), false);
            grandchild->setParentFolder(child);
            child->addChildFolder(grandchild);
            CloudFileInfo* info = new CloudFileInfo;
            info->setName(QStringLiteral("f%1").arg(i));
            grandchild->addFileInfo(info);
            root->addFileInfo(new CloudFileInfo);
        }
        QVERIFY(root->deleteChildren());
        QCOMPARE(root->childFolderCount(), 0);
        QCOMPARE(root->fileInfoCount(), 0);
        delete root; // the sanitizer build reports anything left behind
    }

    // ---------------------------------------------------- file records

    void fileInfoDefaults()
    {
        CloudFileInfo info;
        // These values show through whenever a parser finds nothing to set. "not set" is a real
        // string, so testing href or folderId for emptiness does not recognise a fresh record.
        QCOMPARE(info.contentType(), QStringLiteral("text/xml"));
        QCOMPARE(info.href(), QStringLiteral("not set"));
        QCOMPARE(info.folderId(), QStringLiteral("not set"));
        QCOMPARE(info.size(), qint64(0));
        QCOMPARE(info.nrStreams(), qint64(1));
        QVERIFY(!info.isFavorite() && !info.isResumeUpload() && !info.isEncrypted() && !info.isCompressed());
        QVERIFY(!info.created().isValid() && !info.modified().isValid());
        QVERIFY(info.md5().isEmpty() && info.checksum().isEmpty() && info.mainChecksum().isEmpty());
        QVERIFY(info.client().isEmpty() && info.action().isEmpty() && info.favoriteId().isEmpty());
        info.setNrStreams(-1);
        QCOMPARE(info.nrStreams(), qint64(-1));
        // Five billion does not fit in 32 bits, so a narrower type anywhere on the way would show
        // up here.
        info.setSize(Q_INT64_C(5000000000));
        QCOMPARE(info.size(), Q_INT64_C(5000000000));
    }

    void encryptedNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("encrypted");
        // Exactly one ".cse" is cut off, only at the very end and only in lower case: "a.cse.cse"
        // becomes "a.cse" and still counts as encrypted. "cse" without the dot is an ordinary
        // name.
        QTest::newRow("suffix") << "report.cse" << "report" << true;
        QTest::newRow("other letter case") << "report.CSE" << "report.CSE" << false;
        QTest::newRow("only the ending goes") << "a.cse.cse" << "a.cse" << true;
        QTest::newRow("inner .cse kept") << "data.cse2.cse" << "data.cse2" << true;
        QTest::newRow("not at the end") << "notes.cse.txt" << "notes.cse.txt" << false;
        // The ".csc" left over stays in the name and does not set the compressed flag, which the
        // test checks for every row.
        QTest::newRow("compressed marker kept") << "photo.csc.cse" << "photo.csc" << true;
        QTest::newRow("csc alone") << "photo.csc" << "photo.csc" << false;
        QTest::newRow("no dot") << "cse" << "cse" << false;
    }

    void encryptedNames()
    {
        QFETCH(QString, title);
        // The title goes in unescaped, so a new row must not contain markup characters.
        const QByteArray xml = "<atom:entry><atom:title>" + title.toUtf8() + "</atom:title></atom:entry>";
        const QDomDocument document = parse(xml);
        QScopedPointer<CloudFileInfo> a(CloudFileInfo::fromAtomEntry(document.documentElement()));
        // Both Atom parsers have to treat names alike; they differ in how they read times.
        QScopedPointer<CloudFileInfo> b(CloudFileInfo::fromAtomEntryClientTimes(document.documentElement()));
        for (CloudFileInfo* info : { a.data(), b.data() }) {
            QTEST(info->name(), "name");
            QTEST(info->isEncrypted(), "encrypted");
            QVERIFY(!info->isCompressed());
        }
    }

    // ------------------------------------------------- document parsers

    void atomEntries()
    {
        const QDomDocument feed = parse(fixture(QStringLiteral("atom-feed.xml")));
        const QDomElement first = element(feed, QStringLiteral("atom:entry"), 0);
        const QDomElement second = element(feed, QStringLiteral("atom:entry"), 1);

        // This parser takes the time digits as written, so 12:00Z in the feed is 12:00 local.
        QScopedPointer<CloudFileInfo> plain(CloudFileInfo::fromAtomEntry(first));
        QCOMPARE(plain->name(), QStringLiteral("report.pdf"));
        QCOMPARE(plain->id(), QStringLiteral("DOC1"));
        QCOMPARE(plain->folderId(), QStringLiteral("D"));
        QCOMPARE(plain->md5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(plain->nrStreams(), qint64(2));
        // Three billion is beyond a signed 32-bit number, so the length has to be read as 64 bits.
        QCOMPARE(plain->size(), Q_INT64_C(3000000000));
        QCOMPARE(plain->contentType(), QStringLiteral("application/pdf"));
        QCOMPARE(plain->href(), QStringLiteral("https://files.example/get/DOC1"));
        QCOMPARE(plain->modified(), local(2013, 5, 2, 12, 0));
        QCOMPARE(plain->created(), local(2013, 5, 1, 8, 0));

        QScopedPointer<CloudFileInfo> client(CloudFileInfo::fromAtomEntryClientTimes(first));
        // The same entry and the same text as above, but this parser reads the Z as UTC: 12:00Z
        // becomes 17:30 on the local clock.
        QCOMPARE(client->modified(), utc(2013, 5, 2, 12, 0));
        QCOMPARE(client->modified().time(), QTime(17, 30));
        QCOMPARE(client->created(), utc(2013, 5, 1, 8, 0));
        // Every link counts; the last one lacks length and type.
        QCOMPARE(client->size(), qint64(0));
        QCOMPARE(client->contentType(), QString());
        QCOMPARE(client->href(), QStringLiteral("https://files.example/get/DOC1"));

        QScopedPointer<CloudFileInfo> clientTimes(CloudFileInfo::fromAtomEntryClientTimes(second));
        QCOMPARE(clientTimes->name(), QStringLiteral("secret.txt"));
        QVERIFY(clientTimes->isEncrypted());
        QCOMPARE(clientTimes->created(), local(2013, 6, 1, 10, 0));   // client time first: Atom skipped
        QCOMPARE(clientTimes->modified(), local(2013, 6, 2, 11, 30)); // client time later: overwrites
        QCOMPARE(clientTimes->nrStreams(), qint64(0));
        QCOMPARE(clientTimes->folderId(), QStringLiteral("M"));

        QScopedPointer<CloudFileInfo> ignoresClientTimes(CloudFileInfo::fromAtomEntry(second));
        // From the same entry this parser gives 9:00 where the one above gave the client's 10:00
        // and 11:30. Code that needs the client's times has to choose the other parser.
        QCOMPARE(ignoresClientTimes->created(), local(2013, 6, 1, 9, 0));
        QCOMPARE(ignoresClientTimes->modified(), local(2013, 6, 2, 9, 0));
        QCOMPARE(ignoresClientTimes->size(), qint64(0));
        QCOMPARE(ignoresClientTimes->contentType(), QStringLiteral("text/xml"));

        // Tags are matched with their prefix, so a bare title is passed over and the name stays
        // empty, while dc:md5 is read. The missing folder leaves the placeholder in place.
        const QDomDocument bare = parse("<atom:entry><title>x</title><dc:md5>m</dc:md5></atom:entry>");
        QScopedPointer<CloudFileInfo> unprefixed(CloudFileInfo::fromAtomEntry(bare.documentElement()));
        QVERIFY(unprefixed->name().isEmpty());
        QCOMPARE(unprefixed->folderId(), QStringLiteral("not set"));
        QCOMPARE(unprefixed->md5(), QStringLiteral("m"));
    }

    void serviceTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Only the exact form with a closing Z counts. Fractions and offsets give an invalid time
        // and not a rounded or shifted one, so callers have to check isValid.
        QTest::newRow("exact form") << "2013-05-02T12:00:00Z" << true;
        QTest::newRow("fractional seconds") << "2013-05-02T12:00:00.5Z" << false;
        QTest::newRow("no Z") << "2013-05-02T12:00:00" << false;
        QTest::newRow("offset") << "2013-05-02T12:00:00+01:00" << false;
        QTest::newRow("empty") << "" << false;
    }

    void serviceTimes()
    {
        QFETCH(QString, text);
        // The same text serves as update and publication time, so one row covers both fields.
        const QByteArray xml = "<atom:entry><atom:updated>" + text.toUtf8()
            + "</atom:updated><atom:published>" + text.toUtf8() + "</atom:published></atom:entry>";
        const QDomDocument document = parse(xml);
        QScopedPointer<CloudFileInfo> a(CloudFileInfo::fromAtomEntry(document.documentElement()));
        QScopedPointer<CloudFileInfo> b(CloudFileInfo::fromAtomEntryClientTimes(document.documentElement()));
        QTEST(a->modified().isValid(), "valid");
        QTEST(b->modified().isValid(), "valid");
        QTEST(b->created().isValid(), "valid");
    }

    void documentNotifications()
    {
        const QDomDocument message = parse(fixture(QStringLiteral("change-message.xml")));
        QScopedPointer<CloudFileInfo> entry(
            CloudFileInfo::fromPortsXML(element(message, QStringLiteral("updateFolderEntry"))));
        QCOMPARE(entry->action(), QStringLiteral("replaceEntry"));
        QCOMPARE(entry->id(), QStringLiteral("DOC9"));
        QCOMPARE(entry->folderId(), QString()); // absent attribute: empty, not the placeholder
        QCOMPARE(entry->client(), QStringLiteral("client-7"));
        QVERIFY(!entry->isResumeUpload()); // "TRUE" is not "true"
        QVERIFY(!entry->isFavorite());
        QCOMPARE(entry->name(), QStringLiteral("budget.cse2"));
        QVERIFY(entry->isEncrypted());
        // The two times of one notification are read differently: the modification time as
        // written, the creation time as UTC, which makes 12:00Z 17:30 local.
        QCOMPARE(entry->modified(), local(2013, 7, 1, 12, 0));
        QCOMPARE(entry->created(), utc(2013, 6, 30, 12, 0));
        QCOMPARE(entry->md5(), QStringLiteral("ffffffffffffffffffffffffffffffff"));
        // Size and content type are empty here although an href was found, unlike the defaults of
        // a fresh record, where the type is "text/xml".
        QCOMPARE(entry->size(), qint64(0));
        QCOMPARE(entry->contentType(), QString());
        QCOMPARE(entry->href(), QStringLiteral("https://files.example/e"));

        QScopedPointer<CloudFileInfo> bare(CloudFileInfo::fromFavoritePortsXML(
            element(message, QStringLiteral("updateUserFavoriteEntry"), 0)));
        // The favourite parser keeps the ".cse" ending and does not mark the record as encrypted,
        // in contrast to the entry above.
        QCOMPARE(bare->name(), QStringLiteral("shared.cse"));
        QVERIFY(!bare->isEncrypted());
        QCOMPARE(bare->href(), QStringLiteral("not set"));
        QCOMPARE(bare->size(), qint64(77));
        QVERIFY(bare->isFavorite());
        QCOMPARE(bare->favoriteId(), QStringLiteral("FAV1"));
        QCOMPARE(bare->folderId(), QStringLiteral("SF"));
        QCOMPARE(bare->id(), QStringLiteral("SDOC"));
        QCOMPARE(bare->action(), QStringLiteral("addEntry"));
        QCOMPARE(bare->client(), QStringLiteral("client-8"));

        QScopedPointer<CloudFileInfo> titled(CloudFileInfo::fromFavoritePortsXML(
            element(message, QStringLiteral("updateUserFavoriteEntry"), 1)));
        QCOMPARE(titled->name(), QStringLiteral("from-title.txt"));
        QCOMPARE(titled->size(), qint64(0)); // the link without length wins over the attribute
        QCOMPARE(titled->contentType(), QStringLiteral("text/plain"));
        QCOMPARE(titled->href(), QString());
        QCOMPARE(titled->id(), QStringLiteral("SDOC2"));

        // Without any name the record is called "unknown". The absent folder attribute gives an
        // empty id and not the "not set" of a fresh record.
        const QDomDocument unnamed = parse("<updateUserFavoriteEntry favoriteId=\"F\"/>");
        QScopedPointer<CloudFileInfo> noName(CloudFileInfo::fromFavoritePortsXML(unnamed.documentElement()));
        QCOMPARE(noName->name(), QStringLiteral("unknown"));
        QCOMPARE(noName->folderId(), QString());
    }

    void streamEntry()
    {
        // A stream entry takes its name from dc:stream, even though a title is present. The length
        // is 2^31, one more than a signed 32-bit number can hold.
        const QDomDocument document = parse(
            "<atom:entry><dc:stream>1</dc:stream><atom:updated>2013-01-02T03:04:05Z</atom:updated>"
            "<atom:link rel=\"alternate\" length=\"2147483648\" type=\"image/png\" href=\"h\"/>"
            "<atom:title>ignored</atom:title></atom:entry>");
        QScopedPointer<CloudFileInfo> info(CloudFileInfo::fromStreamXML(document.documentElement()));
        QCOMPARE(info->name(), QStringLiteral("1"));
        QCOMPARE(info->modified(), local(2013, 1, 2, 3, 4, 5));
        QCOMPARE(info->size(), Q_INT64_C(2147483648));
        QCOMPARE(info->contentType(), QStringLiteral("image/png"));
        QCOMPARE(info->href(), QStringLiteral("h"));
    }

    // ------------------------------------------------ folder parsers

    void folderListingElement()
    {
        const QDomDocument listing = parse(fixture(QStringLiteral("folder-listing.xml")));
        // The parser stores this folder as the parent but does not add the new one to its
        // children, so the caller has to call addChildFolder. That is also why the scoped pointer
        // may delete the result.
        CloudFolder parent(QStringLiteral("vmos"), QString(), false);
        QScopedPointer<CloudFolder> docs(CloudFolder::fromFolderXML(
            QStringLiteral("vmos"), element(listing, QStringLiteral("fs:folder"), 1), &parent));
        QCOMPARE(docs->id(), QStringLiteral("D"));
        QCOMPARE(docs->name(), QStringLiteral("Documents"));
        QCOMPARE(docs->checksum(), QStringLiteral("c-docs"));
        QCOMPARE(docs->type(), QStringLiteral("folder"));
        QCOMPARE(docs->content(), QStringLiteral("docs"));
        QCOMPARE(docs->custom(), QStringLiteral("x"));
        QCOMPARE(docs->listview(), QStringLiteral("grid"));
        QVERIFY(!docs->isLink()); // "True" is not "true"
        QCOMPARE(docs->parentFolder(), &parent);
        QCOMPARE(parent.childFolderCount(), 0);
        QCOMPARE(docs->sysname(), QStringLiteral("vmos"));
        QVERIFY(!docs->isFavorite());

        QScopedPointer<CloudFolder> music(CloudFolder::fromFolderXML(
            QStringLiteral("vmos"), element(listing, QStringLiteral("fs:folder"), 2), nullptr));
        QVERIFY(music->isLink());
        QCOMPARE(music->type(), QStringLiteral("special"));

        // Index 0 is the outermost folder; elements are counted in document order, so Documents
        // and Music follow as 1 and 2. Without a parent its path is the bare drive root.
        QScopedPointer<CloudFolder> root(CloudFolder::fromFolderXML(
            QStringLiteral("vmos"), element(listing, QStringLiteral("fs:folder"), 0), nullptr));
        QCOMPARE(root->system(), QStringLiteral("home"));
        QCOMPARE(root->path(), QStringLiteral("vmos://"));
    }

    void folderNotifications()
    {
        const QDomDocument message = parse(fixture(QStringLiteral("change-message.xml")));
        QScopedPointer<CloudFolder> folder(CloudFolder::fromPortsXML(
            QStringLiteral("vmos"), element(message, QStringLiteral("updateFolderTree"))));
        QCOMPARE(folder->id(), QStringLiteral("F-NEW"));
        QCOMPARE(folder->name(), QStringLiteral("Reports")); // found two levels down
        QCOMPARE(folder->folderId(), QStringLiteral("F-PARENT"));
        QCOMPARE(folder->action(), QStringLiteral("addFolder"));
        QCOMPARE(folder->client(), QStringLiteral("client-7"));
        QVERIFY(folder->isMoving());
        QCOMPARE(folder->type(), QStringLiteral("folder"));
        QCOMPARE(folder->sysname(), QStringLiteral("vmos"));
        QVERIFY(!folder->parentFolder());

        // With no attributes, the id, name, folder id and action become the word "none", so an
        // emptiness test does not catch them. The client alone stays empty.
        const QDomDocument empty = parse("<updateFolderTree/>");
        QScopedPointer<CloudFolder> defaults(CloudFolder::fromPortsXML(QStringLiteral("vmos"), empty.documentElement()));
        QCOMPARE(defaults->id(), QStringLiteral("none"));
        QCOMPARE(defaults->name(), QStringLiteral("none"));
        QCOMPARE(defaults->folderId(), QStringLiteral("none"));
        QCOMPARE(defaults->action(), QStringLiteral("none"));
        QVERIFY(defaults->client().isEmpty());

        // The name comes from the nested element whose id equals childFolderId. No element has the
        // id Q, so the name stays "none" and moving="true" is not taken over either.
        const QDomDocument unmatched = parse(
            "<updateFolderTree childFolderId=\"Q\" moving=\"true\"><f id=\"Z\" name=\"z\"/></updateFolderTree>");
        QScopedPointer<CloudFolder> noMatch(CloudFolder::fromPortsXML(QStringLiteral("vmos"), unmatched.documentElement()));
        QCOMPARE(noMatch->name(), QStringLiteral("none"));
        QVERIFY(!noMatch->isMoving());
    }

    void favoriteNotifications_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("href");
        // Indexes 2 and 3 follow the two document entries that documentNotifications reads from
        // the same message. The first row has neither name nor link and falls back to
        // placeholders; the second describes a subfolder, 9 inside 5.
        QTest::newRow("folder itself") << 2 << "5" << "2" << "unknown" << "not set";
        QTest::newRow("child of folder") << 3 << "9" << "5" << "Sub" << "https://share.example/9";
    }

    void favoriteNotifications()
    {
        QFETCH(int, index);
        const QDomDocument message = parse(fixture(QStringLiteral("change-message.xml")));
        QScopedPointer<CloudFavoriteFolder> folder(CloudFavoriteFolder::fromPortsXML(
            element(message, QStringLiteral("updateUserFavoriteEntry"), index)));
        QTEST(folder->id(), "id");
        QTEST(folder->folderId(), "folderId");
        QTEST(folder->name(), "name");
        QTEST(folder->href(), "href");
        QCOMPARE(folder->favoriteId(), QStringLiteral("FAV1"));
        QCOMPARE(folder->access(), 0);
        QCOMPARE(folder->type(), QStringLiteral("folder"));
        QCOMPARE(folder->sysname(), QStringLiteral("Favorites"));
        QVERIFY(folder->isFavorite());
    }

    void favoritesList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("type");
        QTest::newRow("update") << 0 << "F1" << 2 << "folder";
        // The access word is matched exactly, so a capital letter leaves access at 0.
        QTest::newRow("capital Create") << 1 << "F2" << 0 << "folder";
        // A shared document has no folder id, so the favourite's own id takes its place and the
        // type becomes "file".
        QTest::newRow("document share, no folder id") << 2 << "FAV-D" << 1 << "file";
    }

    void favoritesList()
    {
        QFETCH(int, index);
        const QDomDocument list = parse(fixture(QStringLiteral("favorites.xml")));
        QScopedPointer<CloudFavoriteFolder> folder(
            CloudFavoriteFolder::fromFavoriteXML(element(list, QStringLiteral("favorite"), index)));
        QTEST(folder->id(), "id");
        QTEST(folder->access(), "access");
        QTEST(folder->type(), "type");
        QVERIFY(!folder->parentFolder());
        // A favourite from this list has an empty href, not the "not set" that a notification
        // without a link gives.
        QVERIFY(folder->href().isEmpty());
        // Only the first entry is checked for the sharing details. Its checksum is a time stamp
        // kept as plain text, so it serves for comparing and is not a digest.
        if (index == 0) {
            QCOMPARE(folder->favoriteId(), QStringLiteral("FAV-T"));
            QCOMPARE(folder->checksum(), QStringLiteral("2013-01-01T00:00:00Z"));
            QCOMPARE(folder->sharingUserName(), QStringLiteral("ben"));
            QCOMPARE(folder->webShareId(), QStringLiteral("WS1"));
            QCOMPARE(folder->webShareName(), QStringLiteral("Trip share"));
        }
    }

    void favoriteAtomEntry()
    {
        // The fourth argument is the folder id that the entry below names as its folder.
        CloudFavoriteFolder parent(1, QStringLiteral("Trip"), QStringLiteral("FAV-T"), QStringLiteral("F1"));
        const QDomDocument document = parse(
            "<atom:entry><atom:title>Day 1</atom:title><dc:folder>F1</dc:folder>"
            "<dc:childFolder>C1</dc:childFolder><atom:updated>2013-01-01T00:00:00Z</atom:updated>"
            "<atom:link rel=\"enclosure\" href=\"enc\"/><atom:link rel=\"alternate\" href=\"alt\"/>"
            "</atom:entry>");
        QScopedPointer<CloudFavoriteFolder> folder(
            CloudFavoriteFolder::fromAtomEntry(document.documentElement(), &parent));
        QCOMPARE(folder->name(), QStringLiteral("Day 1"));
        QCOMPARE(folder->id(), QStringLiteral("C1"));
        QCOMPARE(folder->folderId(), QStringLiteral("F1"));
        // The enclosure link is the one taken, although an alternate link follows it.
        QCOMPARE(folder->href(), QStringLiteral("enc"));
        // Access and favourite id are not in the entry; they come from the parent. The orphan
        // below has no parent and gets 0 and an empty id.
        QCOMPARE(folder->access(), 1);
        QCOMPARE(folder->favoriteId(), QStringLiteral("FAV-T"));
        QCOMPARE(folder->parentFolder(), &parent);
        // As with drive folders, the parser sets only the upward link. That is enough for path(),
        // which joins the share's name and the entry's.
        QCOMPARE(parent.childFolderCount(), 0);
        QCOMPARE(folder->path(), QStringLiteral("Trip/Day 1"));

        const QDomDocument noEnclosure = parse("<atom:entry><atom:link rel=\"alternate\" href=\"alt\"/></atom:entry>");
        QScopedPointer<CloudFavoriteFolder> orphan(CloudFavoriteFolder::fromAtomEntry(noEnclosure.documentElement(), nullptr));
        QVERIFY(orphan->href().isEmpty());
        QCOMPARE(orphan->access(), 0);
        QVERIFY(orphan->favoriteId().isEmpty());
    }

    // ------------------------------------------------ profile and drives

    void loginAnswer()
    {
        CloudProfile* profile = CloudProfile::instance();
        // The profile is a singleton, so whatever an earlier test left in it has to go first.
        profile->clear();
        profile->readLoginResponse(fixture(QStringLiteral("login-answer.xml")));
        QCOMPARE(profile->value(QStringLiteral("userid")), QStringLiteral("U-42"));
        QCOMPARE(profile->value(QStringLiteral("firstname")), QStringLiteral("Ada"));
        QCOMPARE(profile->value(QStringLiteral("lastname")), QStringLiteral("Lind"));
        // Asking for a key without a plain value gives "n/a", never a null string. The user's
        // drives are reached through drives() instead.
        QCOMPARE(profile->value(QStringLiteral("drives")), QStringLiteral("n/a"));
        QCOMPARE(profile->value(QStringLiteral("group")), QStringLiteral("n/a"));

        const QList<CloudDrive*> drives = profile->drives();
        QCOMPARE(drives.size(), 2);
        CloudDrive* lib = drives.at(0);
        CloudDrive* home = drives.at(1);
        QCOMPARE(lib->sysname(), QStringLiteral("lib"));
        QCOMPARE(profile->homeDrive(), home); // "Home" does not count
        QCOMPARE(profile->driveBySysname(QStringLiteral("vmos")), home);
        QVERIFY(!profile->driveBySysname(QStringLiteral("VMOS")));
        QCOMPARE(home->id(), QStringLiteral("DRV-HOME"));
        QCOMPARE(home->ownerId(), QStringLiteral("U-42"));
        QCOMPARE(home->folderId(), QStringLiteral("F-HOME"));
        QCOMPARE(home->name(), QStringLiteral("My Drive"));
        QCOMPARE(home->created(), local(2012, 1, 31, 23, 59, 58));
        QCOMPARE(home->maxFileSize(), Q_INT64_C(157286400));
        // The library drive shows the fallbacks: the default size limit and a current size of 0.
        QCOMPARE(lib->maxFileSize(), CloudDrive::defaultMaxFileSize());
        QCOMPARE(lib->currentSize(), qint64(0));
        QVERIFY(!lib->isReadLocked());
        QVERIFY(lib->isWriteLocked());

        // Free space may be negative. Here the drive is one byte over its quota; at a current size
        // of 1000 exactly nothing is left, which does not count as over quota.
        QCOMPARE(home->freeSpace(), qint64(-1));
        QVERIFY(home->isOverQuota());
        home->setCurrentSize(1000);
        QCOMPARE(home->freeSpace(), qint64(0));
        QVERIFY(!home->isOverQuota());
        // The limit itself still fits: with 0 bytes free, a file of 0 bytes is accepted and one of
        // 1 byte is not.
        QVERIFY(!home->exceedsFreeSpace(0));
        QVERIFY(home->exceedsFreeSpace(1));
        QVERIFY(home->hasMaxFileSize());
        QVERIFY(!CloudDrive::isSpecialFolderName(QStringLiteral(".acl")));

        // The drive pointers fetched above are not used past this point, as the profile no longer
        // lists them.
        profile->clear();
        QCOMPARE(profile->value(QStringLiteral("userid")), QStringLiteral("n/a"));
        QVERIFY(profile->drives().isEmpty());
        QVERIFY(!profile->homeDrive());
    }

    void maxFileSize_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<qint64>("expected");
        // A limit of up to 157286400 is taken as announced. One byte more gives 2147483648, not
        // the announced number, and so do zero and an empty element.
        QTest::newRow("small accounts") << "<maxFileSize>157286400</maxFileSize>" << Q_INT64_C(157286400);
        QTest::newRow("one more") << "<maxFileSize>157286401</maxFileSize>" << Q_INT64_C(2147483648);
        QTest::newRow("zero") << "<maxFileSize>0</maxFileSize>" << Q_INT64_C(2147483648);
        QTest::newRow("empty") << "<maxFileSize></maxFileSize>" << Q_INT64_C(2147483648);
        QTest::newRow("absent") << "" << Q_INT64_C(2147483648);
    }

    void maxFileSize()
    {
        QFETCH(QString, element);
        const QDomDocument document = parse(("<drive>" + element + "</drive>").toUtf8());
        CloudDrive drive;
        // The drive starts with the small limit, which differs from the fallback, so an absent
        // element that left the value alone can be told from one that reset it.
        drive.setMaxFileSize(CloudDrive::smallMaxFileSize());
        drive.readFromXML(document.documentElement());
        if (element.isEmpty())
            QCOMPARE(drive.maxFileSize(), CloudDrive::smallMaxFileSize()); // untouched
        else
            QTEST(drive.maxFileSize(), "expected");
        // A new drive already has the large limit, so here the row without the element expects
        // 2147483648 as well.
        CloudDrive fresh;
        fresh.readFromXML(document.documentElement());
        QTEST(fresh.maxFileSize(), "expected");
    }

    void driveUpdates()
    {
        CloudProfile* profile = CloudProfile::instance();
        profile->clear();
        profile->readLoginResponse(fixture(QStringLiteral("login-answer.xml")));
        CloudDrive* lib = profile->driveBySysname(QStringLiteral("lib"));

        QString sysname;
        // The drive is found by its sysname and changed in place, so the lib pointer fetched
        // before shows the new size. An empty sysname argument is filled in from the XML.
        profile->updateDriveFromXML("<a><drive><sysname>lib</sysname><name></name>"
                                    "<currentSize>500</currentSize></drive></a>", sysname);
        QCOMPARE(sysname, QStringLiteral("lib"));
        QCOMPARE(profile->drives().size(), 2);
        QCOMPARE(lib->currentSize(), qint64(500));
        QCOMPARE(lib->name(), QStringLiteral("Library")); // an empty name keeps the old one

        // A sysname that is already set is left as given, even though the XML says "other". No
        // drive has that name yet, so a third one is added at the end.
        QString given = QStringLiteral("new");
        profile->updateDriveFromXML("<a><drive><driveId>N</driveId><sysname>other</sysname></drive></a>", given);
        QCOMPARE(given, QStringLiteral("new"));
        QCOMPARE(profile->drives().size(), 3);
        QCOMPARE(profile->drives().at(2)->id(), QStringLiteral("N"));

        // XML without a drive element and text that does not parse both leave the drives as they
        // are.
        QString none;
        profile->updateDriveFromXML("<a><nothing/></a>", none);
        profile->updateDriveFromXML("not xml", none);
        QCOMPARE(profile->drives().size(), 3);
        profile->clear();
    }

    // -------------------------------------------------- paths and access

    void cloudPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sysname");
        QTest::addColumn<QString>("path");
        // The text is split at "://": the first part is the sysname and the second the path, and a
        // third is dropped. Text without a separator is taken as a sysname and not as a path, so
        // "Documents" gives an empty path.
        QTest::newRow("full") << "vmos://Documents/Music" << "vmos" << "Documents/Music";
        QTest::newRow("drive root") << "vmos://" << "vmos" << "";
        QTest::newRow("no scheme") << "Documents" << "Documents" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("second scheme dropped") << "vmos://a://b" << "vmos" << "a";
    }

    void cloudPaths()
    {
        QFETCH(QString, text);
        CloudPath path(text);
        QTEST(path.sysname(), "sysname");
        QTEST(path.path(), "path");
        // Construction only splits the text. Status, folder, segments and folder id stay empty
        // until other calls fill them.
        QCOMPARE(path.status(), 0);
        QVERIFY(!path.folder());
        QVERIFY(path.segments().isEmpty());
        QVERIFY(path.folderId().isEmpty());
    }

    void cloudPathResolution()
    {
        CloudPath path(QStringLiteral("vmos://Documents//Music"));
        // The double slash is not collapsed: the segments are "Documents", an empty one and
        // "Music". Code that walks them has to expect empty names.
        QCOMPARE(path.splitSegments(), 3);
        QCOMPARE(path.segments().at(1), QString());
        CloudFolder folder(QStringLiteral("vmos"), QStringLiteral("Music"), false);
        // Setting a folder also sets the status to 1. The reverse does not hold: putting the
        // status back to 0 keeps the folder pointer.
        path.setFolder(&folder);
        QCOMPARE(path.status(), 1);
        path.setStatus(0);
        QCOMPARE(path.folder(), &folder);

        // Only the exact name counts, without other letter case, a prefix or a trailing slash.
        QVERIFY(CloudPath::isAclName(QStringLiteral(".acl")));
        QVERIFY(!CloudPath::isAclName(QStringLiteral(".ACL")));
        QVERIFY(!CloudPath::isAclName(QStringLiteral("x.acl")));
        QVERIFY(!CloudPath::isAclName(QStringLiteral(".acl/")));
    }

    void accessList()
    {
        CloudAccessEntry entry(QStringLiteral("alice"));
        // addFlags switches on the flags passed as true. maskFlags keeps a flag only where its
        // argument is true, so the first one, masked with false, goes off again. setFlags then
        // replaces all four.
        entry.addFlags(true, false, false, false);
        QVERIFY(entry.first() && !entry.second() && !entry.third() && !entry.fourth());
        entry.maskFlags(false, true, true, true);
        QVERIFY(!entry.first());
        entry.setFlags(true, true, false, true);

        CloudAccessList list;
        // Two entries for the same name stay side by side, which is why the count is 3.
        list << entry << CloudAccessEntry(QStringLiteral("alice"), true, false, false, false);
        list.append(CloudAccessEntry(QStringLiteral("bob-smith")));
        QCOMPARE(list.count(), 3);
        // Removal compares the flags as well as the name. No alice has all four off, so nothing
        // goes; the next call matches the second alice exactly and leaves the first.
        list.remove(CloudAccessEntry(QStringLiteral("alice"), false, false, false, false));
        QCOMPARE(list.count(), 3);
        list.remove(CloudAccessEntry(QStringLiteral("alice"), true, false, false, false));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(0), entry);
        // find is satisfied with part of a name: "bob" returns "bob-smith". The result is a
        // pointer to the entry inside the list and not to a copy; a name that does not match gives
        // null.
        QCOMPARE(list.find(QStringLiteral("bob"))->name(), QStringLiteral("bob-smith"));
        QCOMPARE(list.find(QStringLiteral("alice")), &list.at(0));
        QVERIFY(!list.find(QStringLiteral("carol")));
    }
};

// Declared by hand because the two suites share no header; the signature has to match the
// definition for the program to link.
int runFolderCacheTests(int argc, char* argv[]);

int main(int argc, char* argv[])
{
    // Five and a half hours east of UTC, without daylight saving.
    qputenv("TZ", "XST-5:30");
    // Makes the C library take over the new TZ, and has to come before the first time conversion.
    // The POSIX sign runs the other way round, so -5:30 lies east of UTC and 12:00 UTC is 17:30
    // here.
    tzset();
    QCoreApplication app(argc, argv);
    TestCloudModel test;
    // Each call returns its number of failures. The second suite runs even when the first has
    // failed, in the same process and zone and with the same arguments, and the sum becomes the
    // exit code, so 0 means that both passed.
    int failures = QTest::qExec(&test, argc, argv);
    failures += runFolderCacheTests(argc, argv);
    return failures;
}

#include "tst_cloudmodel.moc"
