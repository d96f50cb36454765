#ifndef LEGACYUSERFILES_H
#define LEGACYUSERFILES_H

#include <QDomDocument>
#include <QString>

// The files of the legacy per-user settings store, which the client only
// reads (once, to import them) and removes.
//
// All names derive from the user file's path "<folder>/<name>.xml", and only
// when <name> is a plain file name (not empty, ".", ".." and without "/" or
// NUL): then the backup twin is "<folder>/<name>_backup.xml", the declined
// invitations "<folder>/<name>fvxs.xml" and the kept copy
// "<folder>/backup/<name>.xml". Only the name's own ".xml" ending is
// replaced, never a ".xml" elsewhere in the folder or the name, so no
// derived path leaves the user file's folder.
class LegacyUserFiles
{
public:
    // The files beside the user file, whatever its name.
    explicit LegacyUserFiles(const QString& userFilePath);
    // The files of that user: the path must also end in "/<user name>.xml".
    LegacyUserFiles(const QString& userFilePath, const QString& userName);

    // False when the user file's path does not have the form above; every
    // derived path is then empty.
    bool isValid() const { return !m_stem.isEmpty(); }
    const QString& userFile() const { return m_userFile; }
    QString backupTwin() const;
    QString declinedInvitations() const;
    QString backupFolder() const;
    QString backupCopy() const;
    // The first of backupCopy(), "<folder>/backup/<name>-1.xml", "-2", ...
    // that does not exist yet, so an older copy is never overwritten.
    QString freeBackupCopy() const;

    // Reads the whole file and decodes it as UTF-8 up to the first NUL.
    // False when the file does not open for reading.
    static bool readText(const QString& path, QString* text);
    // Parses without namespace processing; errors give an empty document.
    static QDomDocument parse(const QString& text);

private:
    void init(const QString& userFilePath, bool checkName, const QString& userName);

    QString m_userFile;
    QString m_folder;
    QString m_stem;
};

#endif // LEGACYUSERFILES_H
