#include "records/localdb/databaseutility.h"

#include "records/localdb/facades/folderdbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlField>

namespace {

const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

// Times with milliseconds, or in the older form without them.
QDateTime readTime(const QVariant& value)
{
    const QString text = value.toString();
    const QDateTime precise = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss.zzz");
    return precise.isValid() ? precise : QDateTime::fromString(text, timeFormat);
}

bool readFlag(const QVariant& value)
{
    return value.toString() == "true";
}

} // namespace

SyncFolder* DatabaseUtility::rowSFToSyncFolder(QSqlRecord record)
{
    int id = -1;
    QString name, localPath, cloudPath, folderId;
    int method = 0, mode = 0, type = 0;
    QDateTime created, lastRun;
    bool inactivated = false, encrypted = false, compressed = false;

    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        const QVariant value = record.value(i);
        if (column == "id")
            id = value.toInt();
        else if (column == "name")
            name = value.toString();
        else if (column == "local_path")
            localPath = value.toString();
        else if (column == "cloud_path")
            cloudPath = value.toString();
        else if (column == "folder_method")
            method = value.toInt();
        else if (column == "folder_mode")
            mode = value.toInt();
        else if (column == "folder_id")
            folderId = value.toString() == "-1" ? QString() : value.toString();
        else if (column == "created")
            created = readTime(value);
        else if (column == "folder_type")
            type = value.toInt();
        else if (column == "last_run")
            lastRun = readTime(value);
        else if (column == "inactivated")
            inactivated = readFlag(value);
        else if (column == "encrypted")
            encrypted = readFlag(value);
        else if (column == "compressed")
            compressed = readFlag(value);
    }

    SyncFolder* folder = new SyncFolder(localPath, cloudPath, nullptr);
    folder->setId(id);
    folder->setName(name);
    folder->setFolderSyncMode(method);
    folder->setFolderMode(mode);
    if (Snapshot* snapshot = folder->snapshot()) {
        snapshot->setFolderId(folderId);
        snapshot->setCreated(created);
    }
    folder->setFolderType(type);
    folder->setInactivated(inactivated);
    folder->setEncrypted(encrypted);
    folder->setCompressed(compressed);
    folder->setConfirmed(true);
    if (!lastRun.isNull()) {
        qDebug() << folder->name() << "Set last sync time: " << lastRun.toString(timeFormat);
        folder->setLastSync(lastRun);
    }
    return folder;
}

SnapshotEntry* DatabaseUtility::rowDocToSnapshotEntry(SnapshotEntry* parent, QSqlRecord record)
{
    QString name, folderId, documentId, checksum, mainChecksum;
    qint64 size = 0;
    QDateTime modified;

    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        const QVariant value = record.value(i);
        if (column == "name")
            name = value.toString();
        else if (column == "folder_id")
            folderId = value.toString();
        else if (column == "document_id")
            documentId = value.toString();
        else if (column == "size")
            size = value.toString().toLongLong(nullptr, 10);
        else if (column == "modified_date")
            modified = readTime(value);
        else if (column == "checksum")
            checksum = value.toString();
        else if (column == "main_checksum")
            mainChecksum = value.toString();
    }

    SnapshotEntry* entry = new SnapshotEntry(parent, name, size, modified);
    entry->setChecksum(checksum);
    entry->setFolderId(folderId);
    entry->setIname(name);
    entry->setIsize(size);
    entry->setImodified(modified);
    entry->setDocumentId(documentId);
    entry->setMainChecksum(mainChecksum);
    return entry;
}

SnapshotEntry* DatabaseUtility::rowFolToSnapshotEntry(SnapshotEntry* parent, QSqlRecord record)
{
    QString name, rootFolderId, childFolderId, creationDate;
    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        const QVariant value = record.value(i);
        if (column == "name")
            name = value.toString();
        else if (column == "root_folder_id")
            rootFolderId = value.toString();
        else if (column == "child_folder_id")
            childFolderId = value.toString();
        else if (column == "creation_date")
            creationDate = value.toString();
    }
    if (rootFolderId == childFolderId)
        return nullptr;

    SnapshotEntry* entry = new SnapshotEntry(parent, name, name);
    entry->setFolderId(childFolderId);
    entry->setChecksum(creationDate);
    return entry;
}

bool DatabaseUtility::LessThanSort(const SyncFolder* a, const SyncFolder* b)
{
    return a->lessThan(b);
}

bool DatabaseUtility::clearDeletedFolders()
{
    return FolderDBFacade::clearAllDeletedFolders();
}
