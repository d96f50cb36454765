// The one pairing rule, as tables: how two cloud folders lie to each other
// (by ids along the path where known, by cleaned path otherwise), which
// listed folder a new pairing meets and what the refusal names, another
// account's local folders, and the free local path a share is proposed at.
// Where a default folder is made when the database lists none: past every
// folder that carries the default folder's marker (named after the cloud
// folder, whatever the local folder's number) unless the settings or the
// marker's id tell it as this account's own.

#include "engine/foldermodel/defaultfolderplace.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// The relation table keeps a column of this enum, and QTest stores and fetches column values
// through their meta type.
Q_DECLARE_METATYPE(FolderPairingRule::Relation)

namespace {

// "cloudPath|ids" with ids joined by ","; "share:ID" after a second "|"
// makes a followed share.
FolderPairingRule::Place place(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char('|'));
    // Skipping empty parts turns a missing id field into an empty list; otherwise a place without
    // ids would carry one empty id.
    FolderPairingRule::Place out = FolderPairingRule::placeOf(
        parts.value(0), parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    // mid(6) drops the six characters of "share:", so "share:f1" leaves the id "f1". Lines without
    // it keep whatever shareId placeOf gave.
    if (parts.value(2).startsWith(QLatin1String("share:")))
        out.shareId = parts.value(2).mid(6);
    return out;
}

} // namespace

// QTest pairs the slots by name: it calls x_data() to build the table, then x() once per row. The
// class has no fields, so each test builds its folders, temporary directories and settings anew,
// and no row depends on an earlier one.
class TestFolderPairingRule : public QObject
{
    Q_OBJECT

private slots:
    void relation_data();
    void relation();
    void check_data();
    void check();
    void freePath_data();
    void freePath();
    void defaultPlace_data();
    void defaultPlace();
    void defaultPlaceInTheHomeFolder_data();
    void defaultPlaceInTheHomeFolder();
    void markedFolder_data();
    void markedFolder();
};

// The expected value is read from a's side: Around means a holds b, Inside means a lies within b.
// Swapping a and b in a row therefore also swaps these two.
void TestFolderPairingRule::relation_data()
{
    // The values streamed into each row must follow the order and types of the columns, as QTest
    // checks them only at run time.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<FolderPairingRule::Relation>("expected");
    using R = FolderPairingRule;

    QTest::newRow("same path") << "vmos://Documents/Quorvel" << "vmos://Documents/Quorvel" << R::Same;
    // Doubled slashes, a trailing slash and "." segments must not make one cloud folder look like
    // two.
    QTest::newRow("same path, cleaned") << "vmos://Documents//Quorvel/" << "vmos://Documents/./Quorvel"
                                        << R::Same;
    QTest::newRow("parent of the default") << "vmos://Documents" << "vmos://Documents/Quorvel" << R::Around;
    QTest::newRow("inside") << "vmos://Documents/Quorvel/photos" << "vmos://Documents/Quorvel" << R::Inside;
    // The bare drive has no path segment of its own, yet it must count as the parent of everything
    // on that drive.
    QTest::newRow("the drive holds all") << "vmos://" << "vmos://Work" << R::Around;
    // "Documents/Quorvel2" starts with the text "Documents/Quorvel" but is its sibling, so a plain
    // prefix comparison would wrongly say Inside.
    QTest::newRow("name that begins alike") << "vmos://Documents/Quorvel2" << "vmos://Documents/Quorvel"
                                            << R::Apart;
    QTest::newRow("another drive") << "lib://Documents/Quorvel" << "vmos://Documents/Quorvel" << R::Apart;
    QTest::newRow("case counts") << "vmos://documents/quorvel" << "vmos://Documents/Quorvel" << R::Apart;
    // The path text after the drive is the same, but without a drive the place cannot be matched
    // to one.
    QTest::newRow("no drive") << "Documents/Quorvel" << "vmos://Documents/Quorvel" << R::Apart;
    // Ids tell what paths cannot: a folder renamed or moved in the cloud.
    QTest::newRow("same id, renamed") << "vmos://Work|7" << "vmos://Old|7" << R::Same;
    // The ids run from the top down to the folder itself. The listed folder's own id 5 stands in
    // the middle of 1,5,9, so a lies inside it although the paths "New/Sub" and "Gone" share
    // nothing.
    QTest::newRow("listed folder's id along the path") << "vmos://New/Sub|1,5,9" << "vmos://Gone|5"
                                                       << R::Inside;
    QTest::newRow("own id along the listed one's path") << "vmos://Gone|5" << "vmos://New/Sub|1,5,9"
                                                        << R::Around;
    // Both sides carry the same text as id, and still it must not link them; the paths decide, and
    // A and B are apart.
    QTest::newRow("placeholders are no ids") << "vmos://A|campaign" << "vmos://B|campaign" << R::Apart;
    // Either way of looking refuses: a path the ids do not link.
    QTest::newRow("different ids, same path") << "vmos://A|3" << "vmos://A|4" << R::Same;
    // Followed shares: one share followed twice, two shares of one name.
    QTest::newRow("one share twice") << "Favorites://Trip||share:f1" << "Favorites://Trip 2||share:f1"
                                     << R::Same;
    // The share id outweighs the path: equal paths with f1 and f2 are two different folders, just
    // as unequal paths with one id are the same folder in the row above.
    QTest::newRow("two shares of one name") << "Favorites://Trip||share:f1" << "Favorites://Trip||share:f2"
                                            << R::Apart;
    QTest::newRow("share against an own folder") << "Favorites://Quorvel||share:f1"
                                                 << "vmos://Documents/Quorvel" << R::Apart;
}

void TestFolderPairingRule::relation()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(FolderPairingRule::Relation, expected);
    QCOMPARE(FolderPairingRule::relation(place(a), place(b)), expected);
}

// The rows are judged against the fixed folders that check() builds: Quorvel (cloud id 2), the
// inactive Old, the suggested Offered, the followed share Trip (fav-1), and the folder Theirs of
// another account.
void TestFolderPairingRule::check_data()
{
    QTest::addColumn<QString>("wanted");     // a place line
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("except");     // local path of the listed folder being changed
    QTest::addColumn<QString>("inTheWay");   // the local path the refusal names; "" when allowed

    QTest::newRow("beside the default folder") << "vmos://Work" << "/home/u/Work" << "" << "";
    // The local path is new and free; the refusal comes from the cloud side alone and names the
    // local folder already paired there.
    QTest::newRow("the default folder's cloud folder") << "vmos://Documents/Quorvel" << "/home/u/Documents/Quorvel"
                                                       << "" << "/home/u/Quorvel";
    // The ids 1,3 do not contain the listed folder's id 2, so only the paths show that Documents
    // holds Documents/Quorvel. Ids that fail to link must not hide that.
    QTest::newRow("its parent, as the chooser offered it") << "vmos://Documents|1,3" << "/home/u/Work" << ""
                                                           << "/home/u/Quorvel";
    QTest::newRow("a folder inside it") << "vmos://Documents/Quorvel/photos" << "/home/u/Photos" << ""
                                        << "/home/u/Quorvel";
    // An inactive pairing still holds its cloud folder, since it can be switched on again with its
    // old places.
    QTest::newRow("a folder inside an inactive pairing") << "vmos://Old/Sub" << "/home/u/Sub" << ""
                                                         << "/home/u/Old";
    QTest::newRow("a suggested folder objects to nothing") << "vmos://Offered" << "/home/u/O" << "" << "";
    // Without the exception the folder would meet its own old pairing, as the cloud folder stays
    // the same and only the local path changes.
    QTest::newRow("the folder's own pairing, changed") << "vmos://Documents/Quorvel" << "/home/u/Moved"
                                                       << "/home/u/Quorvel" << "";
    // The cloud path "Trip (2)" differs from the listed "Trip", so only the share id fav-1 can
    // reveal the repetition.
    QTest::newRow("a share followed twice") << "Favorites://Trip (2)||share:fav-1" << "/home/u/Trip2" << ""
                                            << "/home/u/Trip";
    QTest::newRow("another user's share of the same name") << "Favorites://Trip||share:fav-2" << "/home/u/T2"
                                                           << "" << "";
    // Another account on this computer: its folder, one inside or around it.
    QTest::newRow("another account's folder") << "vmos://Mine" << "/home/u/Theirs" << "" << "/home/u/Theirs";
    QTest::newRow("inside another account's folder") << "vmos://Mine" << "/home/u/Theirs/x" << ""
                                                     << "/home/u/Theirs";
    QTest::newRow("around another account's folder") << "vmos://Mine" << "/home/u" << "" << "/home/u/Theirs";
}

// Builds the same listed folders for every row, asks for the pairing, and compares only the parts
// of the message that matter, so that its wording may change freely.
void TestFolderPairingRule::check()
{
    QFETCH(QString, wanted);
    QFETCH(QString, localPath);
    QFETCH(QString, except);
    QFETCH(QString, inTheWay);

    // Owns the folders until the end of the test, also when a failing check returns early. The
    // lists below hold plain pointers to them.
    std::vector<std::unique_ptr<SyncFolder>> owned;
    // The returned pointer stays valid while the vector grows, because only the unique_ptr moves
    // and not the folder it points to.
    auto listed = [&owned](const QString& local, const QString& cloud) {
        owned.emplace_back(new SyncFolder(local, cloud));
        return owned.back().get();
    };
    SyncFolder* quorvel = listed(QStringLiteral("/home/u/Quorvel"), QStringLiteral("vmos://Documents/Quorvel"));
    quorvel->setFolderType(1);
    // The listed folder's cloud id is kept in its snapshot; set here, it lets the rule compare by
    // id as well as by path.
    quorvel->snapshot()->setFolderId(QStringLiteral("2"));
    listed(QStringLiteral("/home/u/Old"), QStringLiteral("vmos://Old"))->setInactivated(true);
    listed(QStringLiteral("/home/u/Offered"), QStringLiteral("vmos://Offered"))->setSuggested(true);
    // A followed share is a folder of type 2 with a favorite id, which is what the share:ID part
    // of a place line is compared with.
    SyncFolder* trip = listed(QStringLiteral("/home/u/Trip"), QStringLiteral("Favorites://Trip"));
    trip->setFolderType(2);
    trip->setFavoriteId(QStringLiteral("fav-1"));
    QList<SyncFolder*> folders;
    // Stays null for rows with an empty exception, since no listed folder has an empty local path;
    // then every folder is checked.
    const SyncFolder* changed = nullptr;
    for (const auto& folder : owned) {
        folders << folder.get();
        if (folder->localPath() == except)
            changed = folder.get();
    }
    const QList<FolderPairingRule::OtherAccount> others{
        {QStringLiteral("other"), QStringLiteral("/home/u/Theirs")}};

    // The answer is a message for the user, and an empty string means that the pairing is allowed.
    const QString refusal = FolderPairingRule::check(place(wanted), localPath, folders, others, changed);
    if (inTheWay.isEmpty()) {
        QCOMPARE(refusal, QString());
    } else {
        // The quotes are part of the search. For the wanted path "/home/u/Theirs/x" they make sure
        // that "/home/u/Theirs" itself is named and not merely the start of the longer path.
        QVERIFY2(refusal.contains(QLatin1Char('"') + inTheWay + QLatin1Char('"')), qPrintable(refusal));
        // A folder of another account is not in this user's list, so the message must also say
        // whose it is.
        if (inTheWay.endsWith(QLatin1String("Theirs")))
            QVERIFY(refusal.contains(QStringLiteral("\"other\"")));
    }
}

// The base directory is added in freePath(), so that the rows can stay free of the temporary path.
void TestFolderPairingRule::freePath_data()
{
    QTest::addColumn<QStringList>("listed");   // local paths below the base
    QTest::addColumn<QStringList>("files");    // plain files below the base
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");     // below the base; "" for none

    QTest::newRow("free") << QStringList() << QStringList() << "Trip" << "Trip";
    // Numbering starts at 2, the unnumbered name counting as the first.
    QTest::newRow("the default folder's name") << QStringList{"Quorvel"} << QStringList() << "Quorvel"
                                               << "Quorvel (2)";
    QTest::newRow("the next one taken too") << QStringList{"Quorvel", "Quorvel (2)"} << QStringList()
                                            << "Quorvel" << "Quorvel (3)";
    // Trip itself is not listed, but it would be the parent of the listed "Trip/Day 1", so it is
    // not free either.
    QTest::newRow("a folder inside it") << QStringList{"Trip/Day 1"} << QStringList() << "Trip" << "Trip (2)";
    // An empty entry stands for the base itself. Every name below it would lie inside that folder,
    // so no number helps and there is no proposal.
    QTest::newRow("a folder around it") << QStringList{""} << QStringList() << "Trip" << "";
    // No folder is listed here; the name is taken only on disk, which the search must look at as
    // well.
    QTest::newRow("a file of that name") << QStringList() << QStringList{"Trip"} << "Trip" << "Trip (2)";
    // Joined to the base, ".." would lead out of it. This name and the one with a separator get no
    // proposal instead of a corrected one.
    QTest::newRow("no safe name") << QStringList() << QStringList() << ".." << "";
    QTest::newRow("a separator") << QStringList() << QStringList() << "a/b" << "";
}

void TestFolderPairingRule::freePath()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // A real directory is needed because files on disk count as taken too.
    QTemporaryDir base;
    std::vector<std::unique_ptr<SyncFolder>> owned;
    QList<SyncFolder*> folders;
    for (const QString& path : listed) {
        // cleanPath drops the trailing slash that an empty entry leaves, so that the listed path
        // equals the base exactly.
        owned.emplace_back(new SyncFolder(QDir::cleanPath(base.path() + QLatin1Char('/') + path),
                                          QStringLiteral("vmos://Sync/") + path));
        folders << owned.back().get();
    }
    for (const QString& file : files) {
        // Opening for writing is what creates the empty file; it is closed at the end of each
        // round.
        QFile made(base.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const QString got = FolderPathRule::freePath(base.path(), name, folders);
    // An empty expectation must stay an empty string, as joining it to the base would give a path
    // and not "no proposal".
    QCOMPARE(got, expected.isEmpty() ? QString() : base.filePath(expected));
}

void TestFolderPairingRule::defaultPlace_data()
{
    // Folders below the documents folder: "name" a plain folder,
    // "name=id" one with the default folder's marker holding id,
    // "name:Other=id" one with the marker of a sync folder called Other.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("remembered");   // the settings' place of this account's folder
    QTest::addColumn<QString>("ownId");        // the id of this account's cloud folder
    QTest::addColumn<QStringList>("others");   // the database's folders of other accounts
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("passedOver");
    QTest::addColumn<bool>("found");

    // Two marked folders as two accounts would leave them; which one is this account's own depends
    // on the other columns of each row.
    const QStringList two{"Quorvel=101", "Quorvel (2)=202"};
    QTest::newRow("nothing there") << QStringList() << "" << "" << QStringList() << "Quorvel" << QStringList()
                                   << false;
    // A folder without a marker belongs to no pairing, so its name is used as it is, and neither
    // passed over nor reported as found.
    QTest::newRow("a plain folder of the user") << QStringList{"Quorvel"} << "" << "" << QStringList() << "Quorvel"
                                                << QStringList() << false;
    // With no settings and no own id, a marker cannot be told as one's own. It then counts as
    // someone else's, and the next number is taken.
    QTest::newRow("another's folder, no settings") << QStringList{"Quorvel=101"} << "" << "" << QStringList()
                                                   << "Quorvel (2)" << QStringList{"Quorvel"} << false;
    QTest::newRow("another's numbered folder too") << two << "" << "" << QStringList() << "Quorvel (3)"
                                                   << QStringList{"Quorvel", "Quorvel (2)"} << false;
    QTest::newRow("own folder by its id") << two << "" << "101" << QStringList() << "Quorvel" << QStringList()
                                          << true;
    // The search must not stop at the first foreign marker: 101 is passed over, and 202 in the
    // numbered folder matches.
    QTest::newRow("own numbered folder by its id") << two << "" << "202" << QStringList() << "Quorvel (2)"
                                                   << QStringList{"Quorvel"} << true;
    // The settings are enough without any id, and the folder still counts as found by its marker.
    QTest::newRow("own numbered folder by the settings") << two << "Quorvel (2)" << "" << QStringList()
                                                         << "Quorvel (2)" << QStringList{"Quorvel"} << true;
    QTest::newRow("an id of neither") << two << "" << "303" << QStringList() << "Quorvel (3)"
                                      << QStringList{"Quorvel", "Quorvel (2)"} << false;
    // Quorvel is skipped because the database lists it, and it is left out of passedOver; only the
    // folder known by its marker alone is reported there.
    QTest::newRow("the database's other account, then a marked one")
            << two << "" << "" << QStringList{"Quorvel"} << "Quorvel (3)" << QStringList{"Quorvel (2)"} << false;
    // The marker's name is that of another sync folder, so this Quorvel is part of that one and
    // cannot become a default folder.
    QTest::newRow("inside another sync folder") << QStringList{"Quorvel:Documents=55"} << "" << "" << QStringList()
                                                << "Quorvel (2)" << QStringList{"Quorvel"} << false;
}

void TestFolderPairingRule::defaultPlace()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, remembered);
    QFETCH(QString, ownId);
    QFETCH(QStringList, others);
    QFETCH(QString, expected);
    QFETCH(QStringList, passedOver);
    QFETCH(bool, found);
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Sends the settings to a temporary directory, so the real ones are neither read nor changed.
    // Both calls must come before the first QSettings object, which takes up format and path when
    // constructed.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QTemporaryDir base;
    auto below = [&base](const QString& name) { return QDir::toNativeSeparators(base.filePath(name)); };
    for (const QString& line : folders) {
        // Cuts the id first and then the marker name: "Quorvel:Documents=55" becomes
        // "Quorvel:Documents" and then "Quorvel".
        const QString name = line.section(QLatin1Char('='), 0, 0).section(QLatin1Char(':'), 0, 0);
        QVERIFY(QDir().mkpath(base.filePath(name)));
        if (!line.contains(QLatin1Char('=')))
            continue;
        // Takes what lies between ":" and "=", "Documents" in the example above. Without a ":" the
        // marker is that of a default folder.
        const QString syncName = line.contains(QLatin1Char(':'))
                                         ? line.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0)
                                         : DefaultFolderPlace::folderName();
        QVERIFY(Utility::createLocalFolderIdFile(base.filePath(name), line.section(QLatin1Char('='), 1), syncName));
    }
    const QString user = QStringLiteral("demo");
    // Removing the user's key also removes everything below it, so a row without a remembered
    // place starts with none.
    QSettings().remove(user);
    if (!remembered.isEmpty())
        DefaultFolderPlace::remember(user, below(remembered));
    QList<FolderPairingRule::OtherAccount> otherAccounts;
    for (const QString& name : others)
        otherAccounts.append(FolderPairingRule::OtherAccount{QStringLiteral("robin"), base.filePath(name), 1});
    // Keeps the content of each file in the marked folders before choose() runs, to compare it
    // afterwards. Hidden files are included so that a marker with a hidden name is not missed.
    const QMap<QString, QByteArray> markers = [&base]() {
        QMap<QString, QByteArray> all;
        for (const QString& dir : QDir(base.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : QDir(base.filePath(dir)).entryList(QDir::Files | QDir::Hidden)) {
                QFile read(base.filePath(dir + QLatin1Char('/') + file));
                all.insert(dir + QLatin1Char('/') + file, read.open(QIODevice::ReadOnly) ? read.readAll() : "?");
            }
        return all;
    }();

    const DefaultFolderPlace::Placement got = DefaultFolderPlace::choose(base.path(), user, ownId, otherAccounts);
    QCOMPARE(got.path, below(expected));
    QStringList expectedPassed;
    for (const QString& name : passedOver)
        expectedPassed << below(name);
    // The order counts as well: folders are reported in the order in which they were tried.
    QCOMPARE(got.passedOver, expectedPassed);
    QCOMPARE(got.foundByMarker, found);
    // The place asks for the account's own cloud id only when the settings
    // cannot tell a marked folder at the usual place.
    const DefaultFolderPlace::Holder usual =
            DefaultFolderPlace::holderOf(base.filePath(QStringLiteral("Quorvel")), user, QString());
    // For "Quorvel=101" with nothing remembered this is true, even in rows that have an own id,
    // because the question comes before that id is known. A plain or absent Quorvel, or a
    // remembered place, makes it false.
    QCOMPARE(DefaultFolderPlace::needsOwnCloudId(QStringList{ base.path() }, user),
             remembered.isEmpty() && usual == DefaultFolderPlace::Another);
    // Looking is all it does: no marker is written or changed.
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        // A marker that was removed fails at open, a rewritten one at the comparison.
        QFile read(base.filePath(it.key()));
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), it.value());
    }
}

void TestFolderPairingRule::defaultPlaceInTheHomeFolder_data()
{
    // The account's default folder was made in the home folder when there
    // was no documents folder; one appeared since, where another account's
    // default folder now lies. Database and settings are gone.
    QTest::addColumn<QString>("homeMarker");  // id in home/Quorvel's marker, "" for no folder there
    QTest::addColumn<QString>("ownId");       // the id of this account's cloud folder
    QTest::addColumn<QString>("expected");    // relative to the home folder
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("numberedMarker");  // id in home/"Quorvel (2)"'s marker, "" for no folder there

    // The own folder wins although it is not in the documents folder, so the account goes on with
    // its files instead of starting a second folder.
    QTest::newRow("own folder in the home folder") << "101" << "101" << "Quorvel" << true << "";
    // The home folder is only searched for the own folder. When none is found there, the new place
    // is below Documents, numbered because Quorvel there holds 202.
    QTest::newRow("another's folder in the home folder") << "303" << "101" << "Documents/Quorvel (2)" << false << "";
    // The folder may well be the account's own, but without the id nothing proves it, so it is
    // left alone.
    QTest::newRow("own id not known") << "101" << "" << "Documents/Quorvel (2)" << false << "";
    QTest::newRow("nothing in the home folder") << "" << "101" << "Documents/Quorvel (2)" << false << "";
    // Made numbered in the home folder, beside another account's folder.
    QTest::newRow("own numbered folder in the home folder") << "303" << "101" << "Quorvel (2)" << true << "101";
    QTest::newRow("another's numbered folder in the home folder")
            << "303" << "101" << "Documents/Quorvel (2)" << false << "404";
}

void TestFolderPairingRule::defaultPlaceInTheHomeFolder()
{
    QFETCH(QString, homeMarker);
    QFETCH(QString, ownId);
    QFETCH(QString, expected);
    QFETCH(bool, found);
    QFETCH(QString, numberedMarker);
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkpath(documents + QStringLiteral("/Quorvel")));
    // The id 202 is not the own id in any row, so the documents folder always holds another
    // account's default folder.
    QVERIFY(Utility::createLocalFolderIdFile(documents + QStringLiteral("/Quorvel"), QStringLiteral("202"),
                                             DefaultFolderPlace::folderName()));
    if (!homeMarker.isEmpty()) {
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Quorvel"))));
        QVERIFY(Utility::createLocalFolderIdFile(home.filePath(QStringLiteral("Quorvel")), homeMarker,
                                                 DefaultFolderPlace::folderName()));
    }
    if (!numberedMarker.isEmpty()) {
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Quorvel (2)"))));
        QVERIFY(Utility::createLocalFolderIdFile(home.filePath(QStringLiteral("Quorvel (2)")), numberedMarker,
                                                 DefaultFolderPlace::folderName()));
    }
    const QString user = QStringLiteral("demo");
    QSettings().remove(user);

    // A marked folder at either usual place sends for the account's own id.
    QVERIFY(DefaultFolderPlace::needsOwnCloudId(QStringList{ documents, home.path() }, user));
    // The first argument is where a new folder would be made; the last lists further places where
    // an own folder may already lie.
    const DefaultFolderPlace::Placement got = DefaultFolderPlace::choose(
            documents, user, ownId, QList<FolderPairingRule::OtherAccount>(), QStringList{ home.path() });
    QCOMPARE(got.path, QDir::toNativeSeparators(home.filePath(expected)));
    QCOMPARE(got.foundByMarker, found);
}

void TestFolderPairingRule::markedFolder_data()
{
    // Folders below a base: "path" a plain folder, "path:Name=id" one with
    // the marker of a sync folder called Name holding id.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("local");      // the local half of the pairing
    QTest::addColumn<QString>("cloud");      // "vmos://Photos|1,7": the cloud half with its ids
    QTest::addColumn<QString>("going");      // a folder whose pairing was just removed
    QTest::addColumn<QString>("expected");   // the marked folder in the way, "" for none

    // An ordinary subfolder without a marker does not stand in the way of a pairing.
    QTest::newRow("nothing marked") << QStringList{"Photos/Sub"} << "Photos" << "vmos://Photos|1,7" << ""
                                    << "";
    // The marker's 7 is the last id of the cloud half, so this is the same pairing made again, and
    // the marked subfolders below belong to it.
    QTest::newRow("its own marker and subfolders")
            << QStringList{"Photos:Photos=7", "Photos/Sub:Photos=9"} << "Photos" << "vmos://Photos|1,7" << ""
            << "";
    // Name and place agree, but 8 is not 7: the files belong to another cloud folder that happens
    // to have the same name.
    QTest::newRow("its name, another cloud folder's id")
            << QStringList{"Photos:Photos=8", "Photos/Sub:Photos=9"} << "Photos" << "vmos://Photos|1,7" << ""
            << "Photos";
    QTest::newRow("its name, its id not known yet: the first run compares")
            << QStringList{"Photos:Photos=8"} << "Photos" << "vmos://Photos" << "" << "";
    QTest::newRow("another sync folder's root") << QStringList{"Quorvel (2):Quorvel=8"} << "Quorvel (2)"
                                                << "vmos://Photos|1,7" << "" << "Quorvel (2)";
    // Markers in subfolders carry the name of their sync folder, here Photos, with the subfolder's
    // own id. The chosen folder is itself marked, so it is named and not the root above it.
    QTest::newRow("another sync folder's subfolder")
            << QStringList{"Shelf/Photos:Photos=8", "Shelf/Photos/Sub:Photos=9"} << "Shelf/Photos/Sub"
            << "vmos://Sub|3" << "" << "Shelf/Photos/Sub";
    // The chosen folder has no marker, so the search must also go up through its parents.
    QTest::newRow("a plain folder inside a marked one")
            << QStringList{"Shelf/Photos:Photos=8", "Shelf/Photos/New"} << "Shelf/Photos/New" << "vmos://New|4"
            << "" << "Shelf/Photos";
    // Here the search goes down, and it must reach a marker several levels below the chosen
    // folder.
    QTest::newRow("around a marked folder") << QStringList{"Shelf/a/b/Photos:Photos=8"} << "Shelf"
                                            << "vmos://Shelf|5" << "" << "Shelf/a/b/Photos";
    // Markers of a pairing that is being removed may still lie on disk. While the folder is set as
    // going, neither its own marker nor those below it count.
    QTest::newRow("around a folder whose pairing was removed")
            << QStringList{"Shelf/a/Photos:Photos=8", "Shelf/a/Photos/Sub:Photos=9"} << "Shelf"
            << "vmos://Shelf|5" << "Shelf/a/Photos" << "";
}

void TestFolderPairingRule::markedFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, local);
    QFETCH(QString, cloud);
    QFETCH(QString, going);
    QFETCH(QString, expected);
    QTemporaryDir base;
    for (const QString& line : folders) {
        // The path ends at the first ":", and mkpath also creates missing parents, so a row need
        // not list Shelf before "Shelf/Photos".
        const QString path = base.filePath(line.section(QLatin1Char(':'), 0, 0));
        QVERIFY(QDir().mkpath(path));
        if (line.contains(QLatin1Char(':')))
            QVERIFY(Utility::createLocalFolderIdFile(path, line.section(QLatin1Char('='), 1),
                                                     line.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0)));
    }
    const FolderPairingRule::Place place = FolderPairingRule::placeOf(
            cloud.section(QLatin1Char('|'), 0, 0),
            cloud.section(QLatin1Char('|'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Must be set before both lookups below, as both read the markers on disk.
    if (!going.isEmpty())
        FolderMarker::setGoing(base.filePath(going));
    const QString marked = FolderPairingRule::markedFolder(place, base.filePath(local));
    // With no listed folders and no other accounts, a marked folder is the only thing that can
    // cause a refusal.
    const QString refusal = FolderPairingRule::check(place, base.filePath(local), QList<SyncFolder*>(),
                                                     QList<FolderPairingRule::OtherAccount>());
    // Cleared before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the folder set as going for later rows.
    if (!going.isEmpty())
        FolderMarker::setGone(base.filePath(going));
    QCOMPARE(marked, expected.isEmpty() ? QString() : base.filePath(expected));
    // The check refuses with the folder named, and takes the rest.
    if (expected.isEmpty()) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    } else {
        QVERIFY2(refusal.contains(QLatin1Char('"') + base.filePath(expected) + QLatin1Char('"')), qPrintable(refusal));
    }
}

// Provides main() with an application object and runs the slots. The class is declared in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(TestFolderPairingRule)
#include "tst_folderpairingrule.moc"
