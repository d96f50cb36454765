// Names of encrypted documents: a title ending in ".cse" is encrypted and
// loses that one ending; when the result is the name of another document in
// the same folder, the two are never merged into one.

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"

#include <QtTest>

class TestEncryptedNames : public QObject
{
    Q_OBJECT

    static CloudFileInfo* entry(const QString& title, const QString& id, const QString& md5)
    {
        auto* info = new CloudFileInfo;
        info->setNameFromTitle(title);
        info->setId(id);
        info->setMd5(md5);
        return info;
    }

private slots:
    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("encrypted") << "report.pdf.cse" << "report.pdf" << true;
        QTest::newRow("only the last ending goes") << "data.cse.cse" << "data.cse" << true;
        QTest::newRow("not at the end") << "data.cse2" << "data.cse2" << false;
        QTest::newRow("plain") << "report.pdf" << "report.pdf" << false;
    }

    void titles()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(bool, encrypted);
        CloudFileInfo info;
        info.setNameFromTitle(title);
        QCOMPARE(info.name(), name);
        QCOMPARE(info.isEncrypted(), encrypted);
    }

    // "report" and "report.cse" in one folder: the plain document keeps the
    // name, whichever comes first; the encrypted one never takes its place.
    void collisionKeepsThePlainDocument_data()
    {
        QTest::addColumn<bool>("encryptedFirst");
        QTest::newRow("plain listed first") << false;
        QTest::newRow("encrypted listed first") << true;
    }

    void collisionKeepsThePlainDocument()
    {
        QFETCH(bool, encryptedFirst);
        CloudFolder folder(QStringLiteral("vmos"), QStringLiteral("Documents"), QStringLiteral("10"), false);
        CloudFileInfo* plain = entry(QStringLiteral("report"), QStringLiteral("1"), QStringLiteral("aaa"));
        CloudFileInfo* encrypted = entry(QStringLiteral("report.cse"), QStringLiteral("2"), QStringLiteral("bbb"));
        if (encryptedFirst) {
            folder.addFileInfo(encrypted);
            folder.addFileInfo(plain);
        } else {
            folder.addFileInfo(plain);
            folder.addFileInfo(encrypted);
        }
        CloudFileInfo* listed = folder.fileInfoByName(QStringLiteral("report"));
        QVERIFY(listed);
        QCOMPARE(listed->id(), QStringLiteral("1"));
        QCOMPARE(listed->md5(), QStringLiteral("aaa"));
        QVERIFY(!listed->isEncrypted());
        QVERIFY(!folder.fileInfoById(QStringLiteral("2")));
        // The folder does not own its entries.
        folder.removeFileInfoByName(QStringLiteral("report"));
        delete listed;
    }
};

QTEST_GUILESS_MAIN(TestEncryptedNames)
#include "tst_encryptednames.moc"
