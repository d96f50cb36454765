#include "foundation/logging.h"

#include "foundation/utils/privatefiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>

#include <cstdio>

namespace {

const int keptLogFiles = 10;

// Messages come from every thread; one lock keeps trimming and appending
// from interleaving, and keeps each thread's lines in order. Recursive, so a
// warning raised by the file code itself cannot dead-lock the handler.
QRecursiveMutex &logMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

void writeDebug(const QString &message)
{
    const QByteArray text = message.toUtf8();
    QMutexLocker locker(&logMutex());
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputs(" \n", stdout);
    std::fflush(stdout);
}

void trimLogFolderLocked()
{
    const QString folder = logFolderPath();
    QDir dir(folder);
    PrivateFiles::makeFolder(folder);
    // Named by date, so the name order is oldest first.
    const QStringList names = dir.entryList(QStringList() << QStringLiteral("****-**-**.txt"),
                                            QDir::Files | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase);
    for (int i = 0; i < names.size() - keptLogFiles; ++i)
        QFile::remove(folder + QLatin1Char('/') + names.at(i));
}

// Returns the error text when the file could not be opened.
QString appendLineLocked(const QString &message, const QDateTime &utcNow)
{
    const QString stamp = utcNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss: "));
    const QString day = utcNow.toString(QStringLiteral("yyyy-MM-dd"));
    QFile file(logFolderPath() + day + QLatin1String(".txt"));
    // A new day's file is made private before its first line.
    if (!file.exists())
        PrivateFiles::createFile(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    const QByteArray line = stamp.toUtf8() + message.toUtf8() + "\r\n";
    // No line starts with a byte-order mark, so this is ISO 8859-1: characters
    // outside it are written as question marks.
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForUtfText(line));
    stream << line;
    stream.flush();
    file.close();
    return QString();
}

void appendLine(const QString &message, const QDateTime &utcNow, bool trimFirst)
{
    QString error;
    {
        QMutexLocker locker(&logMutex());
        if (trimFirst)
            trimLogFolderLocked();
        error = appendLineLocked(message, utcNow);
    }
    // Written as a debug message directly: a message raised from inside the
    // handler would bypass it and land on the standard error.
    if (!error.isNull()) {
        QString text;
        QDebug(&text).nospace() << "Couldn't write user file:  " << error;
        writeDebug(text);
    }
}

} // namespace

QString logFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1String("/logs/");
}

void trimLogFolder()
{
    QMutexLocker locker(&logMutex());
    trimLogFolderLocked();
}

void logHandlerAt(const QString &message, const QDateTime &utcNow)
{
    appendLine(message, utcNow.toUTC(), false);
}

void logHandler(QString message)
{
    appendLine(message, QDateTime::currentDateTimeUtc(), false);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    switch (type) {
    case QtDebugMsg:
        writeDebug(message);
        break;
    case QtWarningMsg:
        appendLine(message, QDateTime::currentDateTimeUtc(), true);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        logHandler(message);
        break;
    default:
        break;
    }
}
