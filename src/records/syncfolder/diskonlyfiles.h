#ifndef DISKONLYFILES_H
#define DISKONLYFILES_H

#include <QHash>
#include <QString>

// The files of a download-only folder that only the disk has, as the last
// looks found them, by path relative to the folder: their size and time,
// their digest once one was made (to match a missing file's content), and
// whether the refusal to send them up was logged. A file looked at again
// with the same size and time is the same file: no second digest, no
// second log line. Under a steady stream every run met every such file
// again, read it whole and logged it.
class DiskOnlyFiles
{
public:
    // The digest made for the file as it is now; empty when none was made
    // or it changed since.
    QString digest(const QString& relative, qint64 size, qint64 modifiedMs) const;
    void rememberDigest(const QString& relative, qint64 size, qint64 modifiedMs, const QString& digest);
    // Notes that the file as it is now is not sent up; whether that is to
    // be logged (the first time, or after it changed).
    bool noteRefused(const QString& relative, qint64 size, qint64 modifiedMs);

    // Files kept at most, so that a folder that streams names it never
    // sees again does not grow this without end.
    static constexpr int MostKept = 100000;

private:
    struct Seen
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        QString digest;
        bool refusalLogged = false;
    };
    Seen& at(const QString& relative, qint64 size, qint64 modifiedMs);

    QHash<QString, Seen> m_files;
};

#endif // DISKONLYFILES_H
