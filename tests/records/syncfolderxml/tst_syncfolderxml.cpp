// The XML forms of sync folders and snapshots: the legacy "syncfolder" and
// "snapshot" elements (both snapshot forms, read into a real cache.db) and
// the configuration element that other devices parse.

#include "../../support/settingsdb.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDomDocument>
#include <QScopedPointer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

using namespace SettingsDb;

namespace {

// Also fixes how a missing date looks in the comparisons: an invalid QDateTime gives an empty
// string here, so an unset time shows up as an empty field.
const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

// The caller supplies the document, so that the tree stays alive for as long as the returned
// element is in use. A text that does not parse only produces a warning; the failure then appears
// in the checks of the calling test.
QDomElement parseElement(QDomDocument& document, const QString& text)
{
    QString error;
    // False switches namespace processing off, so element and attribute names are taken just as
    // they are written.
    if (!document.setContent(text, false, &error))
        qWarning() << "unparsable fixture:" << error << text;
    return document.documentElement();
}

// Reads through a DOM that lasts only for this call. The caller owns the returned folder; the
// tests here hold it in a QScopedPointer.
SyncFolder* readFolder(const QString& text)
{
    QDomDocument document;
    return SyncFolder::fromXml(parseElement(document, text), true);
}

// One line per entry, depth first, with every field the forms carry.
void dumpEntry(const SnapshotEntry* entry, int depth, QStringList& lines)
{
    // The indent of two blanks per level makes the depth part of the compared text, so an entry
    // that lands under the wrong parent changes its line even when its own fields agree.
    QStringList fields = {QString(depth * 2, ' ') + (entry->isFile() ? "file" : "folder"), entry->name(),
                          entry->folderId(), entry->checksum()};
    if (entry->isFile()) {
        fields << entry->iname() << QString::number(entry->size()) << QString::number(entry->isize())
               << entry->modified().toString(timeFormat) << entry->imodified().toString(timeFormat)
               << entry->documentId() << (entry->tooLarge() ? "tooLarge" : "");
    } else {
        fields << entry->path();
    }
    // An unset flag still adds an empty field, which keeps the number of fields constant for files
    // and for folders and makes two dumps easy to compare line by line.
    fields << (entry->skip() ? "skip" : "");
    lines << fields.join('|');
    for (int i = 0; i < entry->childCount(); ++i)
        dumpEntry(entry->child(i), depth + 1, lines);
}

// The first line describes the snapshot itself and names the root; the children of the root follow
// at depth 0. The totals of files and bytes are not part of the dump, so a test that cares about
// them has to check them separately.
QStringList dump(const Snapshot* snapshot)
{
    QStringList lines = {snapshot->path() + "|" + snapshot->folderId() + "|"
                         + snapshot->created().toString(timeFormat) + "|" + snapshot->rootEntry()->name()};
    for (int i = 0; i < snapshot->rootEntry()->childCount(); ++i)
        dumpEntry(snapshot->rootEntry()->child(i), 0, lines);
    return lines;
}

// Documents come first, then folders, both sorted by id. Two imports therefore compare equal
// whatever the order in which they inserted their rows.
QStringList snapshotRows()
{
    return rows("SELECT owner, name, root_folder_id, folder_id, document_id, size, modified_date, checksum "
                "FROM syncfolder_document_table ORDER BY document_id")
           + rows("SELECT owner, name, root_folder_id, folder_id, child_folder_id, creation_date "
                  "FROM syncfolder_folder_table ORDER BY child_folder_id");
}

// Names that XML and the escaping of the old forms get wrong most easily.
const QString ampersandText = QStringLiteral("Tom &amp; Jerry.txt");
// Holds all five characters that XML has predefined entities for: both kinds of quote, both angle
// brackets and a bare ampersand.
const QString quoted = QStringLiteral("say \"hi\" <now> & 'then'.txt");
const QString accented = QString::fromUtf8("Zoë ✓ Ärger.txt");

// Builds a file that counts as synchronised: the synchronised size and time equal the current
// ones, and the checksum is made from the document id, so "201" gives "md5201". Tests change
// single fields through the returned pointer to get the special cases.
SnapshotEntry* addFile(SnapshotEntry* parent, const QString& name, const QString& documentId, qint64 size = 10)
{
    const QDateTime modified(QDate(2023, 4, 5), QTime(6, 7, 8));
    auto* file = new SnapshotEntry(parent, name, size, modified);
    // Copied at this moment, so the parent must have its folder id before files are added to it.
    file->setFolderId(parent->folderId());
    file->setDocumentId(documentId);
    file->setChecksum("md5" + documentId);
    file->setIsize(size);
    file->setImodified(modified);
    parent->appendChild(file);
    return file;
}

SnapshotEntry* addFolder(SnapshotEntry* parent, const QString& name, const QString& id)
{
    // The name is passed for the path too. That holds as long as the folder sits directly under
    // the root, as both folders of folderWithTree() do; a deeper one would need a longer path.
    auto* folder = new SnapshotEntry(parent, name, name);
    folder->setFolderId(id);
    // For folders this field carries a date text, the same as in the hand-written fixtures below,
    // and not a digest.
    folder->setChecksum("2022-02-02 02:02:02");
    parent->appendChild(folder);
    return folder;
}

// A synchronised folder with a tree of every kind of entry the writers keep.
SyncFolder* folderWithTree()
{
    // Both paths contain an ampersand, angle brackets and quotes, so the attributes of the folder
    // element are put to the test as well as the entry names.
    auto* folder = new SyncFolder("/home/anna/A & <B> \"docs\"", "vmos://A & <B> \"docs\"");
    folder->setLastSync(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    Snapshot* snapshot = folder->snapshot();
    // Set before the tree is built, because addFile() takes the folder id from the parent entry.
    snapshot->setFolderId("100");
    snapshot->setCreated(QDateTime(QDate(2021, 1, 1), QTime(1, 1, 1)));
    SnapshotEntry* root = snapshot->rootEntry();
    addFile(root, ampersandText, "201");
    SnapshotEntry* sub = addFolder(root, quoted, "101");
    addFile(sub, accented, "202", 2048);
    // The only entry given a synchronised name that differs from its current name. A writer or
    // reader that mixed up the two would change the dump.
    addFile(sub, "renamed.txt", "203")->setIname("old name.txt");
    // Its 5 bytes must not appear in the totals that writersRoundTrip() checks, since files marked
    // as too large are not counted.
    SnapshotEntry* big = addFile(sub, "big.iso", "204", 5);
    big->setTooLarge(true);
    // Left without children on purpose: the reader drops what lies inside a skipped folder, as
    // snapshotEntryEdgeCases() shows, so a child here could not survive the round trip.
    SnapshotEntry* skipped = addFolder(root, "skipped", "102");
    skipped->setSkip(true);
    return folder;
}

// Entries the writers leave out; they are not part of the expected tree.
void addUnwritten(SnapshotEntry* root)
{
    // A synchronised size of -1 stands for a file that was never synchronised. Such a file is
    // neither written nor counted in the totals.
    addFile(root, "never synchronised.txt", "")->setIsize(-1);
    // Keeps its synchronised size of 10. The entry is left out of the written tree but still
    // counts in the totals, which is what the sums in writersRoundTrip() rely on.
    addFile(root, "unreadable.txt", "205")->setChecksum("unavailable");
}

// An empty cache.db holding the row of user 42, whom the rows belong to.
bool freshDatabaseWithUser()
{
    // The insert runs only when the new database could be set up; either failure makes the result
    // false, which the callers check with QVERIFY.
    return freshDatabase()
           && exec("INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
                   "VALUES(42, 'anna', 'false', '', 'MAX')");
}

} // namespace

// The tests share no folder objects, only the database on disk. QtTest calls init() before each
// test function and again before each data row, so all of them start with nothing but the user
// row. A test that reads two forms and compares their rows has to renew the database itself in
// between.
class TestSyncFolderXml : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void folderElementDefaults_data();
    void folderElementDefaults();
    void folderElementStoresRowsWithTheSnapshotId();
    void snapshotFormsGiveTheSameTree();
    void snapshotEntryEdgeCases();
    void writersRoundTrip();
    void snapshotWithoutEntriesStoresRoot();
    void streamFormKeepsTheSettings();
    void stagingNameIsNeverWrittenAsSynchronisedName();
    void configElementByteExact();
    void configElementReadByParser_data();
    void configElementReadByParser();
};

void TestSyncFolderXml::init()
{
    // A failure here keeps the test function from running, so no test works on rows left by an
    // earlier one.
    QVERIFY(freshDatabaseWithUser());
}

// Each row gives only the attributes under test and the full state expected from them. The paths
// alone give an empty name, mode 0, method 0, backup on, the other flags off, folder type 0,
// favorite type -1, not synchronised, state 0 and an empty last field for the missing time.
void TestSyncFolderXml::folderElementDefaults_data()
{
    QTest::addColumn<QString>("attributes");
    // name|mode|method|hotsync|backup|overwrite|ignore|inactivated|type|favoriteType|hasSync|state|lastSync
    QTest::addColumn<QString>("expected");

    // A missing upload attribute reads as on and a missing download attribute as off, which gives
    // mode 0. Backup is the one conflict flag that is on by default.
    QTest::newRow("only the paths") << "path=\"/p\" cloudPath=\"vmos://X\""
                                    << "|0|0|false|true|false|false|false|0|-1|false|0|";
    QTest::newRow("icloudPath when cloudPath empty") << "path=\"/p\" cloudPath=\"\" icloudPath=\"vmos://I\" name=\"n\""
                                                     << "n|0|0|false|true|false|false|false|0|-1|false|0|";
    // With both directions on the mode would be 2, but folderSyncType 1 brings it down to 1.
    QTest::newRow("both flags, folderSyncType 1")
        << "path=\"/p\" cloudPath=\"vmos://X\" upload=\"true\" download=\"true\" folderSyncType=\"1\""
        << "|1|0|false|true|false|false|false|0|-1|false|0|";
    // Upload is not given and still counts as on, so adding download alone is enough for mode 2.
    QTest::newRow("both flags") << "path=\"/p\" cloudPath=\"vmos://X\" download=\"true\""
                                << "|2|0|false|true|false|false|false|0|-1|false|0|";
    // Switching upload off gives mode 1 even though download is not mentioned at all.
    QTest::newRow("download only") << "path=\"/p\" cloudPath=\"vmos://X\" upload=\"false\""
                                   << "|1|0|false|true|false|false|false|0|-1|false|0|";
    // The value 5 is not kept as it is. The hotsync attribute decides instead: true gives method
    // 1, and the next row, which lacks it, gives method 0.
    QTest::newRow("folderSyncMode 5 with hotsync")
        << "path=\"/p\" cloudPath=\"vmos://X\" folderSyncMode=\"5\" hotsync=\"true\""
        << "|0|1|true|true|false|false|false|0|-1|false|0|";
    QTest::newRow("folderSyncMode 5 without hotsync") << "path=\"/p\" cloudPath=\"vmos://X\" folderSyncMode=\"5\""
                                                      << "|0|0|false|true|false|false|false|0|-1|false|0|";
    // A folderSyncMode of 1 is taken at its word, so hotsync="false" cannot turn live
    // synchronisation off.
    QTest::newRow("folderSyncMode 1 wins over hotsync")
        << "path=\"/p\" cloudPath=\"vmos://X\" folderSyncMode=\"1\" hotsync=\"false\""
        << "|0|1|true|true|false|false|false|0|-1|false|0|";
    QTest::newRow("conflict flags and stopped")
        << "path=\"/p\" cloudPath=\"vmos://X\" backup=\"false\" overwrite=\"true\" ignore=\"true\" stopped=\"true\""
        << "|0|0|false|false|true|true|true|0|-1|false|0|";
    // The start of the cloud path is enough for folder type 2; neither foldertype nor
    // favoritefolder is present.
    QTest::newRow("Favorites path is a share")
        << "path=\"/p\" cloudPath=\"Favorites://S\" favoritetype=\"2\" favoriteId=\"9\" download=\"true\""
        << "|2|0|false|true|false|false|false|2|2|false|0|";
    // The quorvelfolder flag is looked at before the three signs of a share given here, so the
    // type is 1. The favorite type stays -1 because no favoritetype is given.
    QTest::newRow("quorvelfolder before share signs")
        << "path=\"/p\" cloudPath=\"Favorites://S\" quorvelfolder=\"true\" foldertype=\"2\" favoritefolder=\"true\""
        << "|0|0|false|true|false|false|false|1|-1|false|0|";
    // Favorite type 0 forces mode 1, although both directions are asked for. The favoritefolder
    // flag makes this a share of type 2 even with an ordinary cloud path.
    QTest::newRow("read-only share downloads")
        << "path=\"/p\" cloudPath=\"vmos://S\" favoritefolder=\"true\" favoritetype=\"0\" favoriteId=\"9\""
           " upload=\"true\" download=\"true\" folderSyncType=\"2\""
        << "|1|0|false|true|false|false|false|2|0|false|0|";
    // Type 3 is not kept: it becomes 0 here, and 2 in the next row, where the cloud path begins
    // with Favorites.
    QTest::newRow("foldertype 3 ordinary") << "path=\"/p\" cloudPath=\"vmos://X\" foldertype=\"3\""
                                           << "|0|0|false|true|false|false|false|0|-1|false|0|";
    QTest::newRow("foldertype 3 under Favorites") << "path=\"/p\" cloudPath=\"Favorites://X\" foldertype=\"3\""
                                                  << "|0|0|false|true|false|false|false|2|-1|false|0|";
    // A synchronised folder starts in state 6 and not 0, and only then is the time taken over.
    QTest::newRow("synchronised") << "path=\"/p\" cloudPath=\"vmos://X\" hasSynchronized=\"true\""
                                     " lastSync=\"2024-05-06 07:08:09\""
                                  << "|0|0|false|true|false|false|false|0|-1|true|6|2024-05-06 07:08:09";
    // The flag alone decides on the synchronised state. A time that cannot be read leaves state 6
    // in place and merely gives an empty last field.
    QTest::newRow("lastSync unparsable") << "path=\"/p\" cloudPath=\"vmos://X\" hasSynchronized=\"true\""
                                            " lastSync=\"soon\""
                                         << "|0|0|false|true|false|false|false|0|-1|true|6|";
    // The comparison is case-sensitive: "TRUE" does not count as true, and the valid time beside
    // it is ignored as well.
    QTest::newRow("hasSynchronized TRUE") << "path=\"/p\" cloudPath=\"vmos://X\" hasSynchronized=\"TRUE\""
                                             " lastSync=\"2024-05-06 07:08:09\""
                                          << "|0|0|false|true|false|false|false|0|-1|false|0|";
}

void TestSyncFolderXml::folderElementDefaults()
{
    QFETCH(QString, attributes);
    QFETCH(QString, expected);
    // The element has no snapshot child, so the values come from the attributes and the defaults
    // alone.
    QScopedPointer<SyncFolder> folder(readFolder("<syncfolder " + attributes + "/>"));
    const auto flag = [](bool value) { return QString(value ? "true" : "false"); };
    // The order must match the column list given in the data function, since the fields are
    // compared by position in one joined string. A mismatch then shows the whole state at once.
    const QStringList actual = {folder->name(),
                                QString::number(folder->folderMode()),
                                QString::number(folder->folderSyncMode()),
                                flag(folder->isLiveSync()),
                                flag(folder->backup()),
                                flag(folder->overwrite()),
                                flag(folder->ignore()),
                                flag(folder->isInactivated()),
                                QString::number(folder->folderType()),
                                QString::number(folder->favoriteType()),
                                flag(folder->hasSynchronized()),
                                QString::number(folder->syncState()),
                                folder->lastSync().toString(timeFormat)};
    QCOMPARE(actual.join('|'), expected);
    QVERIFY(folder->isConfirmed());
}

void TestSyncFolderXml::folderElementStoresRowsWithTheSnapshotId()
{
    // Reading is expected to store the folder as well: no separate save is called before the
    // tables are queried below.
    QScopedPointer<SyncFolder> share(readFolder(
        "<syncfolder name=\"Shared &amp; co\" path=\"/home/anna/Shared\" cloudPath=\"Favorites://Shared\""
        " foldertype=\"2\" favoriteId=\"555\" favoritetype=\"2\" sharingUsername=\"bob\" webShareId=\"ws9\""
        " download=\"true\" folderSyncType=\"2\" hasSynchronized=\"true\" lastSync=\"2024-01-02 03:04:05\">"
        "<snapshot path=\"/home/anna/Shared\" created=\"2020-02-03 04:05:06\" name=\"Shared\" folderId=\"900\"/>"
        "</syncfolder>"));
    QVERIFY(share->id() != -1);
    QCOMPARE(share->name(), QString("Shared & co"));
    QCOMPARE(share->snapshot()->folderId(), QString("900"));
    // The folder id and the creation time of the row come from the nested snapshot element; the
    // syncfolder element itself carries neither. The last run comes from its lastSync attribute.
    QCOMPARE(rows("SELECT name, local_path, cloud_path, folder_id, created, folder_type, folder_mode, last_run "
                  "FROM syncfolder_table"),
             QStringList{"Shared & co|/home/anna/Shared|Favorites://Shared|900|2020-02-03 04:05:06|2|2|"
                         "2024-01-02 03:04:05"});
    // The settings of a share go to a table of their own, not into the folder row.
    QCOMPARE(rows("SELECT favorite_id, favorite_type, sharing_username, webshare_id FROM favorite_table"),
             QStringList{"555|2|bob|ws9"});
    // The root's own row, under the snapshot's id.
    QCOMPARE(rows("SELECT name, root_folder_id, folder_id, child_folder_id FROM syncfolder_folder_table"),
             QStringList{"Shared|900|900|900"});
}

// Traces the escaping of one name through both forms. In the long form "&amp;amp;" becomes "&amp;"
// when the XML is parsed, and that is the name. In the short form "&amp;amp;amp;" becomes
// "&amp;amp;" on parsing and needs one more unescaping to reach "&amp;". A reader that treated
// both forms alike would get one of them wrong.
void TestSyncFolderXml::snapshotFormsGiveTheSameTree()
{
    // The same tree in the two forms as older clients wrote them: the long
    // form escaped once by hand, the short form escaped by hand and again
    // by its stream writer.
    const QString longForm =
        "<snapshot path=\"/home/anna/D\" created=\"2021-01-01 01:01:01\" files=\"2\" bytes=\"30\" name=\"D\""
        " folderId=\"100\">"
        "<file name=\"Tom &amp;amp; Jerry.txt\" size=\"10\" modified=\"2023-04-05 06:07:08\" quorvelFolderId=\"100\""
        " quorvelDocumentId=\"201\" checksum=\"c1\" iname=\"Tom &amp;amp; Jerry.txt\" isize=\"10\""
        " imodified=\"2023-04-05 06:07:08\" />"
        "<folder path=\"a &amp; &lt;b&gt;\" name=\"a &amp; &lt;b&gt;\" folderId=\"101\" checksum=\"2022-02-02 02:02:02\" >\n"
        "<file name=\"x&amp;y.txt\" size=\"20\" modified=\"2023-04-05 06:07:08\" quorvelFolderId=\"101\""
        " quorvelDocumentId=\"202\" checksum=\"c2\" iname=\"x&amp;y.txt\" isize=\"20\""
        " imodified=\"2023-04-05 06:07:08\" /></folder>\n</snapshot>";
    const QString shortForm =
        "<snapshot path=\"/home/anna/D\" created=\"2021-01-01 01:01:01\" files=\"2\" bytes=\"30\" name=\"D\""
        " folderId=\"100\">"
        "<file n=\"Tom &amp;amp;amp; Jerry.txt\" s=\"10\" m=\"2023-04-05 06:07:08\" cfid=\"100\" cdid=\"201\""
        " c=\"c1\" cn=\"Tom &amp;amp;amp; Jerry.txt\" cs=\"10\" cm=\"2023-04-05 06:07:08\"/>"
        "<folder n=\"a &amp;amp; &amp;lt;b&amp;gt;\" p=\"a &amp;amp; &amp;lt;b&amp;gt;\" fid=\"101\""
        " c=\"2022-02-02 02:02:02\">"
        "<file n=\"x&amp;amp;y.txt\" s=\"20\" m=\"2023-04-05 06:07:08\" cfid=\"101\" cdid=\"202\" c=\"c2\""
        " cn=\"x&amp;amp;y.txt\" cs=\"20\" cm=\"2023-04-05 06:07:08\"/></folder></snapshot>";

    QDomDocument longDocument;
    QScopedPointer<Snapshot> fromLong(Snapshot::fromXml(parseElement(longDocument, longForm), true));
    // Taken before the database is replaced, because the next line discards these rows.
    const QStringList longRows = snapshotRows();
    // The second import must start from the same empty state, or rows of the first would mix with
    // its own.
    QVERIFY(freshDatabaseWithUser());
    QDomDocument shortDocument;
    QScopedPointer<Snapshot> fromShort(Snapshot::fromXml(parseElement(shortDocument, shortForm), true));

    QCOMPARE(dump(fromShort.data()), dump(fromLong.data()));
    QCOMPARE(snapshotRows(), longRows);
    QCOMPARE(fromLong->rootEntry()->child(0)->name(), ampersandText);
    QCOMPARE(fromLong->rootEntry()->child(1)->name(), QString("a & <b>"));
    // Two files of 10 and 20 bytes, one under the root and one in the subfolder.
    QCOMPARE(fromShort->files(), 2);
    QCOMPARE(fromShort->bytes(), 30);
    // Two documents, the root folder and the subfolder. The count also rules out that the
    // comparison above passed on two empty lists.
    QCOMPARE(longRows.size(), 4);
}

void TestSyncFolderXml::snapshotEntryEdgeCases()
{
    QDomDocument document;
    // The fixture mixes long and short attribute names, even within a single element, to show
    // which one is used and what a missing one turns into.
    QScopedPointer<Snapshot> snapshot(Snapshot::fromXml(
        parseElement(document,
                     "<snapshot path=\"/p\" name=\"p\" folderId=\"100\">"
                     "<file n=\"plain.txt\" s=\"3\" m=\"2023-01-01 00:00:00\" c=\"abc\"/>"
                     "<file n=\"cs.txt\" s=\"4\" c=\"d\" cfid=\"100\" cdid=\"301\" cs=\"40\"/>"
                     "<file name=\"both.txt\" cfid=\"100\" cdid=\"302\" isize=\"50\" cs=\"99\" tl=\"yes\"/>"
                     "<folder n=\"skipped\" p=\"skipped\" fid=\"101\" c=\"d\" sk=\"t\">"
                     "<file n=\"ignored.txt\" cdid=\"303\" cs=\"1\"/></folder>"
                     "<other n=\"x\"/></snapshot>"),
        true));
    SnapshotEntry* root = snapshot->rootEntry();
    // Three files and the skipped folder; the unknown element "other" adds no entry.
    QCOMPARE(root->childCount(), 4);

    // No synchronised size: never synchronised, no ids, no row.
    SnapshotEntry* plain = root->child(0);
    QCOMPARE(plain->isize(), -1);
    QCOMPARE(plain->documentId(), QString());
    QCOMPARE(plain->checksum(), QString("abc"));
    QVERIFY(plain->isLoaded());
    QCOMPARE(rowCount("syncfolder_document_table", "name = 'plain.txt'"), 0);

    // The synchronised size is read from "cs" and is independent of the current size, which is 4
    // here.
    QCOMPARE(root->child(1)->isize(), 40);
    // When both spellings are present the long one wins: 50 from "isize", not 99 from "cs".
    QCOMPARE(root->child(2)->isize(), 50);
    QCOMPARE(root->child(2)->size(), 0);
    // The flag was given as "yes", so the reader accepts more than the literal "true".
    QVERIFY(root->child(2)->tooLarge());
    // Document 303 is absent because its folder is skipped: a file inside it yields neither an
    // entry nor a row.
    QCOMPARE(rows("SELECT document_id FROM syncfolder_document_table ORDER BY 1"),
             (QStringList{"301", "302"}));

    SnapshotEntry* skipped = root->child(3);
    QVERIFY(skipped->skip());
    QCOMPARE(skipped->childCount(), 0);
}

void TestSyncFolderXml::writersRoundTrip()
{
    QScopedPointer<SyncFolder> original(folderWithTree());
    // Dumped before the unwritten entries are added, so this is the tree that should come back
    // after writing and reading.
    const QStringList expected = dump(original->snapshot());
    addUnwritten(original->snapshot()->rootEntry());

    // The long form inside the string writer's folder element.
    const QString longText = original->toXml();
    QScopedPointer<SyncFolder> fromLong(readFolder(longText));
    QCOMPARE(fromLong->name(), original->name());
    QCOMPARE(fromLong->localPath(), original->localPath());
    QCOMPARE(fromLong->cloudPath(), original->cloudPath());
    QCOMPARE(dump(fromLong->snapshot()), expected);
    // Kept for comparison with the short form, which is read into a new database further down.
    const QStringList longRows = snapshotRows();

    // The short form through the stream writer.
    QString shortText;
    QXmlStreamWriter writer(&shortText);
    // The XML goes to the stream and ends up in shortText; the returned string is expected to be
    // empty.
    QCOMPARE(original->writeXml(&writer), QString());
    QVERIFY(freshDatabaseWithUser());
    QScopedPointer<SyncFolder> fromShort(readFolder(shortText));
    QCOMPARE(fromShort->name(), original->name());
    QCOMPARE(fromShort->localPath(), original->localPath());
    QCOMPARE(dump(fromShort->snapshot()), expected);
    QCOMPARE(snapshotRows(), longRows);

    // Totals are recomputed from the whole tree: every synchronised file
    // that is neither skipped nor too large, written or not.
    QDomDocument document;
    const QDomElement snapshot = parseElement(document, shortText).firstChildElement("snapshot");
    // The four files are 201, 202, 203 and 205, giving 10 + 2048 + 10 + 10 = 2078 bytes. Document
    // 204 is too large and the file without an id was never synchronised, so neither counts, while
    // 205 counts although it is not written.
    QCOMPARE(snapshot.attribute("files"), QString("4"));
    QCOMPARE(snapshot.attribute("bytes"), QString("2078"));
    QCOMPARE(snapshot.attribute("bytesDocuments"), QString("2078"));
    QCOMPARE(snapshot.attribute("bytesOther"), QString("0"));
}

void TestSyncFolderXml::snapshotWithoutEntriesStoresRoot()
{
    QDomDocument document;
    // The false at the end asks for the snapshot without its entries. The file element is passed
    // over, and the count of 9 in the attribute is not believed either: the total is 0.
    QScopedPointer<Snapshot> snapshot(Snapshot::fromXml(
        parseElement(document, "<snapshot path=\"/p\" name=\"p\" folderId=\"100\" files=\"9\">"
                               "<file n=\"a\" cdid=\"1\" cfid=\"100\" c=\"x\" cs=\"1\"/></snapshot>"),
        false));
    QCOMPARE(snapshot->rootEntry()->childCount(), 0);
    QCOMPARE(snapshot->files(), 0);
    QVERIFY(snapshot->rootEntry()->isLoaded());
    // The root row is stored all the same, with the snapshot's id both as root and as child.
    QCOMPARE(rows("SELECT root_folder_id, child_folder_id FROM syncfolder_folder_table"), QStringList{"100|100"});
    QCOMPARE(rowCount("syncfolder_document_table"), 0);
}

void TestSyncFolderXml::streamFormKeepsTheSettings()
{
    // The settings below include several that differ from what the reader assumes for missing
    // attributes: overwrite on, backup off and inactivated on. If the writer left one of these
    // out, the default would take its place and the comparison would fail.
    SyncFolder share("/home/anna/Shared \"x\"", "Favorites://Shared \"x\"", "555", SyncFolder::CreateFavorite);
    share.setFolderMode(SyncFolder::UploadMode);
    share.setFolderSyncMode(0);
    share.setOverwrite(true);
    share.setBackup(false);
    share.setInactivated(true);
    share.setSharingUsername("bob & \"co\"");
    share.setWebShareId("ws<1>");
    share.setLastSync(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QString text;
    QXmlStreamWriter writer(&text);
    share.writeXml(&writer);

    QScopedPointer<SyncFolder> read(readFolder(text));
    // Puts the settings of both folders into the same order, so that one comparison covers them
    // all and a failure points to the first differing index.
    const auto summary = [](const SyncFolder* folder) {
        return QStringList{folder->localPath(), folder->cloudPath(), QString::number(folder->folderMode()),
                           QString::number(folder->folderSyncMode()), QString::number(folder->folderType()),
                           QString::number(folder->favoriteType()), folder->favoriteId(), folder->sharingUsername(),
                           folder->webShareId(), folder->overwrite() ? "overwrite" : "", folder->backup() ? "backup" : "",
                           folder->isInactivated() ? "inactivated" : "", folder->lastSync().toString(timeFormat)};
    };
    QCOMPARE(summary(read.data()), summary(&share));
    QVERIFY(read->id() != -1);
}

void TestSyncFolderXml::stagingNameIsNeverWrittenAsSynchronisedName()
{
    Snapshot snapshot("/p", QString(), "p");
    snapshot.setFolderId("100");
    SnapshotEntry* file = addFile(snapshot.rootEntry(), "movie.mkv", "201");
    // A synchronised name that still carries the suffix of an unfinished download, while the
    // current name is already the plain one.
    file->setIname("movie.mkv.parts_downloading_qvs");
    QString text;
    QXmlStreamWriter writer(&text);
    snapshot.writeXml(&writer);
    // The entry itself reports the plain name by now, not just the written text.
    QCOMPARE(file->iname(), QString("movie.mkv"));
    QVERIFY(!text.contains("parts_downloading"));
    QVERIFY(text.contains("cn=\"movie.mkv\""));
}

void TestSyncFolderXml::configElementByteExact()
{
    // A new folder shows the defaults: the name is taken from the last part of the path, both
    // directions are on, live synchronisation and backup are on, and the folder is inactivated.
    // Without a folder id the text "notSynced" is written, and lastSync is left out. The whole
    // string is compared, so the order and the spacing of the attributes count too.
    SyncFolder ordinary("/home/anna/Docs", "vmos://Docs");
    QCOMPARE(ordinary.toConfigXml(),
             QString("<syncfolder name=\"Docs\" path=\"/home/anna/Docs\" hasSynchronized=\"false\" upload=\"true\""
                     " download=\"true\" hotsync=\"true\" quorvelfolder=\"false\" favoritefolder=\"false\""
                     " conflict=\"backup\" cloudPath=\"vmos://Docs\" folderId=\"notSynced\" folderSyncMode=\"1\""
                     " folderMode=\"2\" foldertype=\"0\" inactivated=\"true\" />"));

    SyncFolder share("/home/anna/Shared", "Favorites://Shared", "555", SyncFolder::ReadFavorite);
    // Mode 1 is written three times over: as folderMode="1", upload="false" and download="true".
    // In the same way method 0 appears again as hotsync="false".
    share.setFolderMode(SyncFolder::DownloadMode);
    share.setFolderSyncMode(0);
    share.setBackup(false);
    share.setIgnore(true);
    share.setInactivated(false);
    share.setSharingUsername("bob");
    share.setWebShareId("ws1");
    share.snapshot()->setFolderId("900");
    // Setting the time is enough to make hasSynchronized true and to add the lastSync attribute;
    // no separate flag is set here.
    share.setLastSync(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(share.toConfigXml(),
             QString("<syncfolder name=\"Shared\" path=\"/home/anna/Shared\" hasSynchronized=\"true\""
                     " upload=\"false\" download=\"true\" hotsync=\"false\" quorvelfolder=\"false\""
                     " favoritefolder=\"true\" conflict=\"ignore\" cloudPath=\"Favorites://Shared\" folderId=\"900\""
                     " folderSyncMode=\"0\" folderMode=\"1\" foldertype=\"2\" inactivated=\"false\""
                     " lastSync=\"2024-01-02 03:04:05\" favoriteId=\"555\" favoritetype=\"0\" webShareId=\"ws1\""
                     " sharingUsername=\"bob\" />"));

    // Backup is already off and overwrite was not switched on, so no way of handling conflicts is
    // left and "none" is written.
    share.setIgnore(false);
    QVERIFY(share.toConfigXml().contains(" conflict=\"none\" "));
}

void TestSyncFolderXml::configElementReadByParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("double quote") << "My \"best\" files";
    // Unescaped, the first quote would end the value and the rest would be read as further
    // attributes. The test therefore also checks that inactivated is still "true" and foldertype
    // still "2".
    QTest::newRow("attribute injection") << "x\" inactivated=\"false\" foldertype=\"1";
    QTest::newRow("less than") << "a <b> c";
    QTest::newRow("ampersand") << "Tom & Jerry";
    // Looks escaped already but is plain text. Its ampersands have to be escaped again, or the
    // parser would return "a&b" and a quote.
    QTest::newRow("entity text") << "a&amp;b &quot;";
    QTest::newRow("apostrophe") << "O'Brien's";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë ✓ 日本");
    // A parser turns raw line breaks and tabs in an attribute value into blanks, so these survive
    // only if they are written as character references.
    QTest::newRow("line breaks and tab") << "one\ntwo\r\tthree";
}

void TestSyncFolderXml::configElementReadByParser()
{
    QFETCH(QString, text);
    // The same text goes into every free-text setting, so each row tries all the attributes that
    // carry such text at once.
    SyncFolder share("/home/anna/" + text, "Favorites://" + text, text, SyncFolder::UpdateFavorite);
    share.setName(text);
    share.setSharingUsername(text);
    share.setWebShareId(text);
    share.snapshot()->setFolderId(text);
    share.setLastSync(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    const QString xml = share.toConfigXml();

    // Another device reads the element with an XML parser.
    QXmlStreamReader reader(xml);
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name().toString(), QString("syncfolder"));
    // Kept before reading on, because the reader offers the attributes only while it stands on the
    // start element.
    const QXmlStreamAttributes attributes = reader.attributes();
    // Runs to the end of the text, so that an error behind the start tag is noticed too.
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString() + ": " + xml));

    // The 15 attributes of an ordinary folder plus lastSync, favoriteId, favoritetype, webShareId
    // and sharingUsername. An extra attribute produced by a badly escaped text would change the
    // count.
    QCOMPARE(attributes.size(), 20);
    QCOMPARE(attributes.value("name").toString(), text);
    QCOMPARE(attributes.value("path").toString(), "/home/anna/" + text);
    QCOMPARE(attributes.value("cloudPath").toString(), "Favorites://" + text);
    QCOMPARE(attributes.value("folderId").toString(), text);
    QCOMPARE(attributes.value("favoriteId").toString(), text);
    QCOMPARE(attributes.value("webShareId").toString(), text);
    QCOMPARE(attributes.value("sharingUsername").toString(), text);
    QCOMPARE(attributes.value("inactivated").toString(), QString("true"));
    QCOMPARE(attributes.value("foldertype").toString(), QString("2"));
    QCOMPARE(attributes.value("favoritetype").toString(), QString("2"));
    QCOMPARE(attributes.value("lastSync").toString(), QString("2024-01-02 03:04:05"));

    // The legacy string form parses as well and reads back the same texts.
    QDomDocument document;
    QVERIFY(document.setContent(share.toXml()));
    QCOMPARE(document.documentElement().attribute("name"), text);
    QCOMPARE(document.documentElement().attribute("cloudPath"), "Favorites://" + text);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Must come before the tests run, since init() creates a database for each of them.
    setUpDataLocation("SyncFolderXml");
    TestSyncFolderXml test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncfolderxml.moc"
