// Declined shares: one record per user and share, counted for 30 days from
// the moment the share was declined.

#include "../../support/settingsdb.h"
#include "tests.h"

#include "records/localdb/facades/rejectedfavoritedbfacade.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace SettingsDb;

namespace {

Utility::Favorite share(const QString& id, const QString& name, const QString& folderId = "900")
{
    Utility::Favorite favorite;
    favorite.id = id;
    favorite.name = name;
    favorite.folderId = folderId;
    // The share's own creation, long ago: it must not count.
    favorite.created = QDateTime(QDate(2010, 1, 1), QTime(0, 0));
    favorite.access = "update";
    return favorite;
}

QStringList loadedIds()
{
    QStringList ids;
    for (const Utility::Favorite& favorite : RejectedFavoriteDBFacade::getRejectedFavorites())
        ids << favorite.id;
    ids.sort();
    return ids;
}

} // namespace

class TestDeclinedShares : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void declinedNowCountsFromNow();
    void recordedAgainReplaces();
    void twoUsersTwoRecords();
    void thirtyDayBoundary_data();
    void thirtyDayBoundary();
    void emptyTable();
    void importFromLegacyFile();
};

void TestDeclinedShares::init()
{
    QVERIFY(freshDatabase());
}

void TestDeclinedShares::declinedNowCountsFromNow()
{
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("501", "Holiday \"2023\" & O'Neil")));
    // Stored as the decline time in UTC, the zone the database compares in.
    QDateTime stored = QDateTime::fromString(scalar("SELECT created FROM favorite_rejected_table").toString(),
                                             "yyyy-MM-dd hh:mm:ss");
    stored.setTimeSpec(Qt::UTC);
    QVERIFY2(qAbs(stored.secsTo(QDateTime::currentDateTimeUtc())) < 120, qPrintable(stored.toString(Qt::ISODate)));

    const QList<Utility::Favorite> loaded = RejectedFavoriteDBFacade::getRejectedFavorites();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().id, QString("501"));
    QCOMPARE(loaded.first().name, QString("Holiday \"2023\" & O'Neil"));
    QCOMPARE(loaded.first().folderId, QString("900"));
    // Only what the table holds comes back.
    QCOMPARE(loaded.first().access, QString());
    QCOMPARE(rows("SELECT owner FROM favorite_rejected_table"), QStringList{"42"});
    // Not purged: it was declined just now, whatever the share's age.
    QVERIFY(!RejectedFavoriteDBFacade::clearExpiredRejectedFavorites());
}

void TestDeclinedShares::recordedAgainReplaces()
{
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("501", "first", "1")));
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("501", "a&amp;b 'second'", "2")));
    QCOMPARE(rows("SELECT favorite_id, name, folderId FROM favorite_rejected_table"),
             QStringList{"501|a&amp;b 'second'|2"});
}

void TestDeclinedShares::twoUsersTwoRecords()
{
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("501", "x")));
    signIn("7");
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("501", "x")));
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("502", "y")));
    QCOMPARE(rowCount("favorite_rejected_table"), 3);
    QCOMPARE(loadedIds(), (QStringList{"501", "501", "502"}));
}

void TestDeclinedShares::thirtyDayBoundary_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("counts");
    const qint64 day = 24 * 3600;
    QTest::newRow("declined 1 day ago") << day << true;
    QTest::newRow("29 days 23 hours") << 30 * day - 3600 << true;
    QTest::newRow("30 days 1 hour") << 30 * day + 3600 << false;
    QTest::newRow("45 days") << 45 * day << false;
}

void TestDeclinedShares::thirtyDayBoundary()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, counts);
    const QDateTime declined = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(share("600", "boundary"), declined));
    // The record is kept and loaded for exactly as long as it counts: no
    // record is both purged and loaded, or neither.
    QCOMPARE(loadedIds(), counts ? QStringList{"600"} : QStringList());
    QCOMPARE(RejectedFavoriteDBFacade::clearExpiredRejectedFavorites(), !counts);
    QCOMPARE(rowCount("favorite_rejected_table"), counts ? 1 : 0);
}

void TestDeclinedShares::emptyTable()
{
    QVERIFY(RejectedFavoriteDBFacade::getRejectedFavorites().isEmpty());
    QVERIFY(!RejectedFavoriteDBFacade::clearExpiredRejectedFavorites());
}

void TestDeclinedShares::importFromLegacyFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("annafvxs.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString recent = QDateTime::currentDateTime().addDays(-2).toString("yyyy-MM-dd hh:mm:ss");
    file.write(("<favorites><favorite id=\"11\" folderId=\"110\" name=\"Tom &amp; Jerry\" created=\"" + recent
                + "\"/><group><favorite id=\"12\" name=\"nested\" created=\"2001-02-03 04:05:06\"/></group>"
                  "<favorite id=\"13\" name=\"no time\"/></favorites>")
                   .toUtf8());
    file.close();

    QVERIFY(RejectedFavoriteDBFacade::importRejectedFavoritesFromXml(path));
    // The file's own times are kept; old and missing ones are expired.
    QCOMPARE(rows("SELECT favorite_id, name, folderId, created FROM favorite_rejected_table ORDER BY favorite_id"),
             (QStringList{"11|Tom & Jerry|110|" + recent, "12|nested||2001-02-03 04:05:06", "13|no time||"}));
    QCOMPARE(loadedIds(), QStringList{"11"});

    // A missing file imports nothing and reports no failure.
    QVERIFY(RejectedFavoriteDBFacade::importRejectedFavoritesFromXml(folder.filePath("none.xml")));
    QCOMPARE(rowCount("favorite_rejected_table"), 3);
}

int runDeclinedShareTests(int argc, char* argv[])
{
    TestDeclinedShares test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_declinedshares.moc"
