#ifndef LEGACYFIXTURE_H
#define LEGACYFIXTURE_H

// Legacy user files written by the tests in the old format: a "settings"
// document element with the user's attributes and "syncfolder" elements.

#include "../../support/settingsdb.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace Legacy {

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A folder element with a small snapshot: one subfolder holding one file.
inline QString folderElement(const QString& name, const QString& rootId)
{
    return "<syncfolder name=\"" + name + "\" path=\"/home/anna/" + name + "\" cloudPath=\"vmos://" + name
           + "\" hasSynchronized=\"true\" lastSync=\"2024-03-04 05:06:07\" folderSyncMode=\"1\""
             " upload=\"true\" download=\"true\" stopped=\"false\">"
             "<snapshot path=\"/home/anna/" + name + "\" created=\"2022-01-01 10:00:00\" name=\"" + name
           + "\" folderId=\"" + rootId + "\" files=\"1\" bytes=\"5\">"
             "<folder path=\"sub\" name=\"sub\" folderId=\"" + rootId + "1\" checksum=\"2022-01-01 10:00:00\">"
             "<file name=\"a.txt\" size=\"5\" modified=\"2022-01-02 03:04:05\" quorvelFolderId=\"" + rootId
           + "1\" quorvelDocumentId=\"" + rootId + "2\" checksum=\"c0ffee\" iname=\"a.txt\" isize=\"5\""
             " imodified=\"2022-01-02 03:04:05\" /></folder></snapshot></syncfolder>";
}

inline QByteArray settingsDocument(const QString& attributes, const QString& folders = QString())
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings user=\"someone-else\" " + attributes + ">"
            + folders + "</settings>")
        .toUtf8();
}

// Removes every legacy file and backup of earlier tests from the data folder.
inline void clearDataFolder()
{
    QDir folder(SettingsDb::dataFolder());
    folder.mkpath(".");
    const QStringList names = folder.entryList({"*.xml"}, QDir::Files);
    for (const QString& name : names)
        folder.remove(name);
    QDir(folder.filePath("backup")).removeRecursively();
}

} // namespace Legacy

#endif // LEGACYFIXTURE_H
