// Writes snapshot rows one by one, as requests do when they complete, and
// compares the rate with the sqlite3 command line writing the same rows,
// one statement (one transaction) each, to the same disk in the same mode
// (write-ahead log, synchronous=NORMAL, foreign keys on).
// For contrast it also measures our writer in the former mode (rollback
// journal, full sync).
// The two sides run in turn on fresh copies of the same seeded database,
// alternating which goes first; each pair gives the ratio of the rates, and
// the median ratio is printed with its spread (a busy disk hurts both alike).
// A failing sqlite3 fails the benchmark.
// Usage: bench_snapshotrows [rows] [folder on the disk to measure] [pairs]
// (default 5000 rows in the current folder, 5 pairs)

#include "pairedruns.h"

#include "records/localdb/facades/folderdbfacade.h"
#include "records/localdb/sqmanager.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

const char* const kOwner = "4711";
const char* const kRoot = "1000";

QString rowName(int i) { return QStringLiteral("file %1.txt").arg(i); }
QString documentId(int i) { return QString::number(200000 + i); }
QString checksum(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

bool exec(const QString& sql)
{
    QSqlQuery query(sqManager::database());
    return query.exec(sql);
}

// The user row and the root folder row the document rows refer to.
bool seed()
{
    return exec(QStringLiteral("INSERT INTO user_table (user_id, username, use_scheduler, created, "
                               "speed_limit_type) VALUES(%1, 'bench', 'false', '2024-01-01 00:00:00', "
                               "'DEFAULT')").arg(kOwner))
        && exec(QStringLiteral("INSERT INTO syncfolder_folder_table (owner, name, root_folder_id, "
                               "folder_id, child_folder_id, creation_date) VALUES(%1, 'root', '%2', "
                               "'%2', '%2', '2024-01-01 00:00:00')").arg(kOwner, kRoot));
}

// Our writer: one facade call per row, as a completed download makes it.
double writeRows(int rows)
{
    SnapshotEntry root(nullptr, QString(), QStringLiteral("root"));
    root.setFolderId(QLatin1String(kRoot));
    const QDateTime modified(QDate(2024, 5, 1), QTime(12, 0));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        auto* entry = new SnapshotEntry(&root, rowName(i), 1000 + i, modified);
        entry->setFolderId(QLatin1String(kRoot));
        entry->setDocumentId(documentId(i));
        entry->setChecksum(checksum(i));
        root.appendChild(entry);
        if (!DocumentDBFacade::insertDocInDocTable(entry, QLatin1String(kOwner))) {
            std::fprintf(stderr, "row %d was not written\n", i);
            return 0;
        }
    }
    return rows * 1000.0 / qMax<qint64>(1, timer.elapsed());
}

// The same rows as statements for the command line tool.
QString sqlScript(int rows)
{
    QString sql;
    QTextStream out(&sql);
    out << "PRAGMA foreign_keys=ON;\nPRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\n";
    for (int i = 0; i < rows; ++i) {
        out << "INSERT OR REPLACE INTO syncfolder_document_table (owner, name, root_folder_id, "
               "folder_id, document_id, size, modified_date, checksum, main_checksum) VALUES('"
            << kOwner << "', '" << rowName(i) << "', '" << kRoot << "', '" << kRoot << "', '"
            << documentId(i) << "', '" << (1000 + i) << "', '2024-05-01 12:00:00', '" << checksum(i)
            << "', '" << checksum(i) << "');\n";
    }
    return sql;
}

double sqliteRate(const QString& dbFile, int rows)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dbFile});
    if (!sqlite.waitForStarted())
        return 0;
    const QByteArray script = sqlScript(rows).toUtf8();
    QElapsedTimer timer;
    timer.start();
    sqlite.write(script);
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    const qint64 ms = timer.elapsed();
    if (sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", sqlite.readAllStandardError().constData());
        PairedRuns::fail("sqlite3 failed");
    }
    return rows * 1000.0 / qMax<qint64>(1, ms);
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const QString where = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    QTemporaryDir dir(where + QStringLiteral("/bench_snapshotrows-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(where));
        return 1;
    }
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("Rows"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const int pairs = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 5;
    sqManager* db = sqManager::instance();
    if (!db->openDB() || !seed()) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    db->closeDB();
    // The seeded, empty database every run starts from.
    const QString plainFile = dir.filePath(QStringLiteral("plain.db"));
    QFile::copy(db->path(), plainFile);
    auto freshCopy = [&](const QString& target) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(target + suffix);
        QFile::copy(plainFile, target);
    };
    const QString toolFile = dir.filePath(QStringLiteral("tool.db"));

    QVector<double> ours(pairs);
    QVector<double> tool(pairs);
    QString journal;
    PairedRuns::inTurn(pairs, [&](int pair) {
        freshCopy(db->path());
        db->openDB();
        ours[pair] = writeRows(rows);
        QSqlQuery mode(sqManager::database());
        mode.exec(QStringLiteral("PRAGMA journal_mode"));
        journal = mode.next() ? mode.value(0).toString() : QString();
        db->closeDB();
    }, [&](int pair) {
        freshCopy(toolFile);
        tool[pair] = sqliteRate(toolFile, rows);
    });
    PairedRuns::Ratios ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        std::printf("pair %d: ours %.0f rows/s, sqlite3 %.0f rows/s\n", pair + 1, ours.at(pair), tool.at(pair));
        ratios.add(ours.at(pair) / tool.at(pair));
    }
    // The former mode once, through the same writer, for contrast.
    freshCopy(db->path());
    db->openDB();
    exec(QStringLiteral("PRAGMA journal_mode=DELETE;"));
    exec(QStringLiteral("PRAGMA synchronous=FULL;"));
    const double former = writeRows(rows);
    db->closeDB();

    std::printf("snapshot rows: %d in %s (journal mode %s), %d pairs\n", rows, qPrintable(where),
                qPrintable(journal), pairs);
    ratios.print("rows/s, ours (WAL, NORMAL) / sqlite3", 0.8, true);
    std::printf("ours, former mode (DELETE + FULL): %10.0f rows/s\n", former);
    return 0;
}
