/*
 * Tests the local SQLite cache from file to row: creating, reopening and repairing cache.db
 * through sqManager, the constraints of its schema, the statements DBFacade builds, and the
 * connections of worker threads. Each test starts from a new database that holds just user 42.
 * Tests of damage take the bytes of a filled and closed database, spoil them, write them back and
 * let openDB() deal with the result. Checks mostly read through raw SQL or the sqlite3 program, so
 * a fault in the builders cannot hide itself.
 */
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/dbfacade.h"
#include "records/localdb/sqmanager.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "../../support/capturedlines.h"
#include "dbtest.h"
#include "tests.h"

using namespace DbTest;

namespace {

// Asks the sqlite3 command line program, which must be on the path, so the schema is read from the
// file and not through the application's connection. If the program cannot start or needs more
// than ten seconds the result is empty.
QString sqliteSchema(const QString& file)
{
    QProcess sqlite;
    sqlite.start("sqlite3", { file, ".schema" });
    if (!sqlite.waitForFinished(10000))
        return QString();
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}

// A database of a few dozen pages, as a user's would be, closed; its bytes.
QByteArray filledDatabase()
{
    if (!freshDatabase())
        return QByteArray();
    // One transaction around the inserts saves a commit to disk for each of the 3000 rows.
    exec("BEGIN");
    exec("INSERT INTO syncfolder_table (owner, name, local_path, cloud_path, folder_method, folder_mode, "
         "folder_id, created, folder_type, inactivated) VALUES(42, 'Work', '/home/u/Work', "
         "'vmos://Documents/Work', 1, 2, 7, '2024-01-01 00:00:00', 0, 'false')");
    exec("INSERT INTO syncfolder_root_table (syncfolder_id, local_path, identity) "
         "SELECT id, local_path, '2049:77' FROM syncfolder_table");
    // Written last, because soundTablesOfADamagedFileComeOver needs the end of the file to hold
    // document rows. For i = 2 the row is 'file number 3 with a longer name.txt' with document id
    // 3 and size 26; the first arg() fills both places marked %1.
    for (int i = 0; i < 3000; ++i) {
        exec(QString("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, document_id, size) "
                     "VALUES(42, 'file number %1 with a longer name.txt', 7, %1, %2)")
                 .arg(i + 1).arg(i * 13));
    }
    exec("COMMIT");
    // The database stays closed on return, so callers can replace the file before they call
    // openDB() again.
    sqManager::instance()->closeDB();
    QFile file(sqManager::instance()->path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot it is named after. QVERIFY and QCOMPARE return from the function
// on failure, so later steps of a test can count on the earlier ones.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void dataLocation();

    void freshFileGetsExactSchema();
    void reopenCreatesNothing();
    void emptyFileGetsSchema();
    void foreignKeysAreEnforced();
    void folderRowDeletionCascadesToSubtree();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void olderFileGainsTheRootTable();
    void soundTablesOfADamagedFileComeOver();

    void sqlValue_data();
    void sqlValue();
    void valuesRoundTripThroughBuilders_data();
    void valuesRoundTripThroughBuilders();
    void updateAndDeleteReportMatchedRows();
    void rowRemovalTimesItself();
    void lastSequenceIdFollowsAutoincrement();
    void insertOrUpdateKeepsRowsBeneath();

    void twoThreadsWriteAtOnce();
    void workerConnectionsFollowOpenAndClose();
};

// Runs before each test function and before each data row, so no row sees what an earlier one left
// in the database. If it fails, the test function itself is skipped.
void TestDatabase::init()
{
    QVERIFY(freshDatabase());
}

void TestDatabase::dataLocation()
{
    const QString path = sqManager::instance()->path();
    // Guards the whole run: if the path lay elsewhere, the deleteDB() in init() would hit a real
    // user's cache.
    QVERIFY(path.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    QVERIFY(path.endsWith("/QuorvelTest/Database/cache.db"));
}

void TestDatabase::freshFileGetsExactSchema()
{
    QFile expected(TEST_DATA_DIR "/schema.sql");
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // The comparison is by exact text, so a change of spacing or of statement order in the schema
    // must be made in schema.sql too.
    QCOMPARE(sqliteSchema(sqManager::instance()->path()), QString::fromUtf8(expected.readAll()));
    // No sync folder row yet: the sequence table is still empty.
    QCOMPARE(scalar("SELECT count(*) FROM sqlite_sequence").toInt(), 0);
}

void TestDatabase::reopenCreatesNothing()
{
    const QString before = sqliteSchema(sqManager::instance()->path());
    // Two failed calls of sqliteSchema() would both give empty text and compare as equal, hence
    // this check.
    QVERIFY(!before.isEmpty());
    // The database is still open here, so this also covers openDB() called twice without a close
    // between.
    QVERIFY(sqManager::instance()->openDB());
    QCOMPARE(sqliteSchema(sqManager::instance()->path()), before);
    QCOMPARE(scalar("SELECT count(*) FROM user_table").toInt(), 1);
    // SQLite keeps this setting for each connection and not in the file, so it has to be set again
    // at every open.
    QCOMPARE(scalar("PRAGMA foreign_keys").toInt(), 1);
}

void TestDatabase::emptyFileGetsSchema()
{
    const QString path = sqManager::instance()->path();
    sqManager::instance()->deleteDB();
    {
        // Opening for writing creates the file with no bytes in it, and the block closes it before
        // openDB() looks at it. SQLite takes a file of zero bytes as a database without tables, so
        // this is not damage.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QCOMPARE(QFileInfo(path).size(), qint64(0));
    QVERIFY(sqManager::instance()->openDB());
    QFile expected(TEST_DATA_DIR "/schema.sql");
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(sqliteSchema(path), QString::fromUtf8(expected.readAll()));
    QVERIFY(addUser(7));
}

void TestDatabase::foreignKeysAreEnforced()
{
    // %1 is the owner and %2 the folder type; the path stays the same, so the inserts below differ
    // in just these two values.
    const QString folderRow =
        "INSERT INTO syncfolder_table (owner, name, local_path, cloud_path, folder_method, folder_mode, "
        "created, folder_type, inactivated) VALUES(%1, 'n', '/home/a', 'vmos://Documents/a', 1, 2, "
        "'2024-01-01 00:00:00', %2, 'false')";
    QVERIFY2(!exec(folderRow.arg(99).arg(0)), "owner without a user row must be refused");
    QVERIFY(exec(folderRow.arg(42).arg(0)));
    QVERIFY2(!exec(folderRow.arg(42).arg(0)), "same path, owner and type must be refused");
    // The same path and owner pass under another type, so the type is part of what must be unique.
    QVERIFY(exec(folderRow.arg(42).arg(1)));
    QVERIFY2(!exec(folderRow.arg(42).arg(3)), "folder type outside 0..2 must be refused");

    QVERIFY(exec("INSERT INTO favorite_rejected_table VALUES(42, 5, 'declined', 6, '2024-01-01 00:00:00')"));
    QVERIFY(exec("DELETE FROM user_table WHERE user_id = 42"));
    // Both accepted folders, of type 0 and type 1, went with their owner. The rejected favorite
    // stays, as its owner column does not tie it to the user row.
    QCOMPARE(scalar("SELECT count(*) FROM syncfolder_table").toInt(), 0);
    QCOMPARE(scalar("SELECT count(*) FROM favorite_rejected_table").toInt(), 1);
}

// In this table folder_id names the parent and child_folder_id the folder itself. The root is its
// own parent, which lets its row satisfy the foreign key.
void TestDatabase::folderRowDeletionCascadesToSubtree()
{
    // root 1 -> 2 -> 3, with a document under 3 and one under 1
    QVERIFY(exec("INSERT INTO syncfolder_folder_table (name, root_folder_id, folder_id, child_folder_id, owner) "
                 "VALUES('root', 1, 1, 1, 42), ('a', 1, 1, 2, 42), ('b', 1, 2, 3, 42)"));
    QVERIFY(exec("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, folder_id, document_id) "
                 "VALUES(42, 'deep.txt', 1, 3, 100), (42, 'top.txt', 1, 1, 101)"));
    QVERIFY2(!exec("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, folder_id, document_id) "
                   "VALUES(42, 'orphan.txt', 1, 77, 102)"),
             "a document under an unknown folder must be refused");

    // Only folder 2 is named. Folder 3 goes because its parent is gone, and document 100 because
    // folder 3 is gone.
    QVERIFY(exec("DELETE FROM syncfolder_folder_table WHERE child_folder_id = 2"));
    // group_concat joins all remaining ids into one value, so the exact text shows both what
    // stayed and that nothing else did.
    QCOMPARE(scalar("SELECT group_concat(child_folder_id) FROM syncfolder_folder_table").toString(), QString("1"));
    QCOMPARE(scalar("SELECT group_concat(document_id) FROM syncfolder_document_table").toString(), QString("101"));
}

void TestDatabase::damagedFileIsSetAside_data()
{
    // What the damaged file holds, made from a sound one; an empty result
    // stands for a folder in the file's place.
    QTest::addColumn<int>("kind");
    QTest::newRow("truncated to half") << 0;
    QTest::newRow("truncated inside its header") << 1;
    QTest::newRow("zeroed") << 2;
    QTest::newRow("garbage") << 3;
    QTest::newRow("wrong header") << 4;
    QTest::newRow("one page zeroed") << 5;
    QTest::newRow("a folder") << 6;
}

void TestDatabase::damagedFileIsSetAside()
{
    // At start a file SQLite cannot read as a database, or whose pages fail
    // its own check, is kept aside whole and a fresh file takes its place;
    // the caller learns where the old one went, once.
    QFETCH(int, kind);
    const QByteArray sound = filledDatabase();
    // Fails on the empty result of filledDatabase() as well, and makes sure the page at offset 8 *
    // 4096, zeroed in case 5, lies inside the file.
    QVERIFY(sound.size() > 16 * 4096);
    QByteArray damaged;
    switch (kind) {
    case 0: damaged = sound.left(sound.size() / 2); break;
    // An SQLite header is 100 bytes long, so 60 bytes cut it short.
    case 1: damaged = sound.left(60); break;
    case 2: damaged = QByteArray(sound.size(), '\0'); break;
    case 3:
        damaged.resize(sound.size());
        // Gives the same bytes on each run, starting 13, 151, 38. The qint64 matters because i *
        // 7919 would overflow an int once i passes about 271000.
        for (int i = 0; i < damaged.size(); ++i)
            damaged[i] = char((qint64(i) * 7919 + 13) % 251);
        break;
    // The explicit length of 16 takes in the closing zero byte, which belongs to the header text.
    case 4: damaged = sound; damaged.replace(0, 16, QByteArray("SQLite format 2\0", 16)); break;
    // The header stays intact, so this damage shows only when the pages themselves are checked.
    case 5: damaged = sound; damaged.replace(8 * 4096, 4096, QByteArray(4096, '\0')); break;
    default: break;
    }
    const QString path = sqManager::instance()->path();
    // The sound file has to go first, since a folder cannot be made at a path that a file holds.
    QVERIFY(QFile::remove(path));
    if (kind == 6) {
        QVERIFY(QDir().mkpath(path));
        QFile inside(path + "/left.txt");
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else {
        // The file object ends with this block, which flushes and closes it before openDB() reads
        // the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(damaged), qint64(damaged.size()));
    }

    QVERIFY(sqManager::instance()->openDB());
    const QString kept = sqManager::instance()->takeSetAside();
    QVERIFY2(!kept.isEmpty(), "the damaged file was not set aside");
    // Only the start of the name is compared, so whatever follows the date is left open.
    QVERIFY(kept.startsWith(path + "-damaged-" + QDate::currentDate().toString("yyyy-MM-dd")));
    // The first call handed the path over and cleared it, so a second one has nothing to report.
    QVERIFY(sqManager::instance()->takeSetAside().isEmpty());
    if (kind == 6) {
        QVERIFY(QFile::exists(kept + "/left.txt"));
    } else {
        QFile old(kept);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll() == damaged);
    }
    // The fresh file has the whole schema and takes rows.
    QFile expected(TEST_DATA_DIR "/schema.sql");
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(sqliteSchema(path), QString::fromUtf8(expected.readAll()));
    // (A row the damaged file still held soundly may have come over.)
    QVERIFY(addUser(43));
    // The number depends on the kind of damage: 1 when just user 43 is there, 2 when user 42 came
    // over as well. It is kept to compare with the count after the next open.
    const int users = scalar("SELECT count(*) FROM user_table").toInt();
    QVERIFY(users >= 1);
    // Sound now: the next start sets nothing aside.
    QVERIFY(sqManager::instance()->openDB());
    QVERIFY(sqManager::instance()->takeSetAside().isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM user_table").toInt(), users);
    // The data folder is shared by the whole run, so the kept copy is cleared away here. A folder
    // with content needs the recursive call, as QFile::remove() deletes only files.
    if (kind == 6)
        QDir(kept).removeRecursively();
    else
        QFile::remove(kept);
}

void TestDatabase::olderFileGainsTheRootTable()
{
    // A file made before the roots were recorded: its rows stay, the new
    // table is added, and nothing is set aside.
    QVERIFY(exec("DROP TABLE syncfolder_root_table"));
    QVERIFY(sqManager::instance()->openDB());
    QVERIFY(sqManager::instance()->takeSetAside().isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM user_table").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM syncfolder_root_table").toInt(), 0);
}

void TestDatabase::soundTablesOfADamagedFileComeOver()
{
    // Only the snapshot rows are damaged (the last page, a document page):
    // the account and its folder come over with the folder's recorded root,
    // the snapshot rows do not (the folder's next run is a first sync).
    QByteArray bytes = filledDatabase();
    QVERIFY(bytes.size() > 16 * 4096);
    // Overwrites exactly the last 4096 bytes and leaves the length unchanged, so the file is not
    // recognisable as damaged by its size.
    bytes.replace(bytes.size() - 4096, 4096, QByteArray(4096, '\0'));
    const QString path = sqManager::instance()->path();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    QVERIFY(sqManager::instance()->openDB());
    const QString kept = sqManager::instance()->takeSetAside();
    // Shows that the damage was noticed; without it the checks below could pass on a file that was
    // simply opened as it was.
    QVERIFY(!kept.isEmpty());
    QCOMPARE(scalar("SELECT count(*) FROM user_table").toInt(), 1);
    QCOMPARE(scalar("SELECT local_path FROM syncfolder_table").toString(), QString("/home/u/Work"));
    QCOMPARE(scalar("SELECT identity FROM syncfolder_root_table").toString(), QString("2049:77"));
    QCOMPARE(scalar("SELECT count(*) FROM syncfolder_document_table").toInt(), 0);
    // The kept file is as it was found, and no working copy is left.
    QFile old(kept);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QVERIFY(old.readAll() == bytes);
    // The rows are read from a copy named after the kept file with -reading added, which must be
    // gone once openDB() returns.
    QVERIFY(!QFile::exists(kept + "-reading"));
    QFile::remove(kept);
}

void TestDatabase::sqlValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("literal");

    QTest::newRow("invalid") << QVariant() << "NULL";
    // A null QString and an empty one are told apart: the first becomes NULL, the second an empty
    // text literal.
    QTest::newRow("null text") << QVariant(QString()) << "NULL";
    QTest::newRow("empty text") << QVariant(QString("")) << "''";
    // Booleans become quoted words and not 1 or 0, the form the inactivated and use_scheduler
    // columns hold.
    QTest::newRow("true") << QVariant(true) << "'true'";
    QTest::newRow("false") << QVariant(false) << "'false'";
    QTest::newRow("int") << QVariant(-17) << "-17";
    // The smallest qint64 is written as a subtraction, because 9223372036854775808 without its
    // sign does not fit a signed 64-bit literal.
    QTest::newRow("qint64") << QVariant(qint64(-9223372036854775807LL - 1)) << "-9223372036854775808";
    // The largest quint64 would come out as -1 if it were turned into a signed number on the way.
    QTest::newRow("quint64") << QVariant(quint64(18446744073709551615ULL)) << "18446744073709551615";
    // The milliseconds are cut off and not rounded: 9.999 seconds gives 09, not 10.
    QTest::newRow("time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 5, 9, 999)))
                          << "'2024-02-29 23:05:09'";
    QTest::newRow("invalid time") << QVariant(QDateTime()) << "NULL";
    // An apostrophe inside a literal is doubled, and the outer pair is added around the result.
    QTest::newRow("apostrophes") << QVariant(QString("O'Brien's")) << "'O''Brien''s'";
    QTest::newRow("double quote") << QVariant(QString("a'b\"c")) << "'a''b\"c'";
    QTest::newRow("placeholder") << QVariant(QString("100%1.txt")) << "'100%1.txt'";
    // With its apostrophe doubled the literal does not end early, so the DROP TABLE behind it
    // remains part of the text.
    QTest::newRow("injection") << QVariant(QString("x'); DROP TABLE user_table; --"))
                               << "'x''); DROP TABLE user_table; --'";
}

void TestDatabase::sqlValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, literal);
    QCOMPARE(DBFacade::sqlValue(value), literal);
}

void TestDatabase::valuesRoundTripThroughBuilders_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("apostrophe") << "O'Brien";
    QTest::newRow("both quotes") << "a'b\"c";
    QTest::newRow("placeholder") << "100%1.txt";
    // A builder that sent the finished value through another QString::arg() would replace these
    // marks with its own arguments.
    QTest::newRow("placeholders") << "%2%1 %3";
    // The value equals the name of its column. In double quotes SQLite would read it as that
    // column, and the condition would hold for any row whose name is not null.
    QTest::newRow("column name") << "name";
    QTest::newRow("keyword") << "SELECT";
    QTest::newRow("entity") << "a&amp;b";
    QTest::newRow("unicode") << QString::fromUtf8("Ünïcödé 日本語 🎉");
    QTest::newRow("injection") << "x'); DROP TABLE user_table; --";
}

void TestDatabase::valuesRoundTripThroughBuilders()
{
    QFETCH(QString, name);
    const QString table = "favorite_rejected_table";
    const QDateTime created(QDate(2024, 3, 1), QTime(8, 9, 10, 500));
    // The order has to match the column list of the insert below. The folder id is passed as the
    // text 8 and is expected to read back as the number 8.
    const QString values = DBFacade::sqlValue(42) + ", " + DBFacade::sqlValue(7) + ", " + DBFacade::sqlValue(name)
                           + ", " + DBFacade::sqlValue(QString("8")) + ", " + DBFacade::sqlValue(created);
    QVERIFY(DBFacade::insertIntoTable(table, values, "owner, favorite_id, name, folderId, created"));

    {
        QSqlQuery query = DBFacade::selectFromTable(table, "*", DBFacade::equals("name", name));
        QVERIFY(query.next());
        QCOMPARE(query.record().value("name").toString(), name);
        QCOMPARE(query.record().value("created").toString(), QString("2024-03-01 08:09:10"));
        QCOMPARE(query.record().value("folderId").toInt(), 8);
        // Exactly one row matches. The block then ends the query before the table is written
        // again.
        QVERIFY(!query.next());
    }

    // Adds an apostrophe and a placeholder to every name, so the update is tried with both even
    // for plain rows: SELECT becomes SELECT'%1.
    const QString renamed = name + "'%1";
    QVERIFY(DBFacade::updateTable(table, DBFacade::assign("name", renamed), DBFacade::equals("name", name)));
    QCOMPARE(scalar("SELECT name FROM favorite_rejected_table").toString(), renamed);
    QVERIFY(DBFacade::deleteFromTable(table, DBFacade::equals("name", renamed)));
    // The user row is still there, so the DROP TABLE in the injection row was stored as text and
    // never ran.
    QCOMPARE(scalar("SELECT count(*) FROM user_table").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM favorite_rejected_table").toInt(), 0);
}

void TestDatabase::updateAndDeleteReportMatchedRows()
{
    const QString table = "favorite_rejected_table";
    // With no column list the values must cover all columns in table order.
    QVERIFY(DBFacade::insertIntoTable(table, "42, 1, 'one', NULL, '2024-01-01 00:00:00'", QString()));
    QVERIFY(!DBFacade::updateTable(table, DBFacade::assign("name", "x"), DBFacade::equals("favorite_id", 2)));
    QVERIFY2(DBFacade::updateTable(table, DBFacade::assign("name", "one"), DBFacade::equals("favorite_id", 1)),
             "an update that writes the same values still matched a row");
    QVERIFY(!DBFacade::deleteFromTable(table, DBFacade::equals("favorite_id", 2)));
    // An empty condition is refused and not taken as "all rows": the delete reports false, the
    // select gives no row, and the count below shows that the row is still there.
    QVERIFY(!DBFacade::deleteFromTable(table, QString()));
    QVERIFY(!DBFacade::selectFromTable(table, "*", QString()).next());
    QCOMPARE(scalar("SELECT count(*) FROM favorite_rejected_table").toInt(), 1);
    // bool literals read back as the texts true and false
    QVERIFY(DBFacade::updateTable(table, DBFacade::assign("name", true), DBFacade::equals("favorite_id", 1)));
    QCOMPARE(scalar("SELECT name FROM favorite_rejected_table").toString(), QString("true"));
}


void TestDatabase::rowRemovalTimesItself()
{
    // Two timing lines for each removal, whether it removes a row, matches
    // none or fails; a failure's own line comes after them.
    const QString table = "favorite_rejected_table";
    QVERIFY(DBFacade::insertIntoTable(table, "42, 1, 'one', NULL, '2024-01-01 00:00:00'", QString()));
    // qDebug() puts a space after a text that already ends in one, hence the two spaces, and it
    // sets a QString in quotes. A matching time reads "2024-01-01 00:00:00 000".
    const QRegularExpression start("^deleteFromTable start:  \"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3}\"$");
    const QRegularExpression diff("^deleteFromTable diff:  \"\\d+\"$");
    struct Case
    {
        QString where;
        bool removed;
        bool fails;
    };
    // The order matters: the first case removes the only row, the second finds no match, and the
    // third names an unknown column, which fails whatever the table holds.
    const QList<Case> cases = {
        {DBFacade::equals("favorite_id", 1), true, false},
        {DBFacade::equals("favorite_id", 2), false, false},
        {"no_such_column = 1", false, true},
    };
    for (const Case& c : cases) {
        CapturedLines logged;
        const bool removed = DBFacade::deleteFromTable(table, c.where);
        // Taken straight after the call, so the lines belong to this one removal and not to the
        // checks that follow.
        const QStringList loggedLines = CapturedLines::all();
        QCOMPARE(removed, c.removed);
        QCOMPARE(loggedLines.size(), c.fails ? 3 : 2);
        QVERIFY2(start.match(loggedLines.at(0)).hasMatch(), qPrintable(loggedLines.at(0)));
        QVERIFY2(diff.match(loggedLines.at(1)).hasMatch(), qPrintable(loggedLines.at(1)));
        if (c.fails)
            QVERIFY2(loggedLines.at(2).startsWith("deleteFromTable error: "), qPrintable(loggedLines.at(2)));
    }
}

void TestDatabase::lastSequenceIdFollowsAutoincrement()
{
    // The table has had no insert yet, so it has no sequence entry, and -1 stands for that.
    QCOMPARE(DBFacade::getLastSequenceId("syncfolder_table"), -1);
    const QString columns = "owner, name, local_path, cloud_path, folder_method, folder_mode, created, "
                            "folder_type, inactivated";
    const QString values = "42, 'n', '%1', 'c', 1, 2, '2024-01-01 00:00:00', 0, 'false'";
    qint64 first = -1, second = -1, third = -1;
    // replace() changes the string it is called on, so it works on a copy of values. The paths
    // differ because a second folder with the same path, owner and type would be refused.
    QVERIFY(DBFacade::insertIntoTable("syncfolder_table", QString(values).replace("%1", "/a"), columns, &first));
    QVERIFY(DBFacade::insertIntoTable("syncfolder_table", QString(values).replace("%1", "/b"), columns, &second));
    QCOMPARE(DBFacade::getLastSequenceId("syncfolder_table"), int(second));
    QVERIFY(second > first);
    QVERIFY(DBFacade::deleteFromTable("syncfolder_table", DBFacade::equals("id", second)));
    // Deleting the newest row does not turn the sequence back. With ids 1 and 2 given and 2
    // deleted, it still reports 2 and the next row gets 3; without AUTOINCREMENT SQLite would hand
    // out 2 again.
    QCOMPARE(DBFacade::getLastSequenceId("syncfolder_table"), int(second));
    QVERIFY(DBFacade::insertIntoTable("syncfolder_table", QString(values).replace("%1", "/c"), columns, &third));
    QVERIFY(third > second);
}

void TestDatabase::insertOrUpdateKeepsRowsBeneath()
{
    const QString table = "syncfolder_folder_table";
    const QString columns = "name, root_folder_id, folder_id, child_folder_id, creation_date, owner";
    // child_folder_id is the column whose conflict turns the insert into an update, and the last
    // argument is an extra assignment made in that case.
    QVERIFY(DBFacade::insertOrUpdateIntoTable(table, columns, "'root', '1', '1', '1', 'c', '42'", "child_folder_id",
                                              "deleted = NULL"));
    QVERIFY(DBFacade::insertOrUpdateIntoTable(table, columns, "'a', '1', '1', '2', 'c', '42'", "child_folder_id",
                                              "deleted = NULL"));
    QVERIFY(exec("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, folder_id, document_id) "
                 "VALUES(42, 'f', 1, 2, 9)"));
    // Marks the folder as deleted, so that the next write can be seen to clear the mark.
    QVERIFY(exec("UPDATE syncfolder_folder_table SET deleted = '2024-01-01 00:00:00' WHERE child_folder_id = 2"));
    // Writing folder 2 again rewrites it in place: its document stays.
    QVERIFY(DBFacade::insertOrUpdateIntoTable(table, columns, "'a2', '1', '1', '2', 'd', '42'", "child_folder_id",
                                              "deleted = NULL"));
    QCOMPARE(scalar("SELECT count(*) FROM syncfolder_document_table").toInt(), 1);
    // The || binds tighter than IS NULL, so this asks whether name joined with deleted is null. A
    // null deleted makes the whole join null and gives 1; the name is checked on its own below.
    QCOMPARE(scalar("SELECT name || deleted IS NULL FROM syncfolder_folder_table WHERE child_folder_id = 2").toInt(), 1);
    QCOMPARE(scalar("SELECT name FROM syncfolder_folder_table WHERE child_folder_id = 2").toString(), QString("a2"));

    // The plain replace would have taken the document along.
    QVERIFY(DBFacade::insertOrReplaceIntoTable(table, columns, "'a3', '1', '1', '2', 'd', '42'"));
    // REPLACE deletes the conflicting row before it inserts the new one, and that deletion
    // cascades to the document.
    QCOMPARE(scalar("SELECT count(*) FROM syncfolder_document_table").toInt(), 0);
}

void TestDatabase::twoThreadsWriteAtOnce()
{
    constexpr int rowsPerThread = 200;
    // Counts failures in an atomic because three threads share it; the QVERIFY macros are kept out
    // of the worker threads. The constexpr row count can be used here without being captured.
    auto writer = [](int base, QAtomicInt* failures) {
        for (int i = 0; i < rowsPerThread; ++i) {
            const QString values = "42, " + DBFacade::sqlValue(base + i) + ", " + DBFacade::sqlValue(QString("row")) +
                                   ", NULL, '2024-01-01 00:00:00'";
            if (!DBFacade::insertIntoTable("favorite_rejected_table", values, QString()))
                failures->ref();
        }
    };
    QAtomicInt failures;
    // The bases keep the favorite ids apart: 0 to 199, 100000 to 100199 and 200000 to 200199.
    QScopedPointer<QThread> one(QThread::create(writer, 0, &failures));
    QScopedPointer<QThread> two(QThread::create(writer, 100000, &failures));
    one->start();
    two->start();
    // The GUI thread writes too, on the default connection.
    writer(200000, &failures);
    // Both threads must have ended before the counter is read, since they hold a pointer to this
    // local variable.
    QVERIFY(one->wait(60000));
    QVERIFY(two->wait(60000));
    // SQLite lets one connection write at a time, so the others have to wait for the lock; a
    // writer that gave up would be counted here.
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(scalar("SELECT count(*) FROM favorite_rejected_table").toInt(), 3 * rowsPerThread);
}

void TestDatabase::workerConnectionsFollowOpenAndClose()
{
    // A worker's own connection has the same pragmas and busy time-out.
    QVariantList settings;
    // Runs inside the worker, so the statements use the connection that thread is given. The list
    // needs no lock, because the test reads it only after wait() has returned.
    auto probe = [&settings] {
        settings = { scalar("PRAGMA foreign_keys"), scalar("PRAGMA busy_timeout"),
                     DBFacade::insertIntoTable("favorite_rejected_table",
                                               "42, 1, 'w', NULL, '2024-01-01 00:00:00'", QString()) };
    };
    QScopedPointer<QThread> worker(QThread::create(probe));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(settings, QVariantList({ 1, sqManager::busyTimeoutMs, true }));

    // Closed: every statement fails, on every thread, and no thread is ever
    // handed another thread's connection; reopened: all work again.
    static QAtomicInt foreignConnectionUses;
    // The counter is static because a message handler is a plain function pointer, and a lambda
    // that captures something cannot become one.
    foreignConnectionUses = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("does not belong to the calling thread"))
            foreignConnectionUses.ref();
    });
    sqManager::instance()->closeDB();
    QVERIFY(!DBFacade::insertIntoTable("favorite_rejected_table", "42, 2, 'x', NULL, '2024-01-01 00:00:00'",
                                       QString()));
    // A finished thread is replaced by a new one, so the probe asks for a connection while the
    // database is closed.
    worker.reset(QThread::create(probe));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(settings.value(2).toBool(), false);
    qInstallMessageHandler(previous);
    QCOMPARE(foreignConnectionUses.loadRelaxed(), 0);

    QVERIFY(sqManager::instance()->openDB());
    // One row means that the first probe's insert survived the close and that neither attempt made
    // while closed got through.
    QCOMPARE(scalar("SELECT count(*) FROM favorite_rejected_table").toInt(), 1);
    // Empties the table, as the next probe inserts the same row once more.
    QVERIFY(exec("DELETE FROM favorite_rejected_table"));
    worker.reset(QThread::create(probe));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(settings, QVariantList({ 1, sqManager::busyTimeoutMs, true }));
}

int runDatabaseTests(int argc, char* argv[])
{
    // Qt Test gives back the number of failed tests, 0 when all pass, which main() adds to its
    // total.
    TestDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
