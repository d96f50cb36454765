// Paints every picture of the client and writes them with a resource
// collection file that names each under its resource path. Run by the build;
// the pictures are never edited by hand, this program is.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include "catalogue.h"

int main(int argc, char** argv)
{
    // Text needs the font database, which needs a GUI application; the
    // offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: quorvel-imagegen <output folder> <collection name>\n";
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir + QStringLiteral("/png"));

    QString qrc;
    QTextStream xml(&qrc);
    xml << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    int index = 0;
    for (const Picture& picture : catalogue()) {
        QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        picture.draw(image);
        // Files on disk are numbered; the resource path (with its blanks and
        // sub-folders) is the alias.
        const QString file = QStringLiteral("png/%1.png").arg(index++, 3, 10, QLatin1Char('0'));
        if (!image.save(outDir + QLatin1Char('/') + file, "PNG")) {
            QTextStream(stderr) << "quorvel-imagegen: cannot write " << file << "\n";
            return 1;
        }
        QString alias = picture.path.mid(2); // without ":/"
        alias.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
        xml << "  <file alias=\"" << alias << "\">" << file << "</file>\n";
    }
    xml << "</qresource>\n</RCC>\n";
    xml.flush();

    QFile out(outDir + QLatin1Char('/') + name + QStringLiteral(".qrc"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream(stderr) << "quorvel-imagegen: cannot write " << out.fileName() << "\n";
        return 1;
    }
    out.write(qrc.toUtf8());
    return 0;
}
