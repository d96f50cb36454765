// The changes a followed share that ended never got, as the window names
// them: the user's files only, never a name the local pass never sends (a
// download's staging file, a name that ends as an encrypted document's
// does in the cloud, a hidden file).

#include "engine/controllers/unsentchanges.h"
#include "records/syncfolder/syncfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUnsentChanges : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheUsersFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("named");
        QTest::newRow("a file of the user") << QStringLiteral("notes.txt") << true;
        QTest::newRow("a download's staging file") << QStringLiteral("big.bin.parts_downloading_qvs") << false;
        QTest::newRow("an encrypted document's cloud ending") << QStringLiteral("secret.doc.cse") << false;
        QTest::newRow("an encrypted copy's ending") << QStringLiteral("secret.doc.csc") << false;
        QTest::newRow("a hidden file") << QStringLiteral(".notes.txt.swp") << false;
    }

    // A folder never synced: every file it holds never went up, but for
    // the client's own.
    void onlyTheUsersFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, named);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString local = root.filePath(QStringLiteral("Plans"));
        QVERIFY(QDir().mkpath(local + QStringLiteral("/inside")));
        for (const QString& path : { QStringLiteral("agenda.txt"), QStringLiteral("inside/") + name }) {
            QFile file(local + QLatin1Char('/') + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes");
        }
        SyncFolder folder(local, QStringLiteral("Favorites://Plans"), QStringLiteral("fav-1"),
                          SyncFolder::UpdateFavorite);
        QStringList want{ QStringLiteral("agenda.txt") };
        if (named)
            want << QStringLiteral("inside/") + name;
        QCOMPARE(unsentChanges(&folder), want);
    }
};

QTEST_MAIN(TestUnsentChanges)
#include "tst_unsentchanges.moc"
