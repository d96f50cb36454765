// The boxes of a full or write-locked drive and of a file above the upload
// limit: one at a time, names escaped, links kept; and the window's web
// links, caught through the desktop's URL handler.
#include "../dialogs/dialogtesting.h"
#include "../../support/urlcatcher.h"

#include "gui/mainwindow/driveproblemnotices.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"
#include "gui/mainwindow/weblinks.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

using namespace DialogTesting;

// Drives the drive and file-size boxes of DriveProblemNotices and the addresses built by WebLinks,
// and checks what the user would see. A report returns only once its box has been answered, so a
// test first registers a handler with whenShown, then makes the report, and checks afterwards what
// the handler copied out. Pop messages and quota refreshes reach the members through callbacks,
// and opened addresses reach the catcher through the desktop's https handler. That handler is
// registered once for the run, while init() builds new notices and empties the records before each
// test.
class TestDriveProblems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sharedDriveFullEscapesOwner();
    void ownDriveFullShowsLinkAndPopMessage();
    void secondReportWhileBoxOpenDoesNothing();
    void writeLockedShareEscapesShareName();
    void writeLockedRenewOpensStoragePage();
    void fileTooBig_data();
    void fileTooBig();
    void fileTooBigOneAtATime();
    void nullArgumentsShowNothing();
    void webLinks_data();
    void webLinks();

private:
    QWidget* window = nullptr;
    // Built on window and deleted before it in cleanup().
    DriveProblemNotices* notices = nullptr;
    // Texts handed to the pop message callback, in order of arrival, so comparing the whole list
    // also checks that nothing extra was shown.
    QStringList pops;
    int quotaRefreshes = 0;
    // One catcher serves the whole run. init() empties its list, so the first address a test opens
    // is at index 0.
    UrlCatcher catcher;
};

namespace {

// Builds a followed share: folder type 2 together with an owner name. The caller owns the result
// and puts it in a QScopedPointer.
SyncFolder* share(const QString& cloudPath, const QString& owner)
{
    auto* folder = new SyncFolder(QStringLiteral("/tmp/share"), cloudPath);
    folder->setFolderType(2);
    folder->setSharingUsername(owner);
    return folder;
}

// Draws the box into a pixmap and stores it as a PNG in the screenshot folder. The pictures are a
// by-product: no check depends on save(). It has to run before the button is clicked, while the
// box is still up.
void saveShot(QWidget* box, const char* name)
{
    box->grab().save(screenshotFolder() + "/" + QString::fromLatin1(name) + ".png");
}

} // namespace

void TestDriveProblems::initTestCase()
{
    // The handler is called by slot name, so UrlCatcher needs an invokable open taking a QUrl.
    // Just https is redirected, which covers the addresses built on the site set in init().
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
}

void TestDriveProblems::init()
{
    window = new QWidget();
    notices = new DriveProblemNotices(window);
    notices->setWebSite(QStringLiteral("https://www.quorvel.example/"));
    // German makes the language part visible in the checks: the storage link must contain /de/,
    // while the pricing link stays on /en/.
    notices->setLanguage(QStringLiteral("de"));
    pops.clear();
    quotaRefreshes = 0;
    catcher.opened.clear();
    notices->setPopMessage([this](const QString& text) { pops << text; });
    notices->setQuotaRefresh([this]() { ++quotaRefreshes; });
}

void TestDriveProblems::cleanup()
{
    // The notices go first, while the window they were built on still exists.
    delete notices;
    delete window;
}

void TestDriveProblems::sharedDriveFullEscapesOwner()
{
    // The owner name carries both a tag and an ampersand, so a text that escapes just one of the
    // two fails.
    QScopedPointer<SyncFolder> folder(share("Favorites://Photos", "<b>eve</b>&co"));
    SeenBox seen;
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        // Rich text is what makes escaping matter: an unescaped <b> would be taken as markup and
        // vanish from the name instead of being shown.
        QCOMPARE(box->textFormat(), Qt::RichText);
        saveShot(box, "drive_full_share");
        box->button(QMessageBox::Ok)->click();
    });
    // No drive is passed. For a followed share the folder alone must supply the wording, unlike
    // the user's own folder, where a missing drive shows nothing (see nullArgumentsShowNothing).
    notices->onDriveIsFull(nullptr, folder.data());
    QCOMPARE(seen.title, QStringLiteral("The WebShare owner's drive is full"));
    QVERIFY2(seen.text.contains("(&lt;b&gt;eve&lt;/b&gt;&amp;co)"), qPrintable(seen.text));
    QVERIFY(!seen.text.contains("<b>eve"));
    QVERIFY(pops.isEmpty()); // no pop message for a followed share
    // The quota is asked for again even though the full drive belongs to someone else.
    QCOMPARE(quotaRefreshes, 1);
    QVERIFY(!notices->driveBox()); // answered: gone
}

void TestDriveProblems::ownDriveFullShowsLinkAndPopMessage()
{
    CloudDrive drive;
    drive.setSysname(QStringLiteral("vmos"));
    QScopedPointer<SyncFolder> folder(new SyncFolder(QStringLiteral("/tmp/own"), QStringLiteral("vmos://Sync/own")));
    SeenBox seen;
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        saveShot(box, "drive_full_own");
        box->button(QMessageBox::Ok)->click();
    });
    notices->onDriveIsFull(&drive, folder.data());
    QCOMPARE(seen.title, QStringLiteral("Drive is full - Cloud Drive"));
    // The link must come through as real markup although the names around it are escaped: escaping
    // the finished text as a whole would break it.
    QVERIFY2(seen.text.contains("<a href=\"https://www.quorvel.example/de/getmorespace\">"),
             qPrintable(seen.text));
    QCOMPARE(pops, QStringList{QStringLiteral("Your drive is full, uploads have been paused!")});

    // A drive name from the service is escaped too.
    drive.setName(QStringLiteral("<i>Mine</i>"));
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen.text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The first box was answered, so the same drive may be reported again and gets a new box. The
    // one-at-a-time rule holds just while a box is open.
    notices->onDriveIsFull(&drive, folder.data());
    QVERIFY(seen.text.contains("Your &lt;i&gt;Mine&lt;/i&gt; is full!"));
}

void TestDriveProblems::secondReportWhileBoxOpenDoesNothing()
{
    CloudDrive drive;
    drive.setSysname(QStringLiteral("vmos"));
    QScopedPointer<SyncFolder> own(new SyncFolder(QStringLiteral("/tmp/own"), QStringLiteral("vmos://Sync/own")));
    QScopedPointer<SyncFolder> shared(share("Favorites://Docs", "bob"));
    int boxes = 0;
    QMessageBox* first = nullptr;
    // The handler makes further reports from inside the first one, which is still waiting for its
    // answer. This is how a second event from the service would arrive while the user looks at the
    // box.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        ++boxes;
        first = box;
        // Both kinds arrive while the box is up: neither stacks a box nor
        // shows another pop message.
        notices->onDriveIsFull(&drive, own.data());
        notices->onDriveIsWriteLocked(&drive, shared.data());
        notices->onDriveIsWriteLocked(&drive, own.data());
        // A stacked box would have become the active modal widget, so this catches it even if it
        // were closed again later.
        QCOMPARE(QApplication::activeModalWidget(), box);
        box->button(QMessageBox::Ok)->click();
    });
    notices->onDriveIsFull(&drive, own.data());
    QCOMPARE(boxes, 1);
    // Just tested for null: the box itself is gone by now and must not be used.
    QVERIFY(first);
    // The one message comes from the outer report. The nested reports about the user's own folder
    // would each have added another.
    QCOMPARE(pops.size(), 1);
}

void TestDriveProblems::writeLockedShareEscapesShareName()
{
    // The share's name is the last part of the cloud path, so "a/" must not show up in the text,
    // while the tag after it is shown as plain characters.
    QScopedPointer<SyncFolder> folder(share("Favorites://a/<img src=x onerror=alert(1)>", "bob"));
    SeenBox seen;
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    notices->onDriveIsWriteLocked(nullptr, folder.data());
    QCOMPARE(seen.title, QStringLiteral("The owner bob's drive of this share is full"));
    QVERIFY2(seen.text.contains("share &lt;img src=x onerror=alert(1)&gt; is full"), qPrintable(seen.text));
    QVERIFY(pops.isEmpty());
}

void TestDriveProblems::writeLockedRenewOpensStoragePage()
{
    CloudDrive drive;
    drive.setSysname(QStringLiteral("vmos"));
    QScopedPointer<SyncFolder> own(new SyncFolder(QStringLiteral("/tmp/own"), QStringLiteral("vmos://Sync/own")));
    QString renewText;
    whenShown<QMessageBox>([&renewText](QMessageBox* box) {
        // The Ok button is relabelled, not replaced, so it is still found by its standard role.
        // Its text has to be read before the click closes the box.
        renewText = box->button(QMessageBox::Ok)->text();
        saveShot(box, "drive_write_locked");
        box->button(QMessageBox::Ok)->click();
    });
    notices->onDriveIsWriteLocked(&drive, own.data());
    QCOMPARE(renewText, QStringLiteral("Renew"));
    QCOMPARE(pops, QStringList{QStringLiteral("Your subscription has expired, uploads have been paused!")});
    // Comparing the list, not just its first entry, also checks that one click opens one page.
    QCOMPARE(catcher.opened,
             QList<QUrl>{QUrl(QStringLiteral("https://www.quorvel.example/de/getmorespace?o=cs_df_b"))});

    // Cancel opens nothing, and the box is gone either way.
    whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
    notices->onDriveIsWriteLocked(&drive, own.data());
    // Still the address from the Renew click above, as the catcher is not emptied between the two
    // halves.
    QCOMPARE(catcher.opened.size(), 1);
    QVERIFY(!notices->driveBox());
}

void TestDriveProblems::fileTooBig_data()
{
    QTest::addColumn<qlonglong>("limit");
    QTest::addColumn<QString>("ending");
    // The account's limit decides how the text ends: the default limit gives a plain sentence, the
    // small one a link to the pricing page. That link is English although init() sets German.
    QTest::newRow("default limit") << CloudDrive::defaultMaxFileSize()
                                   << "you cannot upload files larger than 2GB";
    QTest::newRow("small account") << CloudDrive::smallMaxFileSize()
                                   << "<a href=\"https://www.quorvel.example/en/pricing\">here</a>";
}

void TestDriveProblems::fileTooBig()
{
    QFETCH(qlonglong, limit);
    CloudDrive drive;
    drive.setMaxFileSize(limit);
    SeenBox seen;
    whenShown<QMessageBox>([&seen](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        saveShot(box, "file_too_big");
        box->button(QMessageBox::Ok)->click();
    });
    // The size needs 64 bits: 3000000000 is above 2147483647, the largest signed 32-bit value. It
    // is also above the 2GB named in the text.
    notices->onFileSizeToBig(&drive, QStringLiteral("/home/u/<big> & bad.iso"), 3000000000LL);
    QCOMPARE(seen.title, QStringLiteral("Quorvel - Upload Failed!"));
    QVERIFY2(seen.text.contains("/home/u/&lt;big&gt; &amp; bad.iso"), qPrintable(seen.text));
    // The limit is read back from the drive and formatted with the shared helper, so the check
    // follows the drive's value and not a copy of its text.
    QVERIFY(seen.text.contains("Your limit is: " + Utility::readableFileSize(double(drive.maxFileSize()))));
    QFETCH(QString, ending);
    QVERIFY2(seen.text.contains(ending), qPrintable(seen.text));
}

void TestDriveProblems::fileTooBigOneAtATime()
{
    CloudDrive drive;
    int boxes = 0;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        ++boxes;
        // Arrives while the box for "/a" is open and must be dropped, neither queued nor written
        // into the open box.
        notices->onFileSizeToBig(&drive, QStringLiteral("/b"), 5000000000LL);
        box->button(QMessageBox::Ok)->click();
    });
    notices->onFileSizeToBig(&drive, QStringLiteral("/a"), 5000000000LL);
    QCOMPARE(boxes, 1);
    // Unlike driveBox(), the size notice is still there after its answer. It must hold the first
    // file's text, which shows that "/b" did not overwrite it.
    QVERIFY(notices->sizeNotice()->text().contains("/a"));
}

void TestDriveProblems::nullArgumentsShowNothing()
{
    CloudDrive drive;
    CloudProfile::instance()->clear(); // no "vmos" drive to fall back on
    QScopedPointer<SyncFolder> own(new SyncFolder(QStringLiteral("/tmp/own"), QStringLiteral("vmos://Sync/own")));
    // No handler is registered in this test, so nothing would answer a box: these calls have to
    // return by themselves.
    notices->onDriveIsFull(&drive, nullptr);
    notices->onDriveIsFull(nullptr, own.data());
    notices->onDriveIsWriteLocked(nullptr, own.data());
    notices->onFileSizeToBig(nullptr, QStringLiteral("/a"), 1);
    QVERIFY(!notices->driveBox());
    QVERIFY(!notices->sizeNotice());
    QVERIFY(pops.isEmpty());
}

void TestDriveProblems::webLinks_data()
{
    // The page travels through the table as an int and is cast back to WebLinks::Page in
    // webLinks(), which spares registering the enum as a meta type.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("url");
    const QString root = QStringLiteral("https://www.quorvel.example/");
    QTest::newRow("help") << int(WebLinks::Help) << "de" << root + "de/sync/help";
    QTest::newRow("help without language") << int(WebLinks::Help) << "" << root + "sync/help";
    QTest::newRow("buy storage") << int(WebLinks::BuyStorage) << "sv"
                                 << root + "sv/getmorespace?o=cs_m_b";
    // The language stays one path segment whatever it contains: "/" becomes %2F and "?" becomes
    // %3F, so "a/../b?x" can neither climb out of its place nor start a query early.
    QTest::newRow("language is encoded") << int(WebLinks::BuyStorage) << "a/../b?x"
                                         << root + "a%2F..%2Fb%3Fx/getmorespace?o=cs_m_b";
    // The pricing page ignores the given language: "de" still leads to en/pricing.
    QTest::newRow("pricing in English") << int(WebLinks::Pricing) << "de" << root + "en/pricing";
}

void TestDriveProblems::webLinks()
{
    QFETCH(int, page);
    QFETCH(QString, language);
    const QUrl url = WebLinks::page(QStringLiteral("https://www.quorvel.example/"), language,
                                    WebLinks::Page(page));
    // Sent through the desktop service, so the check sees the address as a browser would receive
    // it.
    QDesktopServices::openUrl(url);
    QCOMPARE(catcher.opened.size(), 1);
    // Compared fully encoded, as a decoded form could hide whether %2F was really kept.
    QTEST(catcher.opened.first().toString(QUrl::FullyEncoded), "url");
    QCOMPARE(catcher.opened.first().host(), QStringLiteral("www.quorvel.example"));
}

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QTEST_MAIN(TestDriveProblems)
#include "tst_driveproblems.moc"
