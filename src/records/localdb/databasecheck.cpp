#include "records/localdb/databasecheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

bool exists(const QString& path)
{
    // A dangling link has a name to move as well.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

bool DatabaseCheck::isBusy(const QSqlError& error)
{
    // SQLite's primary codes (the low byte of an extended one): 5 busy,
    // 6 locked.
    bool read = false;
    const int code = error.nativeErrorCode().toInt(&read) & 0xff;
    return read && (code == 5 || code == 6);
}

bool DatabaseCheck::isEmpty(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo log(path + QStringLiteral("-wal"));
    return file.isFile() && !file.isSymLink() && file.size() == 0 && (!log.exists() || log.size() == 0);
}

DatabaseCheck::Finding DatabaseCheck::examine(QSqlDatabase& db)
{
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check;"))) {
        if (isBusy(check.lastError()))
            return Busy;
        qWarning().noquote() << "The database cannot be read: " + check.lastError().text();
        return Damaged;
    }
    if (!check.next()) {
        qWarning() << "The database check gave no answer";
        return Damaged;
    }
    const QString answer = check.value(0).toString();
    if (answer != QLatin1String("ok")) {
        qWarning().noquote() << "The database failed its check: " + answer;
        return Damaged;
    }
    return Sound;
}

bool DatabaseCheck::isInTheWay(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

QString DatabaseCheck::setAside(const QString& path, const QDateTime& when)
{
    const QString stem = path + QStringLiteral("-damaged-") + when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString kept = stem;
    for (int n = 2; exists(kept) || exists(kept + QLatin1String("-wal")); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n);
    // rename(2) moves a folder as well as a file, and a link as itself.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0) {
        qWarning().noquote() << "The damaged database could not be moved aside: \"" + path + "\"";
        return QString();
    }
    for (const char* suffix : kCompanions) {
        const QString companion = path + QLatin1String(suffix);
        if (exists(companion))
            std::rename(QFile::encodeName(companion).constData(),
                        QFile::encodeName(kept + QLatin1String(suffix)).constData());
    }
    qWarning().noquote() << "The damaged database is kept as \"" + kept + "\"";
    return kept;
}
