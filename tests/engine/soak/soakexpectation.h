#ifndef SOAKEXPECTATION_H
#define SOAKEXPECTATION_H

// What a round of random work must leave behind. Each side's files are
// followed from the start of the round through the generator's own changes
// (writes, removals, renames and moves); at the end every content that is
// still the newest on its side must be found, by digest, on the side(s)
// the folder mode says. A content is no longer the newest when the other
// side wrote over, removed or replaced the path it started the round at:
// the sync may then rightly carry that change over it.

#include "../endtoend/endtoendfixture.h"

#include <QSet>
#include <QStringList>

class SoakExpectation
{
public:
    enum Side { Local = 0, Cloud = 1 };

    // The files of both sides at the start of the round (folders are not
    // contents and are left out). diskNames: in an upload-only folder, the
    // cloud paths another device renamed in an earlier round, each with the
    // disk's path that the folder kept for it (the rename is never carried
    // to the disk): the same place under two names.
    SoakExpectation(const TreeView& local, const TreeView& cloud,
                    const QMap<QString, QString>& diskNames = QMap<QString, QString>());

    void write(Side side, const QString& path, const QString& digest);
    // folderOnly: the cloud holds a folder and a document under the path,
    // and the service takes the folder: the document stays where it is.
    void remove(Side side, const QString& path, bool folderOnly = false);
    void move(Side side, const QString& from, const QString& to, bool folderOnly = false);

    // The disk's path of a cloud path, through the renames in diskNames
    // (renames of renames chained when they were noted).
    static QString diskPlace(const QMap<QString, QString>& diskNames, const QString& cloudPath);

    // The contents that must be present and are not, one line each; empty
    // when nothing is lost. mode is SyncFolder::FolderMode.
    QStringList lost(int mode, const TreeView& diskAfter, const TreeView& cloudAfter) const;

private:
    struct Content
    {
        QString digest;
        QString origin;   // its path at the start of the round; empty when written in the round
    };
    using Files = QMap<QString, Content>;

    static bool isAtOrBelow(const QString& path, const QString& top);
    static bool isIn(const QString& path, const QString& top, bool folderOnly);
    // Whether the set holds the path, the case of its letters aside.
    static bool holdsPlace(const QSet<QString>& paths, const QString& path);
    // Whether the source wrote, or moved an item, onto a place the target's
    // content of a one-way folder holds or came from.
    bool sourceTookPlace(int source, const QString& key, const Content& content) const;
    // Whether the other side changed the place the content came from.
    bool replacedByOther(Side side, const Content& content) const;
    bool overwrittenByOther(Side side, const Content& content) const;
    // The round-start contents of the side at the places it wrote or moved.
    QSet<QString> replacedSourceContents(int source) const;

    Files m_files[2];
    QMap<QString, QString> m_start[2];  // path -> digest at the start of the round
    QSet<QString> m_written[2];        // paths written, and the origins written over
    QStringList m_removed[2];          // paths removed (with everything below), and their origins
    // The round-start files the side removed: digest -> where the round
    // began with it. A file written with those bytes is that file moved.
    QMultiMap<QString, QString> m_removedStarts[2];
    QSet<QString> m_arrived[2];        // the new paths of moves (a move onto a place writes over it)
    QMap<QString, QString> m_diskNames;  // cloud path -> the disk's path of that place
};

#endif // SOAKEXPECTATION_H
