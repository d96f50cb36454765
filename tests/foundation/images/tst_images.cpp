// Every picture the client loads by resource path is in the compiled-in
// collection, is not empty, and has the size the drawing code relies on.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include "foundation/utils/utility.h"

namespace {

// Each prefix ends in a slash, so a file name can be added directly.
const QString R = QStringLiteral(":/resources/");
const QString I = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
const QString W = QStringLiteral(":/quorvel/resources/Icons for Quorvel/wizard/");

// Every path named by the widgets, forms, styles and menus, with the size
// the code depends on (0 x 0 where any size will do).
struct Named { QString path; int width; int height; };

// The list serves two tests: each entry becomes a row of everyNamedPictureLoads(), and the number
// of entries is the least number of pictures contactSheet() must find. A picture that the code
// starts to load by path has to be added here to be checked.
QList<Named> namedPictures()
{
    QList<Named> l;
    // Bars: slice sizes fix the bar heights and the ends.
    l << Named{R + "progress_big_gray.png", 1, 21} << Named{R + "progress_big_gray_start.png", 1, 21}
      << Named{R + "progress_big_gray_stop.png", 3, 21} << Named{R + "progress_big_green.png", 1, 17}
      << Named{R + "progress_big_green_stop.png", 1, 17} << Named{R + "progress_current_big_blue.png", 1, 17}
      << Named{R + "progress_current_big_blue_stop.png", 1, 17} << Named{R + "progress_small_gray.png", 1, 16}
      << Named{R + "progress_small_gray_start.png", 1, 16} << Named{R + "progress_small_gray_stop.png", 2, 16}
      << Named{R + "progress_small_green.png", 1, 13} << Named{R + "progress_small_green_stop.png", 1, 13}
      << Named{R + "progress_small_red.png", 1, 13} << Named{R + "progress_small_red_stop.png", 1, 13}
      << Named{R + "progress_current_small_yellow.png", 1, 13}
      << Named{R + "progress_current_small_yellow_stop.png", 1, 13};
    // Each colour adds two slices, such as bar_blue.png at 24 x 1 and bar_blue_top.png at 24 x 2.
    // The sum has to start with the QString R, because two plain C strings cannot be joined with
    // +.
    for (const char* c : {"blue", "lightblue", "red", "green", "purple"})
        l << Named{R + "bar_" + c + ".png", 24, 1} << Named{R + "bar_" + c + "_top.png", 24, 2};
    for (const char* c : {"document.png", "photos.png", "music.png", "movie.png", "folder2.png"})
        l << Named{R + c, 24, 24};
    for (const char* c : {"folder_movie.png", "folder_music.png", "folder_photos.png"})
        l << Named{R + c, 48, 48};
    // A zero width switches the size comparison off; these pictures still have to exist, load and
    // show something.
    for (const char* c : {"quorvel.png", "quorvelSync.png", "quorvelPaus.png", "Connectivity.png",
                          "Connectivity_275x220.png", "harddisk_network.png", "folder.png", "add_white.png",
                          "button_red.png", "button_red_hover.png", "button_red_down.png"})
        l << Named{R + c, 0, 0};
    // These names come without their ending: "play" becomes :/resources/icons/16x16/play.png.
    for (const char* c : {"alarmclock", "play", "stop", "share", "gears", "play_hover", "stop_hover",
                          "share_hover", "gears_hover", "sync16"})
        l << Named{R + "icons/16x16/" + c + ".png", 16, 16};
    l << Named{I + "Quorvel_73756.png", 737, 56} << Named{I + "BlueTopLine.png", 0, 0};
    // The card's folder icons.
    for (const char* c : {"quorvelFolder_48.png", "folderU_48.png", "folderD_48.png", "folderB_48.png",
                          "folder_favplusU48.png", "folder_favplusD48.png", "folder_favplusB48.png",
                          "folder_favcollabU48.png", "folder_favcollabD48.png", "folder_favcollabB48.png",
                          "folder_favU48.png", "folder_favD48.png", "folder_favB48.png",
                          "folder_fav_wsplus_48.png", "folder_fav_coll_48.png", "folder_fav48.png",
                          "icon_camera48_up.png", "icon_camera48_down.png", "icon_camera48_updown.png"})
        l << Named{I + c, 48, 48};
    for (const char* c : {"folder_fav35.png", "folder_fav_wsplus_35.png", "folder_fav_coll_35.png"})
        l << Named{I + c, 35, 35};
    for (const char* c : {"checkbox.png", "checkbox_hover.png", "checkbox_checked.png", "checkbox_checked_hover.png"})
        l << Named{I + c, 19, 22};
    for (const char* c : {"!.png", "Green Check Mark_64.png", "White Check Mark_64.png", "Paus96x86.png",
                          "Play96x86.png", "PauseDarkerGlare2.png", "PlayDarkerGlare2.png", "UploadImage2_249.png",
                          "add2_48.png", "buttBGR_hover.png", "butt_down.png", "cloud_drive_forbidden2.png",
                          "delete2_48.png", "facebook.png", "favFolderD_48.png", "folder_24.png", "folder_96.png",
                          "folder_FavCollabB128.png", "folder_col96.png", "folder_fav24.png", "folder_favD128.png",
                          "folder_fav_coll_24.png", "folder_fav_ws24.png", "folder_fav_wsplus_24.png",
                          "folder_favplusB128.png", "folder_photos128.png", "folder_quorvel_48.png",
                          "folder_webshare_96.png", "folder_webshareplus96.png", "folder_fav96.png",
                          "folder_favplus96.png", "folder_FavCollab96.png", "folder_red_128.png", "help16x16.png",
                          "help2.png", "icloudShare249.png", "mail.png", "newbgrIphone249.png",
                          "pictures/avatar.png", "share.png", "share68.png", "star_green.png", "twitterT.png"})
        l << Named{I + c, 0, 0};
    l << Named{W + "blue_folder_explorer.png", 199, 174};
    for (const char* c : {"green_button.png", "green_button_hover.png", "green_button_active.png",
                          "green_button_disabled.png", "blue_button.png", "blue_button_hover.png",
                          "blue_button_down.png"})
        l << Named{W + c, 217, 61};
    for (const char* c : {"blue_button_53_25.png", "blue_button_hover_53_25.png", "blue_button_down_53_25.png",
                          "blue_button_disabled_53_25.png"})
        l << Named{W + c, 53, 25};
    for (const char* c : {"left.png", "left_hover.png", "left_active.png", "left_disabled.png", "right.png",
                          "right_hover.png", "right_active.png", "right_disabled.png", "ComboBoxArrowBlue.png",
                          "ComboBoxArrowBlue_Inverted.png"})
        l << Named{W + c, 0, 0};
    return l;
}

// True when the picture has at least one pixel that is not fully
// transparent: an empty canvas would pass a plain null check.
bool hasInk(const QImage& image)
{
    // One known format makes the alpha test the same for palette and true-colour pictures. A
    // picture without an alpha channel comes out fully opaque, so it counts as drawn even when it
    // is all black.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
    // A picture with no pixels also ends here, as the loops never run.
    return false;
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void everyNamedPictureLoads_data();
    void everyNamedPictureLoads();
    void doubledSlashReachesTheSamePicture();
    void chartColoursAreTheDocumentedOnes_data();
    void chartColoursAreTheDocumentedOnes();
    void contactSheet();
};

void TestImages::everyNamedPictureLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The path serves as the row's name, so a failure shows at once which picture it concerns.
    for (const Named& n : namedPictures())
        QTest::newRow(qPrintable(n.path)) << n.path << n.width << n.height;
}

void TestImages::everyNamedPictureLoads()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);
    // Existence is tested before loading, so that a path missing from the collection and a file
    // that cannot be decoded give different messages.
    QVERIFY2(QFile::exists(path), qPrintable(path + " is not in the collection"));
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path + " does not load"));
    QVERIFY2(hasInk(image), qPrintable(path + " is empty"));
    // Only the width decides whether the size is compared; an entry with a width of 0 would have
    // its height ignored.
    if (width > 0)
        QCOMPARE(image.size(), QSize(width, height));
    // The cached form that the widgets use gives the same picture.
    QCOMPARE(Utility::cachedPixmap(path).size(), image.size());
}

void TestImages::doubledSlashReachesTheSamePicture()
{
    // The card refers to its buttons as "://resources/...".
    for (const char* name : {"play", "stop", "share", "gears", "alarmclock", "gears_hover"}) {
        const QString doubled = QStringLiteral("://resources/icons/16x16/") + name + ".png";
        const QImage a(doubled);
        QVERIFY2(!a.isNull(), qPrintable(doubled));
        // QImage compares size and pixels, not the path or the shared data, so two separate loads
        // of one picture are equal.
        QCOMPARE(a, QImage(QStringLiteral(":/resources/icons/16x16/") + name + ".png"));
    }
    // This picture lies outside the icons folder, so the doubled slash is tried at another depth
    // as well.
    QVERIFY(!QImage(QStringLiteral("://resources/add_white.png")).isNull());
}

void TestImages::chartColoursAreTheDocumentedOnes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("bar");
    QTest::addColumn<QColor>("upper");
    QTest::addColumn<QColor>("lower");
    // The colours are those of the bar, then of the upper and the lower row of its top slice. In
    // each row of the table the upper colour is darker than the bar and the lower one lighter; for
    // blue the lightness runs 107, 147, 206.
    QTest::newRow("blue") << "blue" << QColor(82, 141, 213) << QColor(30, 100, 184) << QColor(177, 204, 236);
    QTest::newRow("lightblue") << "lightblue" << QColor(7, 229, 240) << QColor(24, 176, 182) << QColor(143, 243, 248);
    QTest::newRow("red") << "red" << QColor(232, 26, 17) << QColor(184, 36, 30) << QColor(245, 152, 148);
    QTest::newRow("green") << "green" << QColor(6, 232, 36) << QColor(24, 182, 27) << QColor(143, 245, 156);
    QTest::newRow("purple") << "purple" << QColor(236, 33, 255) << QColor(190, 50, 203) << QColor(246, 155, 255);
}

void TestImages::chartColoursAreTheDocumentedOnes()
{
    QFETCH(QString, name);
    QFETCH(QColor, bar);
    QFETCH(QColor, upper);
    QFETCH(QColor, lower);
    const QImage b(R + "bar_" + name + ".png");
    const QImage t(R + "bar_" + name + "_top.png");
    // Column 12 lies in the middle of the 24, clear of the shaded columns 0, 1, 22 and 23. Going
    // through rgb() leaves alpha out of the comparison.
    QCOMPARE(b.pixelColor(12, 0).rgb(), bar.rgb());
    QCOMPARE(t.pixelColor(12, 0).rgb(), upper.rgb());
    QCOMPARE(t.pixelColor(12, 1).rgb(), lower.rgb());
    // Dark edges, a highlight after the left edge, a shade before the right.
    QVERIFY(b.pixelColor(0, 0).value() < bar.value());
    QVERIFY(b.pixelColor(23, 0).value() < bar.value());
    // Lightness is used here because value cannot always rise: the purple bar has a blue part of
    // 255, so its value is already at the top, while its lightness of 144 can still grow.
    QVERIFY(b.pixelColor(1, 0).lightness() > bar.lightness());
    QVERIFY(b.pixelColor(22, 0).value() < bar.value());
    QVERIFY(t.pixelColor(0, 0).value() < upper.value());
}

void TestImages::contactSheet()
{
    // Every picture of the collection on one sheet, for a person to look at.
    QStringList paths;
    // Starts at the root of the resource system, so pictures that no list names get onto the sheet
    // too.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Qt keeps resources of its own in the same tree; they are left out.
        if (p.endsWith(QLatin1String(".png")) && !p.startsWith(QLatin1String(":/qt-project.org")))
            paths << p;
    }
    // A fixed order keeps each picture in the same cell from run to run while the collection stays
    // the same.
    paths.sort();
    // Guards against a sheet that is drawn without error but from a collection that is largely
    // absent.
    QVERIFY(paths.size() >= namedPictures().size());
    const int cell = 130;
    const int columns = 8;
    // Adding columns - 1 before dividing rounds the number of rows up: 17 pictures give (17 + 7) /
    // 8 = 3 rows, a sheet of 1040 x 390.
    QImage sheet(columns * cell, ((paths.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter p(&sheet);
    QFont f = p.font();
    // A size in pixels keeps the captions in proportion to the cells whatever the screen's
    // resolution.
    f.setPixelSize(9);
    p.setFont(f);
    for (int i = 0; i < paths.size(); ++i) {
        // The remainder gives the column and the quotient the row: picture 10 goes to column 2,
        // row 1, at 260, 130.
        const QRect box((i % columns) * cell, (i / columns) * cell, cell, cell);
        QImage img(paths.at(i));
        // Pictures are only ever shrunk here, into 122 x 104, which leaves a margin and room for
        // the caption. The 737 x 56 picture becomes about 122 x 9.
        if (img.width() > cell - 8 || img.height() > cell - 26)
            img = img.scaled(cell - 8, cell - 26, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Runs after the shrinking and stretches one direction only, without keeping the
        // proportions: a 24 x 1 bar becomes 24 x 12, and a 1 x 21 slice 12 x 21.
        if (img.height() <= 2)
            img = img.scaled(img.width(), 12); // the one-row slices, made visible
        else if (img.width() <= 3)
            img = img.scaled(12, img.height());
        // Centres the picture in the 104 pixels that begin 4 below the top of the cell. A 48 x 48
        // icon lands 41 from the left and 4 + 28 = 32 from the top.
        p.drawImage(box.left() + (cell - img.width()) / 2, box.top() + 4 + (cell - 26 - img.height()) / 2, img);
        // The caption takes the lowest 22 pixels and shows the file name without its folders. It
        // may break anywhere, since many names have no space to break at.
        p.drawText(box.adjusted(2, cell - 22, -2, 0), Qt::AlignHCenter | Qt::TextWrapAnywhere,
                   paths.at(i).section(QLatin1Char('/'), -1));
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    // TEST_BINARY_DIR has to expand to a string literal, because QStringLiteral builds its text at
    // compile time.
    const QString out = QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/images_contactsheet.png");
    QVERIFY(sheet.save(out));
}

// Pixmaps and fonts need a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestImages)
#include "tst_images.moc"
