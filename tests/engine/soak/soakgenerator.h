#ifndef SOAKGENERATOR_H
#define SOAKGENERATOR_H

// Picks random changes of one side from what the side holds now: new files
// of every size class (empty, small, at the multipart limit, over a
// segment), edits of the same and of another size, renames (case-only
// among them), moves between folders, removals of files and folders, new
// folders. Names carry spaces, quotes and non-ASCII text; names with
// characters the service refuses are made on the disk only.

#include "soakstep.h"

#include <QMap>
#include <QStringList>

#include <random>

class SoakGenerator
{
public:
    // What one side holds: files with their sizes, and folders.
    struct Side
    {
        QMap<QString, qint64> files;
        QStringList folders;
    };

    explicit SoakGenerator(std::mt19937& rng) : m_rng(rng) {}

    SoakStep change(bool cloud, const Side& side);
    int below(int bound) { return bound <= 0 ? 0 : int(m_rng() % unsigned(bound)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    using Verb = bool (SoakGenerator::*)(bool cloud, const Side& side, SoakStep& step);
    bool create(bool cloud, const Side& side, SoakStep& step);
    bool edit(const Side& side, bool sameSize, SoakStep& step);
    bool editSameSize(bool cloud, const Side& side, SoakStep& step);
    bool editResized(bool cloud, const Side& side, SoakStep& step);
    bool rename(bool cloud, const Side& side, SoakStep& step);
    bool moveItem(bool cloud, const Side& side, SoakStep& step);
    bool removeFile(bool cloud, const Side& side, SoakStep& step);
    bool removeFolder(bool cloud, const Side& side, SoakStep& step);
    bool makeFolder(bool cloud, const Side& side, SoakStep& step);

    QString pick(const QStringList& list) { return list.isEmpty() ? QString() : list.at(below(list.size())); }
    QString fileName(bool cloud);
    QString folderName(bool cloud);
    int size();
    QString anyFolder(const Side& side);   // "" is the folder's root
    static bool taken(const Side& side, const QString& path);

    std::mt19937& m_rng;
    quint32 m_tags = 0;
};

// "a/b/c" -> "a/b"; "c" -> "".
QString parentOf(const QString& path);
QString joinPath(const QString& folder, const QString& name);

#endif // SOAKGENERATOR_H
