/*
 * Runs the log handler against real files in a temporary data folder, which initTestCase puts in
 * place of the user's through XDG_DATA_HOME. init clears the log folder before each test and each
 * data row, so no test sees another's files. Messages go in through messageHandler, or through
 * logHandlerAt where the time has to be fixed, and the results are read back from the day's file
 * or from a redirected standard output.
 */
#include "foundation/logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

void warn(const QString &text)
{
    messageHandler(QtWarningMsg, QMessageLogContext(), text);
}

// In UTC because the handler names its files by the UTC date; a local date would be off for some
// hours of the day.
QString today()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the function with the standard output redirected to a file, and
// returns what it wrote there.
template <typename F>
QByteArray captureStdout(const QString &path, F function)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    function();
    // Flushed while the descriptor still points at the file; any later, the function's output
    // would go to the real standard output and the capture would miss it.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readFile(path);
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void trimming_data();
    void trimming();
    void criticalNeverTrims();
    void lineFormat();
    void dayBoundaryInUtc();
    void encoding();
    void debugGoesToStandardOutputOnly();
    void unwritableFolder();
    void concurrentWarningsKeepWholeLines();

private:
    QTemporaryDir data;
    QString logs;
    QStringList logNames() const;
    void makeLogFiles(const QStringList &names);
};

void TestLogging::initTestCase()
{
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Sync"));
    logs = data.filePath(QStringLiteral("Quorvel/Sync/logs/"));
    // A failure here keeps QtTest from running the tests at all. Otherwise their warnings could
    // trim the logs in some other folder.
    QCOMPARE(logFolderPath(), logs);
}

void TestLogging::init()
{
    QDir(logs).removeRecursively();
    // unwritableFolder leaves a plain file under the folder's name, which removeRecursively
    // doesn't take away; it would stop the next test from creating the folder.
    QFile::remove(data.filePath(QStringLiteral("Quorvel/Sync/logs")));
}

QStringList TestLogging::logNames() const
{
    return QDir(logs).entryList(QDir::Files, QDir::Name);
}

void TestLogging::makeLogFiles(const QStringList &names)
{
    QVERIFY(QDir().mkpath(logs));
    for (const QString &name : names) {
        QFile file(logs + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// One name per day, so name order is also age order and mid(n) drops the n oldest:
// datedNames(15).mid(5) starts at 2020-01-06.txt.
static QStringList datedNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QDate(2020, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
    return names;
}

void TestLogging::trimming_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("expected");

    const QString todays = today() + QLatin1String(".txt");
    QTest::newRow("no folder yet") << QStringList() << QStringList{todays};
    // The dated files are cut to ten before the message is written, so eleven can remain: 15
    // become 10, and today's new file is the eleventh.
    QTest::newRow("fifteen: five oldest go") << datedNames(15) << (QStringList(datedNames(15).mid(5)) << todays);
    QTest::newRow("eleven: the oldest goes") << datedNames(11) << (QStringList(datedNames(11).mid(1)) << todays);
    QTest::newRow("ten: nothing goes") << datedNames(10) << (datedNames(10) << todays);
    QTest::newRow("ten including today") << (datedNames(9) << todays) << (datedNames(9) << todays);

    // Names outside the pattern are neither counted nor deleted.
    const QStringList strangers{QStringLiteral("notes.txt"), QStringLiteral("20200101.txt"),
                                QStringLiteral("2020-01-01.log")};
    QStringList expected = QStringList(datedNames(12).mid(2)) << todays << strangers;
    expected.sort();
    QTest::newRow("other files untouched") << (datedNames(12) << strangers) << expected;
}

void TestLogging::trimming()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, expected);
    makeLogFiles(existing);
    warn(QStringLiteral("trim"));
    expected.sort();
    QCOMPARE(logNames(), expected);
    QVERIFY(readFile(logs + today() + QLatin1String(".txt")).endsWith(": trim\r\n"));
}

void TestLogging::criticalNeverTrims()
{
    makeLogFiles(datedNames(14));
    messageHandler(QtCriticalMsg, QMessageLogContext(), QStringLiteral("bad"));
    QCOMPARE(logNames().size(), 15);
    QVERIFY(readFile(logs + today() + QLatin1String(".txt")).endsWith(": bad\r\n"));

    // The next warning trims again: today's file is the newest and stays.
    warn(QStringLiteral("then"));
    // This time today's file exists already and is counted: of 15 files the five oldest go, which
    // leaves nine old ones and today's.
    QCOMPARE(logNames(), QStringList(datedNames(14).mid(5)) << today() + QLatin1String(".txt"));
}

void TestLogging::lineFormat()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    warn(QStringLiteral("first line"));
    warn(QString());
    messageHandler(QtCriticalMsg, QMessageLogContext(), QStringLiteral("critical one"));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QList<QByteArray> lines = readFile(logs + today() + QLatin1String(".txt")).split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last line feed
    QVERIFY(lines.last().isEmpty());
    const QStringList texts{QStringLiteral("first line"), QString(), QStringLiteral("critical one")};
    for (int i = 0; i < 3; ++i) {
        const QByteArray line = lines.at(i);
        QVERIFY2(line.endsWith('\r'), line.constData());
        QCOMPARE(line.mid(19, 2), QByteArray(": "));
        QCOMPARE(line.mid(21, line.size() - 22), texts.at(i).toUtf8());
        const QDateTime stamp =
            QDateTime::fromString(QString::fromLatin1(line.left(19)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stamp.isValid());
        QDateTime utcStamp = stamp;
        // fromString takes the stamp as local time; this relabels the same clock reading as UTC
        // without shifting it, which toUTC would do.
        utcStamp.setTimeSpec(Qt::UTC);
        // Stamps have no milliseconds, so the lower bound is cut to the full second: a line
        // written at 12:00:00.800 reads 12:00:00, which is before a start at 12:00:00.700.
        QVERIFY(utcStamp >= before.addMSecs(-before.time().msec()) && utcStamp <= after);
    }
}

void TestLogging::dayBoundaryInUtc()
{
    QVERIFY(QDir().mkpath(logs));
    // The first two times lie 200 ms apart around midnight UTC. The fraction is cut off, not
    // rounded, or the first stamp would read 00:00:00.
    logHandlerAt(QStringLiteral("late"), QDateTime(QDate(2031, 3, 9), QTime(23, 59, 59, 900), Qt::UTC));
    logHandlerAt(QStringLiteral("early"), QDateTime(QDate(2031, 3, 10), QTime(0, 0, 0, 100), Qt::UTC));
    // A local time whose UTC date is the next day goes to the UTC day's file.
    logHandlerAt(QStringLiteral("east"),
                 QDateTime(QDate(2031, 3, 11), QTime(2, 0), Qt::OffsetFromUTC, 3 * 3600));

    QCOMPARE(readFile(logs + QStringLiteral("2031-03-09.txt")), QByteArray("2031-03-09 23:59:59: late\r\n"));
    // 02:00 on the 11th at three hours ahead of UTC is 23:00 on the 10th, so the third message is
    // appended to the second one's file.
    QCOMPARE(readFile(logs + QStringLiteral("2031-03-10.txt")),
             QByteArray("2031-03-10 00:00:00: early\r\n2031-03-10 23:00:00: east\r\n"));
}

void TestLogging::encoding()
{
    warn(QString::fromUtf8("Fil é 日"));
    // The file is in Latin-1: é becomes the single byte E9, and a character outside that set
    // becomes a question mark.
    QVERIFY(readFile(logs + today() + QLatin1String(".txt")).endsWith(QByteArray(": Fil \xE9 ?\r\n")));

    const QByteArray out = captureStdout(data.filePath(QStringLiteral("enc.out")), [] {
        messageHandler(QtDebugMsg, QMessageLogContext(), QString::fromUtf8("Fil é 日"));
    });
    QCOMPARE(out, QString::fromUtf8("Fil é 日 \n").toUtf8());
}

void TestLogging::debugGoesToStandardOutputOnly()
{
    // Twelve files are over the limit of ten, so trimming by either message would show in the
    // names.
    makeLogFiles(datedNames(12));
    const QByteArray out = captureStdout(data.filePath(QStringLiteral("debug.out")), [] {
        messageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("chatty"));
        messageHandler(QtInfoMsg, QMessageLogContext(), QStringLiteral("info"));
    });
    QCOMPARE(out, QByteArray("chatty \n"));
    QCOMPARE(logNames(), datedNames(12)); // nothing trimmed, nothing written
}

void TestLogging::unwritableFolder()
{
    // A file where the folder should be: nothing can be created below it.
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("Quorvel/Sync"))));
    QFile blocker(data.filePath(QStringLiteral("Quorvel/Sync/logs")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The complaint is a debug message: through the program's own handler it
    // reaches the standard output.
    const QByteArray out = captureStdout(data.filePath(QStringLiteral("fail.out")), [] {
        // QtTest has a handler of its own during a run; it is put back before the checks so that
        // later messages reach it again.
        const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
        qWarning("lost");
        qInstallMessageHandler(previous);
    });
    QVERIFY2(out.startsWith("Couldn't write user file:  \""), out.constData());
    QVERIFY(out.endsWith("\" \n"));
    QVERIFY(!out.contains("lost"));
}

// Four threads write to the same file at once. A torn line would fail the pattern, a lost one
// would change the count of 800, and a reordered one would break the running number kept for its
// thread.
void TestLogging::concurrentWarningsKeepWholeLines()
{
    const int perThread = 200;
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                warn(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }

    const QList<QByteArray> lines = readFile(logs + today() + QLatin1String(".txt")).split('\n');
    QCOMPARE(lines.size(), 4 * perThread + 1);
    // The line number expected next from each thread; lines of different threads may mix in any
    // order.
    QVector<int> next(4, 0);
    static const QRegularExpression form(QStringLiteral("^.{19}: thread (\\d) line (\\d+)\r$"));
    for (int i = 0; i < lines.size() - 1; ++i) {
        const auto match = form.match(QString::fromLatin1(lines.at(i)));
        QVERIFY2(match.hasMatch(), lines.at(i).constData());
        const int t = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[t]++); // each thread's lines in order
    }
}

QTEST_MAIN(TestLogging)
#include "tst_logging.moc"
