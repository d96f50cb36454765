/*
 * Checks the file helpers of Utility against real files in temporary folders: checksums, folder
 * markers, renaming, and the judging of names. The checksum cases write repeatable pseudo-random
 * bytes and compare the result with the system's md5sum or with QCryptographicHash over the same
 * bytes, so the helper never supplies its own expected value. They share one temporary folder,
 * which is checked before the other slots run. The marker and rename cases change whole trees, so
 * each builds its own and reads the outcome back from disk.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "foundation/utils/utility.h"

namespace {

// A xorshift generator with a fixed start: the same size gives the same bytes every time, and a
// shorter pattern is the beginning of a longer one. The size is cast to int, so it must stay below
// 2 GiB.
QByteArray patternBytes(qint64 size)
{
    QByteArray data;
    data.resize(int(size));
    // The start value must not be 0, because shifting and xoring 0 gives 0 again and every byte
    // would be the same.
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[int(i)] = char(x & 0xff);
    }
    return data;
}

// Replaces what the file held before. The QFile is closed on return, so the bytes are out of its
// buffer before the caller lets another reader, such as the md5sum process, open the path.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The independent reference: the system's md5sum tool.
QString md5sumOf(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), { path });
    // Also false when the tool cannot be started. The text returned is 21 characters long, so the
    // caller's test for 32 digits catches it.
    if (!process.waitForFinished(120000))
        return QStringLiteral("md5sum did not finish");
    // The tool prints the digest, then a space, then the path; the part before the first space is
    // the digest.
    return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

} // namespace

class TestLocalFiles : public QObject
{
    Q_OBJECT

private:
    // Deleted with all its content when the test object goes away.
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this slot first and skips the tests if it fails, so none of them writes to a
    // folder that was never made.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void checksumMatchesMd5sum_data()
    {
        QTest::addColumn<qint64>("size");
        // The sizes sit at nothing, one byte, and just below, on and just above 16384, where
        // reading in blocks of that size would go wrong first.
        for (qint64 size : { 0, 1, 16383, 16384, 16385, 100000 })
            QTest::addRow("%lld bytes", size) << size;
        QTest::newRow("64 MiB") << qint64(64) * 1024 * 1024;
    }

    void checksumMatchesMd5sum()
    {
        QFETCH(qint64, size);
        const QString path = m_dir.filePath(QStringLiteral("sum-%1.bin").arg(size));
        QVERIFY(writeFile(path, patternBytes(size)));
        const QString reference = md5sumOf(path);
        // Makes sure the tool gave a digest before its output is used as the reference.
        QCOMPARE(reference.size(), 32);
        QCOMPARE(Utility::fileChecksum(path), reference);

        // The first part and the whole file from the same pass.
        const qint64 part = size / 2;
        QString whole;
        const QString partSum = Utility::fileChecksum(path, part, &whole);
        QCOMPARE(whole, reference);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(partSum, md5Hex(file.read(part)));
        // Removed at once, so that the 64 MiB file does not stay on disk until the shared folder
        // is deleted.
        QFile::remove(path);
    }

    void partChecksums_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<bool>("wantWhole");
        QTest::addColumn<qint64>("expectedPart"); // bytes covered by the result; -2: empty text
        // A part of 0 gives the MD5 of no bytes, which is a real digest and not an empty text.
        QTest::newRow("part 0 with whole") << qint64(50000) << qint64(0) << true << qint64(0);
        QTest::newRow("part 0 alone") << qint64(50000) << qint64(0) << false << qint64(0);
        QTest::newRow("part of one block") << qint64(50000) << qint64(16384) << false << qint64(16384);
        QTest::newRow("part of one block, whole") << qint64(50000) << qint64(16384) << true << qint64(16384);
        QTest::newRow("part inside the second block") << qint64(50000) << qint64(20000) << true << qint64(20000);
        QTest::newRow("part equals file") << qint64(50000) << qint64(50000) << true << qint64(50000);
        // A part longer than the file is cut to the file: 90000 asked, 50000 covered.
        QTest::newRow("part beyond file") << qint64(50000) << qint64(90000) << false << qint64(50000);
        QTest::newRow("below -1 is no part size") << qint64(50000) << qint64(-5) << true << qint64(-2);
        QTest::newRow("empty file, part 0") << qint64(0) << qint64(0) << true << qint64(0);
    }

    void partChecksums()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, partSize);
        QFETCH(bool, wantWhole);
        QFETCH(qint64, expectedPart);
        const QByteArray data = patternBytes(fileSize);
        const QString path = m_dir.filePath(QStringLiteral("part.bin"));
        QVERIFY(writeFile(path, data));
        // The text is no digest, so a call that never fills in the whole sum fails the comparison
        // below.
        QString whole = QStringLiteral("untouched");
        const QString result = Utility::fileChecksum(path, partSize, wantWhole ? &whole : nullptr);
        if (expectedPart == -2)
            QCOMPARE(result, QString());
        else
            QCOMPARE(result, md5Hex(data.left(int(expectedPart))));
        // For a refused part size only the returned text is checked, not what becomes of the whole
        // sum.
        if (wantWhole && expectedPart != -2)
            QCOMPARE(whole, md5Hex(data));
    }

    void checksumOfFoldersAndMissingPaths()
    {
        QString whole = QStringLiteral("untouched");
        QCOMPARE(Utility::fileChecksum(m_dir.filePath(QStringLiteral("nothing-here")), -1, &whole),
                 QString());
        // For a folder the result is a date and time down to the millisecond, not a digest, and
        // the part size of 10 has no influence on its form.
        const QString folderText = Utility::fileChecksum(m_dir.path(), 10, &whole);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
                     .match(folderText).hasMatch(), qPrintable(folderText));
        // Covers both calls above: neither the missing path nor the folder may write to the whole
        // sum.
        QCOMPARE(whole, QStringLiteral("untouched"));
        QCOMPARE(Utility::setFileCreatedTime(m_dir.path(), QDateTime::currentDateTime(),
                                             QDateTime::currentDateTime()), 0);
    }

    // One tree goes through the whole life of the markers: written, found by ID, then removed. The
    // steps build on each other, so the order matters.
    void markers()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        for (const char* name : { "a", "b", ".hidden", "c" })
            QVERIFY(QDir(root).mkdir(QString::fromLatin1(name)));
        // The link leads to the same marker as "a"; the lookups below must still answer "a" and
        // not "link".
        QVERIFY(QFile::link(root + "/a", root + "/link"));

        QVERIFY(Utility::createLocalFolderIdFile(root + "/a", QStringLiteral("OLD"), QStringLiteral("Sync")));
        // The second call replaces the first ID: the file must then hold this one line and no
        // trace of OLD.
        QVERIFY(Utility::createLocalFolderIdFile(root + "/a", QStringLiteral("ID-A"), QStringLiteral("Sync")));
        QFile marker(root + "/a/.qvfid_Sync");
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), QByteArray("ID-A\n"));
        marker.close();

        QVERIFY(Utility::createLocalFolderIdFile(root + "/.hidden", QStringLiteral("ID-H"), QStringLiteral("Sync")));
        QVERIFY(Utility::createLocalFolderIdFile(root + "/b", QStringLiteral("ID-B"), QStringLiteral("Other")));
        // Written by hand with a Windows line end, which must not count as part of the ID.
        QVERIFY(writeFile(root + "/c/.qvfid_Sync", "ID-C\r\n"));
        // Here the ID stands on the second line, after an empty one. The lookup of ID-B under Sync
        // must not find it.
        QVERIFY(writeFile(root + "/b/.qvfid_Sync", "\nID-B\n"));

        QCOMPARE(Utility::readLocalFolderIdFile(root, QStringLiteral("ID-A"), QStringLiteral("Sync")), QStringLiteral("a"));
        QCOMPARE(Utility::readLocalFolderIdFile(root + "/", QStringLiteral("ID-A"), QStringLiteral("Sync")), QStringLiteral("a"));
        QCOMPARE(Utility::readLocalFolderIdFile(root, QStringLiteral("ID-C"), QStringLiteral("Sync")), QStringLiteral("c"));
        // The marker exists, but the search passes over hidden folders.
        QCOMPARE(Utility::readLocalFolderIdFile(root, QStringLiteral("ID-H"), QStringLiteral("Sync")), QString());
        QCOMPARE(Utility::readLocalFolderIdFile(root, QStringLiteral("ID-B"), QStringLiteral("Sync")), QString());
        // An empty ID must match nothing, even though the first line of the marker in "b" is
        // empty.
        QCOMPARE(Utility::readLocalFolderIdFile(root, QString(), QStringLiteral("Sync")), QString());
        QCOMPARE(Utility::readLocalFolderIdFile(root, QStringLiteral("ID-B"), QStringLiteral("Other")), QStringLiteral("b"));
        QCOMPARE(Utility::readLocalFolderIdFile(root + "/none", QStringLiteral("ID-A"), QStringLiteral("Sync")), QString());
        // The second of the two characters lies outside Latin-1, so the ID survives only if
        // writing and reading use an encoding that can hold it.
        const QString wideId = QStringLiteral("id-\u00e9\u4e2d");
        QVERIFY(Utility::createLocalFolderIdFile(root + "/b", wideId, QStringLiteral("Wide")));
        QCOMPARE(Utility::readLocalFolderIdFile(root, wideId, QStringLiteral("Wide")), QStringLiteral("b"));

        // A sync folder name cannot steer the marker into another folder.
        QVERIFY(!Utility::createLocalFolderIdFile(root + "/a", QStringLiteral("X"), QStringLiteral("../../x")));

        QVERIFY(QDir(root + "/a").mkdir(QStringLiteral("deep")));
        QVERIFY(Utility::createLocalFolderIdFile(root + "/a/deep", QStringLiteral("ID-D"), QStringLiteral("Sync")));
        QVERIFY(Utility::createLocalFolderIdFile(root, QStringLiteral("ROOT"), QStringLiteral("Sync")));
        // Without the last argument's recursion only the folder's own marker goes; with it,
        // further down, the markers in "a", "a/deep" and "c" go too.
        Utility::removeLocalFolderIdFiles(root, QStringLiteral("Sync"), false);
        QVERIFY(!QFile::exists(root + "/.qvfid_Sync"));
        QVERIFY(QFile::exists(root + "/a/.qvfid_Sync"));
        Utility::removeLocalFolderIdFiles(root, QStringLiteral("Sync"), true);
        QVERIFY(!QFile::exists(root + "/a/.qvfid_Sync"));
        QVERIFY(!QFile::exists(root + "/a/deep/.qvfid_Sync"));
        QVERIFY(!QFile::exists(root + "/c/.qvfid_Sync"));
        // Recursive removal leaves hidden folders alone, as the search does, and touches only the
        // markers of the sync folder named.
        QVERIFY(QFile::exists(root + "/.hidden/.qvfid_Sync"));
        QVERIFY(QFile::exists(root + "/b/.qvfid_Other"));
        Utility::removeLocalFolderIdFiles(root + "/none", QStringLiteral("Sync"), true);
    }

    void markerBehindSymlinkIsIgnored()
    {
        QTemporaryDir outside;
        QTemporaryDir dir;
        QVERIFY(Utility::createLocalFolderIdFile(outside.path(), QStringLiteral("ID-L"), QStringLiteral("S")));
        QVERIFY(QFile::link(outside.path(), dir.path() + "/link"));
        QCOMPARE(Utility::readLocalFolderIdFile(dir.path(), QStringLiteral("ID-L"), QStringLiteral("S")), QString());
        Utility::removeLocalFolderIdFiles(dir.path(), QStringLiteral("S"), true);
        // The link leads to a folder outside the tree, so following it during removal would delete
        // a marker that belongs elsewhere.
        QVERIFY(QFile::exists(outside.path() + "/.qvfid_S"));
    }

    void changeFileName_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expectedPath"); // below the temp dir, after the call
        QTest::newRow("file in root") << "f.txt" << "g.txt" << true << "g.txt";
        QTest::newRow("file in subfolder") << "sub/f.txt" << "g.txt" << true << "sub/g.txt";
        // After this rename "work" is gone and "renamed" stands beside it, hence the step up in
        // the expected path.
        QTest::newRow("empty old name renames the directory") << "" << "renamed" << true << "../renamed";
        QTest::newRow("missing parent") << "nope/f.txt" << "g.txt" << false << "f.txt";
        // The folder "sub" exists, so a plain rename would move the file there; the call must
        // refuse instead. The refused rows expect f.txt still in its place.
        QTest::newRow("new name with a slash") << "f.txt" << "sub/g.txt" << false << "f.txt";
        QTest::newRow("new name dot-dot") << "f.txt" << ".." << false << "f.txt";
        // The path resolves to the existing f.txt, yet a ".." inside it is enough for a refusal.
        QTest::newRow("old path climbing out") << "sub/../f.txt" << "g.txt" << false << "f.txt";
    }

    void changeFileName()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QString, expectedPath);
        QTemporaryDir base;
        // The working folder lies one level below the temporary one, so that it can be renamed
        // itself and is still deleted with its parent.
        const QString dir = base.path() + "/work";
        QVERIFY(QDir().mkpath(dir + "/sub"));
        QVERIFY(writeFile(dir + "/f.txt", "x"));
        QVERIFY(writeFile(dir + "/sub/f.txt", "y"));
        // QTEST compares with the "ok" column of the current row, which is why that column is not
        // fetched above.
        QTEST(Utility::changeFileName(dir, oldName, newName), "ok");
        // The path is shortened as text first. After "work" has been renamed the system could no
        // longer resolve "work/../renamed".
        QVERIFY2(QFileInfo::exists(QDir::cleanPath(dir + "/" + expectedPath)), qPrintable(expectedPath));
    }

    void fileCategory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("category");
        QTest::newRow("upper-case extension") << "Photo.JPG" << int(Utility::Pictures);
        QTest::newRow("last dot counts") << "archive.tar.gz" << int(Utility::Other);
        // A name without a dot is looked up as an extension itself, so "mp3" is music, while
        // README matches nothing.
        QTest::newRow("bare extension") << "mp3" << int(Utility::Music);
        QTest::newRow("no dot") << "README" << int(Utility::Other);
        QTest::newRow("leading dot") << ".bashrc" << int(Utility::Other);
        QTest::newRow("trailing dot") << "name." << int(Utility::Other);
        // Only the part after the last slash counts; "mp3/readme" must not be taken for an
        // extension.
        QTest::newRow("dot in folder only") << "a.mp3/readme" << int(Utility::Other);
        QTest::newRow("ogg is video") << "x.ogg" << int(Utility::Video);
        QTest::newRow("raw is music") << "x.raw" << int(Utility::Music);
        QTest::newRow("max is a picture") << "scene.max" << int(Utility::Pictures);
        QTest::newRow("document") << "report.DOCX" << int(Utility::Documents);
        QTest::newRow("hyphenated extension") << "s.iff-8svx" << int(Utility::Music);
    }

    void fileCategory()
    {
        QFETCH(QString, name);
        QFETCH(int, category);
        QCOMPARE(int(Utility::fileCategory(name)), category);
        // Asked twice on purpose: the answer must not change once the first call has been made.
        QCOMPARE(int(Utility::fileCategory(name)), category);
    }

    void safePathComponent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "a.txt" << true;
        QTest::newRow("dots inside") << "..a.." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        // The length of 3 is needed: without it the conversion would stop at the nul and leave
        // "a", which is an accepted name.
        QTest::newRow("nul") << QString::fromLatin1("a\0b", 3) << false;
        // The disk's limit is in bytes: short names are not measured, so the
        // rows reach both sides of the limit above that length.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('a')) << true;
        QTest::newRow("256 bytes") << QString(256, QLatin1Char('a')) << false;
        // A euro sign takes three bytes in UTF-8, so 85 of them make 255 and 86 make 258. A limit
        // counted in characters would let both rows pass.
        QTest::newRow("85 euro signs, 255 bytes") << QString(85, QChar(0x20AC)) << true;
        QTest::newRow("86 euro signs, 258 bytes") << QString(86, QChar(0x20AC)) << false;
    }

    void safePathComponent()
    {
        QFETCH(QString, name);
        QTEST(Utility::isSafePathComponent(name), "safe");
    }
};

// Files and processes need only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"
