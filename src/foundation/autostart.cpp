/*
 * Builds a desktop entry's text from a program path and keeps it on disk as the start-at-login
 * switch. Enabling runs from the path through the escaping steps to the finished text, which is
 * compared with the present file and written only when it differs; disabling deletes the file. No
 * state is held in memory, so the file's presence is the setting.
 */
#include "foundation/autostart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

const char* const Autostart::FileName = "quorvelsync.desktop";

namespace {

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        // A line feed in the path would end its line in the entry early, and the rest would be
        // read as another key.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A value of the "string" type: backslash is the escape character.
QString escapedString(QString value)
{
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

} // namespace

QString Autostart::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart");
}

QString Autostart::entryPath()
{
    return folder() + QLatin1Char('/') + QLatin1String(FileName);
}

QString Autostart::runningProgram()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() gives an empty string when the file can't be resolved, so the unresolved
    // path is the fallback.
    return real.isEmpty() ? path : real;
}

// Escapes twice, first for the Exec quoting and then for the string type: "/opt/a$b" gets one
// backslash before the "$" and then two, and a backslash in the path ends up as four.
QString Autostart::quotedExecArgument(const QString& argument)
{
    // Inside double quotes the Exec rules reserve '"', '`', '$' and '\';
    // a field code starts with '%'.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The Exec value is a string too, so each backslash is escaped once more.
    return QLatin1Char('"') + escapedString(quoted) + QLatin1Char('"');
}

QString Autostart::entryText(const QString& programPath)
{
    if (programPath.isEmpty() || !QDir::isAbsolutePath(programPath)
        || hasControlCharacter(programPath))
        return QString();
    // Path is a plain string and no Exec argument, so it gets the backslash step alone, without
    // quotes or a doubled "%".
    const QString workingFolder = QFileInfo(programPath).absolutePath();
    return QStringLiteral("[Desktop Entry]\n"
                          "Version=1.0\n"
                          "Type=Application\n"
                          "Name=Quorvel Sync\n"
                          "Exec=")
           + quotedExecArgument(programPath) + QStringLiteral(" -m\n")
           + QStringLiteral("Path=") + escapedString(workingFolder) + QLatin1Char('\n');
}

bool Autostart::isEnabled()
{
    return QFileInfo(entryPath()).isFile();
}

bool Autostart::setEnabled(bool enable, const QString& programPath)
{
    const QString path = entryPath();
    if (!enable) {
        // An entry that is already gone counts as success, so disabling twice is harmless.
        if (!QFileInfo::exists(path))
            return true;
        return QFile::remove(path);
    }

    const QString text = entryText(programPath.isEmpty() ? runningProgram() : programPath);
    // Null is entryText()'s refusal; an accepted path always gives a non-null text.
    if (text.isNull()) {
        qWarning() << "Autostart: the program's path cannot start it at login";
        return false;
    }
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text.toUtf8())
        return true;
    existing.close();

    if (!QDir().mkpath(folder())) {
        qWarning().noquote() << "Couldn't write desktop file: \"cannot make " + folder() + "\"";
        return false;
    }
    // The text goes to a temporary file that replaces the entry at commit(), so a failed write
    // leaves the old entry whole. An error in write() also makes commit() fail, which is why its
    // result isn't looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Couldn't write desktop file: \"" + file.errorString() + "\"";
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        qWarning().noquote() << "Couldn't write desktop file: \"" + file.errorString() + "\"";
        return false;
    }
    return true;
}
