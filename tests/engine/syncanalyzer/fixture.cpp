/*
 * Puts one sync folder into a known state on disk, in the snapshot and in the local database, so
 * that an analyzer can be run against it and its requests read back as strings. The process-wide
 * setup must come first, since the fixture's constructor writes the folder to the database opened
 * there. Tests then add synchronised files and folders, change the disk, and hand the analyzer a
 * cloud folder built by the listing helper. File entries and listed documents take their checksums
 * from the same hash function, so equal content means equal checksums on both sides.
 */
#include "fixture.h"

#include "records/localdb/sqmanager.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/trashcan.h"
#include "foundation/utils/utility.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

void AnalyzerFixture::setUpProcess()
{
    // Static, so the directory outlives this call and lasts until the program ends; the database
    // opened below and the trash stay usable for each test.
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName("QuorvelTest");
    QCoreApplication::setApplicationName("Analyzer");
    qRegisterMetaType<SyncRequest*>("SyncRequest*");
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>42</userid><drives><drive>"
        "<driveId>7</driveId><sysname>vmos</sysname><system>home</system>"
        "<quotaLimit>100000000000</quotaLimit><currentSize>0</currentSize>"
        "<maxFileSize>2147483648</maxFileSize></drive></drives>"
        "</vlm:loginResponse></soap:Body></soap:Envelope>");
    sqManager::instance()->deleteDB();
    QVERIFY(sqManager::instance()->openDB());
    QSqlQuery query(sqManager::database());
    // The user id is the one in the login response above, 42.
    QVERIFY(query.exec("INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
                       "VALUES(42, 'user42', 'false', '2024-01-01 00:00:00', 'DEFAULT')"));
}

CloudDrive* AnalyzerFixture::drive()
{
    return CloudProfile::instance()->driveBySysname("vmos");
}

// The spies are built on the analyzer before the body runs, so they record from its first signal.
// A dropped request is freed by deleteLater, so it stays readable until control returns to the
// event loop.
AnalyzerFixture::AnalyzerFixture(int mode, int folderType)
    : analyzer(nullptr, &user)
    , sent(&analyzer, &SyncAnalyzer::sendRequest)
    , dropped(&analyzer, &SyncAnalyzer::decrementCountersAndDelete)
{
    root = m_dir.path() + "/Sync";
    QDir().mkpath(root);
    folder = new SyncFolder(root, "vmos://Documents/Sync");
    folder->setFolderSyncMode(0);
    folder->setFolderMode(mode);
    folder->setFolderType(folderType);
    folder->snapshot()->setFolderId("1000");
    // The folder's row, which the snapshot's rows belong to.
    folder->insertIntoDB();
    SnapshotEntry::storeCloudId(folder->snapshot()->rootEntry(), QString());
    user.setDeviceName("pc1");
    user.setUserName("anna");
    // The analyzer gets the addresses of the fixture's own lists, so what it queues can be read
    // there directly.
    analyzer.init(&fileRequests, &folderRequests, &running, &small);
    // The controller's part: a dropped request leaves its list and is freed.
    QObject::connect(&analyzer, &SyncAnalyzer::decrementCountersAndDelete, &analyzer,
                     [](SyncRequest* request) { request->deleteLater(); });
}

AnalyzerFixture::~AnalyzerFixture()
{
    // Each list deletes what it holds, so a request may be in only one of the four when the
    // fixture ends.
    for (QList<SyncRequest*>* list : { &fileRequests, &folderRequests, &running, &small })
        qDeleteAll(*list);
    delete folder;
}

// A failed open returns from this helper only, and the caller carries on. The data is flushed when
// the file object is destroyed, so syncedFile then reads the final size and time.
void AnalyzerFixture::write(const QString& relative, const QByteArray& data)
{
    const QString path = abs(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

SnapshotEntry* AnalyzerFixture::syncedFile(const QString& relative, const QByteArray& data,
                                           const QString& documentId)
{
    write(relative, data);
    const QFileInfo info(abs(relative));
    const int slash = relative.lastIndexOf('/');
    // For "a/b/c.txt" the parent looked up is "a/b". Writing the file makes directories but no
    // entries, so nested parents need syncedFolder first.
    SnapshotEntry* parent = slash < 0 ? rootEntry() : folder->findEntry(relative.left(slash));
    auto* entry = new SnapshotEntry(parent, info.fileName(), info.size(), info.lastModified());
    entry->setFolderId(parent->folderId());
    entry->setDocumentId(documentId);
    entry->setChecksum(md5Of(data));
    entry->setIsize(info.size());
    SnapshotEntry::addChild(parent, entry);
    return entry;
}

SnapshotEntry* AnalyzerFixture::syncedFolder(const QString& relative, const QString& folderId)
{
    QDir().mkpath(abs(relative));
    const int slash = relative.lastIndexOf('/');
    SnapshotEntry* parent = slash < 0 ? rootEntry() : folder->findEntry(relative.left(slash));
    // Without a slash the index is -1, so mid(0) takes the whole path as the name.
    auto* entry = new SnapshotEntry(parent, parent->relativePath(false), relative.mid(slash + 1));
    entry->setFolderId(folderId);
    SnapshotEntry::addChild(parent, entry);
    Utility::createLocalFolderIdFile(abs(relative), folderId, folder->name());
    return entry;
}

void AnalyzerFixture::touch(const QString& relative, const QDateTime& time)
{
    // ReadWrite keeps the content, where WriteOnly alone would truncate it. The snapshot entry is
    // not updated, so it keeps its earlier time.
    QFile file(abs(relative));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList AnalyzerFixture::describe(const QList<SyncRequest*>& list)
{
    QStringList out;
    for (SyncRequest* request : list) {
        QStringList chain;
        // Follows the links from the listed request: types 1 and 2 with paths a and b give "1:a ->
        // 2:b", one string for the whole chain.
        for (SyncRequest* r = request; r; r = r->nextRequest())
            chain << QString::number(r->type()) + ":" + r->path();
        out << chain.join(" -> ");
    }
    return out;
}

QStringList AnalyzerFixture::names(const QString& relative) const
{
    QStringList out;
    const QFileInfoList list = QDir(relative.isEmpty() ? root : abs(relative))
                                   .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : list) {
        // Names with this prefix are left out, so expected lists need not mention them.
        if (info.fileName().startsWith(".qvfid"))
            continue;
        out << info.fileName() + (info.isDir() ? "/" : "");
    }
    return out;
}

// Returns -1 when the query fails, which keeps an error apart from a count of 0. The id goes into
// the SQL unquoted, so it has to be numeric.
int AnalyzerFixture::documentRows(const QString& documentId)
{
    QSqlQuery query(sqManager::database());
    if (!query.exec("SELECT count(*) FROM syncfolder_document_table WHERE document_id = " + documentId)
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

QStringList AnalyzerFixture::trashed()
{
    return QDir(Trashcan::homeTrashPath() + "/files").entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

Listing::Listing(const QString& id)
    : m_folder(new CloudFolder("vmos", "Sync", id, false))
{
}

Listing::~Listing()
{
    // The children are deleted through the folder, so this must come before the folder itself
    // goes. Pointers obtained from cloud() end here too.
    m_folder->deleteChildren();
    delete m_folder;
}

Listing& Listing::document(const QString& name, const QString& id, const QByteArray& content,
                           const QString& folderId)
{
    auto* info = new CloudFileInfo;
    info->setName(name);
    info->setId(id);
    info->setFolderId(folderId);
    info->setMd5(md5Of(content));
    info->setSize(content.size());
    // A fixed time, so a listed document's date does not depend on when the test runs.
    info->setModified(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    m_folder->addFileInfo(info);
    return *this;
}

Listing& Listing::folder(const QString& name, const QString& id)
{
    auto* child = new CloudFolder("vmos", name, id, false);
    // The child is tied to the listed folder by both id and pointer. The outer listing is
    // returned, so chained calls add siblings, not grandchildren.
    child->setFolderId(m_folder->id());
    child->setParentFolder(m_folder);
    m_folder->addChildFolder(child);
    return *this;
}
