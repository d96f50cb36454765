#ifndef UTILITY_H
#define UTILITY_H

#include <QDateTime>
#include <QString>

// Static helpers shared by every subsystem. Each area adds its functions in a
// section of its own and implements them in a source file of its own
// (utility.cpp, utility_files.cpp, ...), so that the class stays one
// declaration.
class Utility
{
public:
    static QString appFolderPath;
    static QString xClientId;

    // ---- File names, checksums and folder-id marker files ----
    // (utility_files.cpp)
    static bool changeFileName(const QString& directory, const QString& oldName,
                               const QString& newName);
    static QString fileChecksum(const QString& path, qint64 partSize = -1,
                                QString* fullChecksum = nullptr);
    static int setFileCreatedTime(const QString& path, const QDateTime& created,
                                  const QDateTime& modified);
    static bool createLocalFolderIdFile(const QString& folder, const QString& folderId,
                                        const QString& syncFolderName);
    static QString readLocalFolderIdFile(const QString& parent, const QString& folderId,
                                         const QString& syncFolderName);
    static void removeLocalFolderIdFiles(const QString& folder, const QString& syncFolderName,
                                         bool recursive);
    // True when name is one path component that cannot leave its folder:
    // not empty, not "." or "..", and free of "/" and NUL. Names that come from
    // the cloud pass this check before they are joined to a local path.
    static bool isSafePathComponent(const QString& name);

    // ---- File categories ----
    // (utility_categories.cpp)
    enum FileCategory {
        Documents = 0,
        Pictures = 1,
        Music = 2,
        Video = 3,
        Other = 4,
        Unclassified = 5
    };
    static FileCategory fileCategory(const QString& name);
};

#endif // UTILITY_H
