// The one folder-path rule, as one table of the cases of every caller (the
// tabs adding a folder or changing its path, the main window and the follow
// dialog taking a followed share, the share dialog asking which folder holds
// a path), on folders that exist in a temporary folder.

#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/syncfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// "path|name|type" with "|suggested" appended for a suggested folder; a
// path starting with "/" is below the temporary folder, others are taken
// as they are.
struct Listed {
    QString path;
    QString name;
    int type = 0;
    bool suggested = false;
};

Listed parse(const QString& line)
{
    const QStringList parts = line.split(QLatin1Char('|'));
    Listed listed;
    listed.path = parts.value(0);
    listed.name = parts.value(1);
    listed.type = parts.value(2).toInt();
    listed.suggested = parts.value(3) == QLatin1String("suggested");
    return listed;
}

} // namespace

class TestFolderPathRule : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void matching_data();
    void matching();
    void holdingFolder();
    void safeLocalPaths_data();
    void safeLocalPaths();
};

void TestFolderPathRule::rule_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<bool>>("answers");   // OK (true) or Cancel per question
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<QStringList>("removed");    // names handed to the remover

    const QString docs = QStringLiteral("/home/u/Docs|Docs|0");
    const QString quorvel = QStringLiteral("/home/u/Documents/Quorvel|Quorvel|1");

    // Same path.
    QTest::newRow("own folder at an own folder's path")
        << QStringList{docs} << "/home/u/Docs" << "Docs" << QList<bool>() << false
        << QList<int>{2} << QStringList();
    QTest::newRow("trailing separator changes nothing")
        << QStringList{docs} << "/home/u/Docs/" << "Docs" << QList<bool>() << false
        << QList<int>{2} << QStringList();
    QTest::newRow("a second default folder")
        << QStringList{quorvel} << "/home/u/Documents/Quorvel" << "Quorvel"
        << QList<bool>() << false << QList<int>{1} << QStringList();
    // Kinds are weighed alike: one local folder never feeds an own cloud
    // folder and another user's share, nor two shares, unasked.
    QTest::newRow("followed share at an own folder's path")
        << QStringList{docs} << "/home/u/Docs" << "Docs" << QList<bool>() << false
        << QList<int>{2} << QStringList();
    QTest::newRow("own folder at a followed share's path")
        << QStringList{QStringLiteral("/home/u/Shared|Shared|2")} << "/home/u/Shared" << "Shared"
        << QList<bool>() << false << QList<int>{2} << QStringList();
    QTest::newRow("followed share at the default folder's path")
        << QStringList{quorvel} << "/home/u/Documents/Quorvel" << "Trip" << QList<bool>() << false
        << QList<int>{1} << QStringList();
    QTest::newRow("followed share at a followed share's path")
        << QStringList{QStringLiteral("/home/u/Shared|Shared|2")} << "/home/u/Shared" << "Other"
        << QList<bool>() << false << QList<int>{2} << QStringList();
    QTest::newRow("at a suggested folder's path")
        << QStringList{QStringLiteral("/home/u/Docs|Docs|0|suggested")} << "/home/u/Docs"
        << "Docs" << QList<bool>() << true << QList<int>() << QStringList();

    // The new folder inside a listed one.
    QTest::newRow("directly inside, replaced")
        << QStringList{docs} << "/home/u/Docs/New" << "New" << QList<bool>{true} << true
        << QList<int>{4} << QStringList{QStringLiteral("Docs")};
    QTest::newRow("directly inside, cancelled")
        << QStringList{docs} << "/home/u/Docs/New" << "New" << QList<bool>{false}
        << false << QList<int>{4} << QStringList();
    QTest::newRow("two levels inside")
        << QStringList{docs} << "/home/u/Docs/a/New" << "New" << QList<bool>{false}
        << false << QList<int>{4} << QStringList();
    QTest::newRow("inside through a dot-dot part")
        << QStringList{docs} << "/home/u/Docs/x/../New" << "New" << QList<bool>{false}
        << false << QList<int>{4} << QStringList();
    QTest::newRow("inside a folder listed with a trailing separator")
        << QStringList{QStringLiteral("/home/u/Docs/|Docs|0")} << "/home/u/Docs/New" << "New"
        << QList<bool>{false} << false << QList<int>{4} << QStringList();
    QTest::newRow("inside the default folder")
        << QStringList{quorvel} << "/home/u/Documents/Quorvel/Sub" << "Sub"
        << QList<bool>() << false << QList<int>{3} << QStringList();
    QTest::newRow("followed share inside an own folder, cancelled")
        << QStringList{docs} << "/home/u/Docs/Shared" << "Shared" << QList<bool>{false}
        << false << QList<int>{4} << QStringList();
    QTest::newRow("own folder inside a followed share, replaced")
        << QStringList{QStringLiteral("/home/u/Shared|Shared|2")} << "/home/u/Shared/New" << "New"
        << QList<bool>{true} << true << QList<int>{4} << QStringList{QStringLiteral("Shared")};
    QTest::newRow("inside a suggested folder")
        << QStringList{QStringLiteral("/home/u/Docs|Docs|0|suggested")} << "/home/u/Docs/New"
        << "New" << QList<bool>() << true << QList<int>() << QStringList();

    // A listed folder inside the new one.
    QTest::newRow("around an own folder, replaced")
        << QStringList{docs} << "/home/u" << "u" << QList<bool>{true} << true
        << QList<int>{6} << QStringList{QStringLiteral("Docs")};
    QTest::newRow("around the default folder")
        << QStringList{quorvel} << "/home/u" << "u" << QList<bool>() << false
        << QList<int>{5} << QStringList();
    QTest::newRow("followed share around an own folder, cancelled")
        << QStringList{docs} << "/home/u" << "u" << QList<bool>{false} << false << QList<int>{6}
        << QStringList();

    // Names that merely begin alike are neither the same nor nested.
    QTest::newRow("sibling with a longer name")
        << QStringList{docs} << "/home/u/Docs2" << "Docs2" << QList<bool>() << true
        << QList<int>() << QStringList();
    QTest::newRow("sibling with a shorter name")
        << QStringList{QStringLiteral("/home/u/Photos2|Photos2|0")} << "/home/u/Photos" << "Photos"
        << QList<bool>() << true << QList<int>() << QStringList();

    // Every listed folder is weighed before the answer.
    QTest::newRow("a harmless sibling does not end the check")
        << QStringList{QStringLiteral("/home/u/Photos2|Photos2|0"),
                       QStringLiteral("/home/u/Photos/Trip|Trip|0")}
        << "/home/u/Photos" << "Photos" << QList<bool>{false} << false << QList<int>{6}
        << QStringList();
    QTest::newRow("a followed share and an own folder both asked about")
        << QStringList{QStringLiteral("/home/u/Docs|Docs|2"), docs}
        << "/home/u/Docs/New" << "New" << QList<bool>{true, false} << false << QList<int>{4, 4}
        << QStringList();
    QTest::newRow("two folders replaced together")
        << QStringList{QStringLiteral("/home/u/X/a|a|0"), QStringLiteral("/home/u/X/b|b|0")}
        << "/home/u/X" << "X" << QList<bool>{true, true} << true << QList<int>{6, 6}
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("replacement waits for the whole check")
        << QStringList{QStringLiteral("/home/u/A|A|0"), QStringLiteral("/home/u/A/B/Quorvel|Quorvel|1")}
        << "/home/u/A/B" << "B" << QList<bool>{true} << false << QList<int>{4, 5}
        << QStringList();

    // Folders without a usable path are passed over.
    QTest::newRow("suggested folder with a bare name")
        << QStringList{QStringLiteral("Docs|Docs|0|suggested"), QStringLiteral("|Empty|0")}
        << "/home/u/Docs" << "Docs" << QList<bool>() << true << QList<int>()
        << QStringList();
}

void TestFolderPathRule::rule()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, accepted);
    QFETCH(QList<int>, messages);
    QFETCH(QStringList, removed);

    QTemporaryDir root;
    auto below = [&root](const QString& p) {
        return p.startsWith(QLatin1Char('/')) ? root.path() + p : p;
    };
    std::vector<std::unique_ptr<SyncFolder>> owned;
    QList<SyncFolder*> folders;
    for (const QString& line : listed) {
        const Listed entry = parse(line);
        if (entry.path.startsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(below(entry.path)));
        const QString cloud = (entry.type == 2 ? QStringLiteral("Favorites://")
                                               : QStringLiteral("vmos://Sync/")) + entry.name;
        owned.emplace_back(new SyncFolder(below(entry.path), cloud));
        owned.back()->setFolderType(entry.type);
        owned.back()->setSuggested(entry.suggested);
        folders.append(owned.back().get());
    }
    QVERIFY(QDir().mkpath(below(path)));

    QList<int> shown;
    QList<bool> left = answers;
    QStringList gone;
    const bool result = FolderPathRule::check(
        below(path), name, folders,
        [&](const QString& title, const QString& text, bool okCancel) {
            // Each message names the listed folder in the way on a line of
            // its own.
            const QString named = text.section(QStringLiteral("\n\n"), -1);
            bool names = false;
            for (SyncFolder* folder : folders)
                names = names || named == FolderPathRule::inTheWayText(folder->localPath());
            [&] { QVERIFY2(names, qPrintable(text)); }();
            for (int m = 1; m <= 6; ++m) {
                const auto message = FolderPathRule::Message(m);
                if (FolderPathRule::messageText(message) + QStringLiteral("\n\n") + named == text) {
                    shown << m;
                    [&] { QCOMPARE(FolderPathRule::messageTitle(message), title); }();
                    [&] { QCOMPARE(okCancel, m == 4 || m == 6); }();
                }
            }
            return okCancel && !left.isEmpty() && left.takeFirst();
        },
        [&](SyncFolder* folder) { gone << folder->name(); });
    QCOMPARE(result, accepted);
    QCOMPARE(shown, messages);
    QCOMPARE(gone, removed);
}

void TestFolderPathRule::matching_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("relative"); // "-" when not inside or the same

    QTest::newRow("same") << "/a/b" << "/a/b" << "";
    QTest::newRow("same, trailing") << "/a/b/" << "/a/b" << "";
    QTest::newRow("child") << "/a/b/c" << "/a/b" << "c";
    QTest::newRow("grandchild") << "/a/b/c/d.txt" << "/a/b" << "c/d.txt";
    QTest::newRow("doubled separators") << "/a//b///c" << "/a/b" << "c";
    QTest::newRow("prefix of a name") << "/a/bc" << "/a/b" << "-";
    QTest::newRow("parent") << "/a" << "/a/b" << "-";
    QTest::newRow("relative against absolute") << "a/b/c" << "/a/b" << "-";
    QTest::newRow("empty") << "" << "/a/b" << "-";
    QTest::newRow("root holds all") << "/x" << "/" << "x";
}

void TestFolderPathRule::matching()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, relative);
    const QString got = FolderPathRule::relativePath(path, folder);
    if (relative == QLatin1String("-")) {
        QVERIFY(got.isNull());
        QVERIFY(!FolderPathRule::isInside(path, folder));
    } else {
        QCOMPARE(got, relative);
        QVERIFY(!got.isNull());
        QCOMPARE(FolderPathRule::isInside(path, folder), !relative.isEmpty());
        QCOMPARE(FolderPathRule::samePath(path, folder), relative.isEmpty());
    }
}

void TestFolderPathRule::holdingFolder()
{
    // The share dialog's question: which own folder holds a path.
    SyncFolder docs(QStringLiteral("/home/u/Docs"), QStringLiteral("vmos://Sync/Docs"));
    SyncFolder shared(QStringLiteral("/home/u/Shared"), QStringLiteral("Favorites://Shared"));
    shared.setFolderType(2);
    const QList<SyncFolder*> folders{&shared, &docs};
    QCOMPARE(FolderPathRule::holdingFolder(folders, QStringLiteral("/home/u/Docs/a.txt"), true), &docs);
    QCOMPARE(FolderPathRule::holdingFolder(folders, QStringLiteral("/home/u/Docs"), true), &docs);
    QVERIFY(!FolderPathRule::holdingFolder(folders, QStringLiteral("/home/u/Docs2/a.txt"), true));
    QVERIFY(!FolderPathRule::holdingFolder(folders, QStringLiteral("/home/u/Shared/a.txt"), true));
    QCOMPARE(FolderPathRule::holdingFolder(folders, QStringLiteral("/home/u/Shared/a.txt"), false), &shared);
}

void TestFolderPathRule::safeLocalPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "/home/u/Documents/Photos" << true;
    QTest::newRow("trailing separator") << "/home/u/Documents/Photos/" << true;
    QTest::newRow("relative") << "Photos" << false;
    QTest::newRow("dot-dot name") << "/home/u/Documents/.." << false;
    QTest::newRow("dot-dot inside") << "/home/u/Documents/../../etc" << false;
    QTest::newRow("dot") << "/home/u/Documents/." << false;
    QTest::newRow("root") << "/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFolderPathRule::safeLocalPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(FolderPathRule::isSafeLocalPath(path), safe);
}

QTEST_MAIN(TestFolderPathRule)
#include "tst_folderpathrule.moc"
