#ifndef LOCALRENAME_H
#define LOCALRENAME_H

#include <QString>

#include <functional>

// A local item that a request renamed so that the service would accept its
// name. The new name stays only when the cloud operation succeeds: a
// request that fails undoes it, so nothing is renamed behind the user's
// back for an upload, rename or folder creation that never happened.
class LocalRename
{
public:
    // A name held elsewhere than on the disk (by a document the cloud keeps
    // though the disk no longer has it): skipped as if it were on the disk.
    using TakenName = std::function<bool(const QString&)>;

    // Renames parentDir/from (both single names) to `to`, or, when that is
    // taken, to the first free name of renameWithoutClash; remembers it when
    // it worked. Gives back the item's new name; empty when no rename was
    // made (never onto an existing item).
    QString apply(const QString& parentDir, const QString& from, const QString& to,
                  const TakenName& taken = TakenName());
    // Remembers a rename that was made elsewhere.
    void record(const QString& parentDir, const QString& from, const QString& to);
    // Gives the item its old name back, unless that name is taken again.
    bool undo();
    // The cloud operation succeeded: the new name stays.
    void keep();
    bool isPending() const { return m_pending; }

    // Tries of renameWithoutClash: the base name, then " - 1" to " - 10".
    static const int maxAttempts = 11;
    // Renames the item oldName inside dirPath to baseName, or to
    // baseName + " - N" when that is taken, never onto an existing item.
    // Gives back the name the item has afterwards: oldName when no try
    // succeeded. An item that is not on disk takes baseName.
    static QString renameWithoutClash(const QString& dirPath, const QString& baseName,
                                      const QString& oldName, const TakenName& taken = TakenName());
    const QString& oldName() const { return m_from; }
    const QString& newName() const { return m_to; }

private:
    QString m_parentDir;
    QString m_from;
    QString m_to;
    bool m_pending = false;
};

#endif // LOCALRENAME_H
