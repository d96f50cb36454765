// The user row in a real cache.db: store, update, reload and delete, the
// schedule and speed-limit load rules, and names read back exactly.

#include "../../support/settingsdb.h"
#include "tests.h"

#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/userdbfacade.h"
#include "records/user/user.h"

#include <QSqlField>
#include <QtTest>

using namespace SettingsDb;

namespace {

// Reads one column of one user's row. Both arguments are pasted into the SQL text, so they must be
// a valid expression and a number. 42 is the id under which rows are stored after freshDatabase().
QVariant userColumn(const QString& column, const QString& userId = "42")
{
    return scalar("SELECT " + column + " FROM user_table WHERE user_id = " + userId);
}

} // namespace

// Two layers are tested. The UserDBFacade calls take the user id and report whether their own
// insert, update or delete worked; the UserManager calls use the signed-in user's id and fall back
// from insert to update or the other way round.
class TestUserRow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstSignInStoresAndReloads();
    void updateInsertsWhenTheRowIsGone();
    void insertFirstOnExistingRowUpdates();
    void scheduleColumns_data();
    void scheduleColumns();
    void customSpeedLoadRules_data();
    void customSpeedLoadRules();
    void missingScheduleValues();
    void textsReadBackExactly_data();
    void textsReadBackExactly();
    void unsetCreationTime();
    void refusedSpeedLimitTypeStoresNothing();
    void deleteRow();
    void rowsAreKeyedBySignedInUser();
};

void TestUserRow::init()
{
    QVERIFY(freshDatabase());
}

void TestUserRow::firstSignInStoresAndReloads()
{
    User user;
    // An empty table and a null record both make the load return false, so a first sign-in can be
    // told from a stored user.
    QVERIFY(!UserManager::loadUserFromDatabase(&user));
    QVERIFY(!UserManager::loadUserFromDatabase(nullptr));

    user.setUserName("anna");
    user.setDeviceName("laptop");
    user.setSchedule(1, 7, 3);
    // The scheduler switch is on in a new record. Storing false makes sure that the loaded value
    // comes from the row and not from the default.
    user.setUseScheduler(false);
    user.setCreated(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)));
    user.setSpeedLimitType("CUSTOM");
    user.setCustomSpeed(512);
    QVERIFY(UserManager::insertUserToDatabase(&user));
    QCOMPARE(rowCount("user_table"), 1);
    QCOMPARE(userColumn("username").toString(), QString("anna"));

    User loaded;
    loaded.setUserName("kept");
    QTest::ignoreMessage(QtDebugMsg, "rowToUser: Done setting user stuff");
    QVERIFY(UserManager::loadUserFromDatabase(&loaded));
    QCOMPARE(loaded.deviceName(), QString("laptop"));
    QCOMPARE(loaded.scheduleType(), 1);
    QCOMPARE(loaded.scheduleHour(), 7);
    QCOMPARE(loaded.scheduleDayIndex(), 3);
    QVERIFY(!loaded.useScheduler());
    QCOMPARE(loaded.created(), QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(loaded.speedLimitType(), QString("CUSTOM"));
    QCOMPARE(loaded.customSpeed(), 512);
    // The name comes from the sign-in, not from the row.
    QCOMPARE(loaded.userName(), QString("kept"));

    // A settings change is written over the row by the update-first store.
    loaded.setSpeedLimitType("DEFAULT");
    loaded.setDeviceName("desk");
    QVERIFY(UserManager::updateUserInDatabase(&loaded));
    QCOMPARE(rowCount("user_table"), 1);
    User again;
    QVERIFY(UserManager::loadUserFromDatabase(&again));
    QCOMPARE(again.speedLimitType(), QString("DEFAULT"));
    QCOMPARE(again.deviceName(), QString("desk"));
}

void TestUserRow::updateInsertsWhenTheRowIsGone()
{
    User user;
    user.setDeviceName("pc");
    // The facade's update finds no row to change and returns false. The manager's update then
    // succeeds on the same record because it inserts the row instead.
    QVERIFY(!UserDBFacade::updateUserInUserTable(&user, "42"));
    QVERIFY(UserManager::updateUserInDatabase(&user));
    QCOMPARE(rowCount("user_table"), 1);
    QCOMPARE(userColumn("devicename").toString(), QString("pc"));
}

void TestUserRow::insertFirstOnExistingRowUpdates()
{
    User user;
    user.setDeviceName("one");
    QVERIFY(UserManager::insertUserToDatabase(&user));
    user.setDeviceName("two");
    // The row for 42 already exists, so the plain insert is refused. The manager's insert turns to
    // an update, which leaves one row holding the new device name.
    QVERIFY(!UserDBFacade::insertUserInUserTable(&user, "42"));
    QVERIFY(UserManager::insertUserToDatabase(&user));
    QCOMPARE(rowCount("user_table"), 1);
    QCOMPARE(userColumn("devicename").toString(), QString("two"));
    QVERIFY(!UserManager::insertUserToDatabase(nullptr));
    QVERIFY(!UserDBFacade::insertUserInUserTable(nullptr, "42"));
}

void TestUserRow::scheduleColumns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("loadedDay");

    // Daily schedules store weekday 0 whatever the record holds.
    QTest::newRow("daily, weekday -1") << 0 << 0 << -1 << "0|0|0" << 0;
    // The record holds weekday 4, but with type 0 the row gets 0|12|0 and the load gives 0. The
    // weekday of a daily schedule is therefore lost in a round trip.
    QTest::newRow("daily, weekday 4") << 0 << 12 << 4 << "0|12|0" << 0;
    QTest::newRow("weekly Thursday 7") << 1 << 7 << 3 << "1|7|3" << 3;
    QTest::newRow("weekly Sunday 23") << 1 << 23 << 6 << "1|23|6" << 6;
}

void TestUserRow::scheduleColumns()
{
    QFETCH(int, type);
    QFETCH(int, hour);
    QFETCH(int, day);
    QFETCH(QString, stored);
    QFETCH(int, loadedDay);

    User user;
    user.setSchedule(type, hour, day);
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // The rows helper joins the columns of a row with "|", so type 1, hour 7 and day 3 are
    // expected as "1|7|3".
    QCOMPARE(rows("SELECT schedule_daily, schedule_time_index, schedule_day_index FROM user_table"),
             QStringList{stored});
    // The hour has no leading zero.
    QCOMPARE(userColumn("CAST(schedule_time_index AS TEXT)").toString(), QString::number(hour));

    User loaded;
    QVERIFY(UserManager::loadUserFromDatabase(&loaded));
    QCOMPARE(loaded.scheduleType(), type);
    QCOMPARE(loaded.scheduleHour(), hour);
    QCOMPARE(loaded.scheduleDayIndex(), loadedDay);
    QCOMPARE(loaded.scheduleTime(), QTime(hour, 0));
}

void TestUserRow::customSpeedLoadRules_data()
{
    // Speeds from 1 to 99999 are taken as stored. The rows on both sides of each limit pin this: 0
    // and 100000 become 250 while 1 and 99999 stay, and a NULL, a text or a negative number
    // becomes 250 too.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("0") << "0" << 250;
    QTest::newRow("100000") << "100000" << 250;
    QTest::newRow("NULL") << "NULL" << 250;
    QTest::newRow("text") << "'fast'" << 250;
    QTest::newRow("-5") << "-5" << 250;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("99999") << "99999" << 99999;
}

void TestUserRow::customSpeedLoadRules()
{
    QFETCH(QString, stored);
    QFETCH(int, loaded);
    User user;
    user.setCustomSpeed(77);
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // The value is written with SQL because the record's int could not carry a NULL or a text. It
    // is pasted in as an expression, which is why the text row brings its own quotes.
    QVERIFY(exec("UPDATE user_table SET custom_speed = " + stored));

    User reader;
    // 5 is neither the default nor a value in the table, so a 250 found afterwards was set by the
    // load and not just left in place.
    reader.setCustomSpeed(5);
    QVERIFY(UserManager::loadUserFromDatabase(&reader));
    QCOMPARE(reader.customSpeed(), loaded);
}

void TestUserRow::missingScheduleValues()
{
    User user;
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // A NULL in an existing column reads as 0, the daily type. That differs from a missing column,
    // which gives -1 in the second half of this test.
    QVERIFY(exec("UPDATE user_table SET schedule_daily = NULL"));
    User loaded;
    QVERIFY(UserManager::loadUserFromDatabase(&loaded));
    QCOMPARE(loaded.scheduleType(), 0);

    // A record without the schedule columns sets -1 for each.
    QSqlRecord record;
    // The field must be appended before setValue(), which finds it by name and has no effect for a
    // name the record lacks.
    record.append(QSqlField("devicename", QVariant::String));
    record.setValue("devicename", "box");
    User partial;
    DatabaseUtility::rowToUser(&partial, record);
    QCOMPARE(partial.deviceName(), QString("box"));
    QCOMPARE(partial.scheduleType(), -1);
    QCOMPARE(partial.scheduleHour(), -1);
    QCOMPARE(partial.scheduleDayIndex(), -1);
    QCOMPARE(partial.customSpeed(), 250);
}

void TestUserRow::textsReadBackExactly_data()
{
    // Each text would change if a layer treated it as more than data: "%1" if it were filled in
    // with arg(), "&amp;" if entities were decoded, and the quotes or the SQL text if it were
    // pasted into a statement.
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "O'Brien's laptop";
    QTest::newRow("double quote") << "the \"big\" one";
    QTest::newRow("escaped ampersand text") << "a&amp;b &lt;c&gt;";
    QTest::newRow("percent and placeholder") << "100%1 %2";
    QTest::newRow("sql") << "x'); DROP TABLE user_table; --";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë's Rechner ✓");
}

void TestUserRow::textsReadBackExactly()
{
    QFETCH(QString, text);
    User user;
    user.setUserName(text);
    user.setDeviceName(text);
    QVERIFY(UserManager::insertUserToDatabase(&user));
    QCOMPARE(userColumn("username").toString(), text);
    User loaded;
    QVERIFY(UserManager::loadUserFromDatabase(&loaded));
    QCOMPARE(loaded.deviceName(), text);
    // Storing the loaded text again shows that a second round trip adds no further escaping. Only
    // devicename is checked afterwards, since loading does not fill in the user name of this
    // record.
    QVERIFY(UserManager::updateUserInDatabase(&loaded));
    QCOMPARE(userColumn("devicename").toString(), text);
    QCOMPARE(rowCount("user_table"), 1);
}

void TestUserRow::unsetCreationTime()
{
    User user;
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // A creation time that was not set is stored as an empty text. The next line is needed because
    // a NULL would also turn into an empty string here.
    QCOMPARE(userColumn("created").toString(), QString(""));
    QVERIFY(!userColumn("created").isNull());
    User loaded;
    // The record starts with a valid time, so the load has to overwrite it with an invalid one
    // instead of skipping the empty column.
    loaded.setCreated(QDateTime::currentDateTime());
    QVERIFY(UserManager::loadUserFromDatabase(&loaded));
    QVERIFY(!loaded.created().isValid());
}

void TestUserRow::refusedSpeedLimitTypeStoresNothing()
{
    User user;
    user.setSpeedLimitType("FAST");
    QVERIFY(!UserManager::insertUserToDatabase(&user));
    QCOMPARE(rowCount("user_table"), 0);

    user.setSpeedLimitType("MAX");
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // An empty type is refused like an unknown one, this time on an existing row. The update
    // changes nothing at all: the device name set next to it does not reach the row either.
    user.setSpeedLimitType("");
    user.setDeviceName("changed");
    QVERIFY(!UserManager::updateUserInDatabase(&user));
    QCOMPARE(userColumn("speed_limit_type").toString(), QString("MAX"));
    QCOMPARE(userColumn("devicename").toString(), QString(""));
}

void TestUserRow::deleteRow()
{
    User user;
    QVERIFY(UserManager::insertUserToDatabase(&user));
    // An empty id must fail without touching the table; the count below shows that the row of 42
    // is still there.
    QVERIFY(!UserDBFacade::deleteUserInUserTable(""));
    QCOMPARE(rowCount("user_table"), 1);
    UserManager::deleteUserFromDatabase();
    QCOMPARE(rowCount("user_table"), 0);
    // Deleting again returns false, because the result tells whether a row was removed and not
    // just whether the statement ran.
    QVERIFY(!UserDBFacade::deleteUserInUserTable("42"));
    QVERIFY(!UserManager::loadUserFromDatabase(&user));
}

void TestUserRow::rowsAreKeyedBySignedInUser()
{
    User anna;
    anna.setDeviceName("anna's");
    QVERIFY(UserManager::insertUserToDatabase(&anna));
    // Changes the key used by the following manager calls. The row of 42 stays in the table but
    // can no longer be loaded, so bob starts without one.
    signIn("7");
    User bob;
    QVERIFY(!UserManager::loadUserFromDatabase(&bob));
    bob.setDeviceName("bob's");
    QVERIFY(UserManager::insertUserToDatabase(&bob));
    // 7 comes before 42, so the ids are sorted as numbers; as texts "42" would come first.
    QCOMPARE(rows("SELECT user_id, devicename FROM user_table ORDER BY user_id"),
             (QStringList{"7|bob's", "42|anna's"}));

    // Nobody signed in: the placeholder key stores nothing.
    CloudProfile::instance()->clear();
    User nobody;
    QVERIFY(!UserManager::insertUserToDatabase(&nobody));
    QCOMPARE(rowCount("user_table"), 2);
}

int runUserRowTests(int argc, char* argv[])
{
    TestUserRow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userrow.moc"
