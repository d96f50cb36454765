// The changes a followed share that ended never got, as the window names
// them: the user's files only, never a name the local pass never sends (a
// download's staging file, a name that ends as an encrypted document's
// does in the cloud, a hidden file).

#include "engine/controllers/unsentchanges.h"
#include "records/syncfolder/syncfolder.h"
#include "../../support/filerights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUnsentChanges : public QObject
{
    Q_OBJECT

    // A few bytes in each file, its folders made.
    static bool writeFiles(const QString& local, const QStringList& paths)
    {
        for (const QString& path : paths) {
            QFile file(local + QLatin1Char('/') + path);
            if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly)
                || file.write("bytes") != 5)
                return false;
        }
        return true;
    }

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
        QVERIFY(writeFiles(local, { QStringLiteral("agenda.txt"), QStringLiteral("inside/") + name }));
        SyncFolder folder(local, QStringLiteral("Favorites://Plans"), QStringLiteral("fav-1"),
                          SyncFolder::UpdateFavorite);
        QStringList want{ QStringLiteral("agenda.txt") };
        if (named)
            want << QStringLiteral("inside/") + name;
        QCOMPARE(unsentChanges(&folder), want);
    }

    // A directory that cannot be read may hold changes that never went up:
    // it is named as unread, never left out as if it held none.
    void unreadableDirectoryIsNamed_data()
    {
        QTest::addColumn<QString>("locked");  // "" is the folder itself
        QTest::addColumn<QStringList>("want");
        QTest::newRow("a folder inside") << QStringLiteral("inside")
                                         << QStringList{ QStringLiteral("agenda.txt"),
                                                         QStringLiteral("inside/ (could not be read)") };
        QTest::newRow("the sync folder itself") << QString()
                                                << QStringList{ QStringLiteral("./ (could not be read)") };
    }

    void unreadableDirectoryIsNamed()
    {
        QFETCH(QString, locked);
        QFETCH(QStringList, want);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString local = root.filePath(QStringLiteral("Plans"));
        QVERIFY(writeFiles(local, { QStringLiteral("agenda.txt"), QStringLiteral("inside/draft.txt") }));
        SyncFolder folder(local, QStringLiteral("Favorites://Plans"), QStringLiteral("fav-1"),
                          SyncFolder::CreateFavorite);
        const QString lockedPath = locked.isEmpty() ? local : local + QLatin1Char('/') + locked;
        QVERIFY(QFile::setPermissions(lockedPath, QFileDevice::Permissions()));
        QStringList got;
        {
            WithoutFileRightsOverride asUser;
            got = unsentChanges(&folder);
        }
        QVERIFY(QFile::setPermissions(lockedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner));
        QCOMPARE(got, want);
    }
};

QTEST_MAIN(TestUnsentChanges)
#include "tst_unsentchanges.moc"
