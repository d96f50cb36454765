#ifndef LOGGING_H
#define LOGGING_H

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The process-wide message handler. Debug text goes to the standard output
// only; warnings, critical and fatal messages are appended to a daily file
// (named by the UTC date) in the "logs" folder of the data location, and on
// every warning that folder is trimmed to its ten newest log files.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Appends one line to today's log file.
void logHandler(QString message);

// The log folder: data location + "/logs/".
QString logFolderPath();

// Deletes all but the ten newest log files of the log folder, creating the
// folder when it is missing.
void trimLogFolder();

// Appends one line stamped with the given UTC time to that day's file.
void logHandlerAt(const QString &message, const QDateTime &utcNow);

#endif // LOGGING_H
