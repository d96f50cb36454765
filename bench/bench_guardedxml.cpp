// What the guarded parse of outside XML costs on large, normal answers: a
// full page of a folder's documents (1000 Atom entries, as the service
// sends them) and a folder listing with many subfolders, each parsed
// through GuardedXml::parse and by QDomDocument::setContent alone, in turn.
// Prints the times and the ratio guarded / bare (goal: at most 1.5).
//
//   bench_guardedxml [rounds (30)] [subfolders (20000)]

#include "foundation/utils/guardedxml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray documentPage(int entries)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("atom:feed"));
    w.writeAttribute(QStringLiteral("xmlns:atom"), QStringLiteral("http://www.w3.org/2005/Atom"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    w.writeAttribute(QStringLiteral("xmlns:os"), QStringLiteral("http://a9.com/-/spec/opensearch/1.1/"));
    w.writeTextElement(QStringLiteral("os:totalResults"), QString::number(entries));
    w.writeTextElement(QStringLiteral("os:startIndex"), QStringLiteral("0"));
    w.writeTextElement(QStringLiteral("os:itemsPerPage"), QStringLiteral("1000"));
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (int i = 0; i < entries; ++i) {
        const QString id = QString::number(1000000 + i);
        w.writeStartElement(QStringLiteral("atom:entry"));
        w.writeTextElement(QStringLiteral("atom:title"), QStringLiteral("Holiday picture %1.jpg").arg(i));
        w.writeTextElement(QStringLiteral("atom:id"), QStringLiteral("urn:quorvel:document:") + id);
        w.writeTextElement(QStringLiteral("atom:published"), time);
        w.writeTextElement(QStringLiteral("atom:updated"), time);
        w.writeTextElement(QStringLiteral("dc:client_created"), time);
        w.writeTextElement(QStringLiteral("dc:client_modified"), time);
        w.writeTextElement(QStringLiteral("dc:folder"), QStringLiteral("4711"));
        w.writeTextElement(QStringLiteral("dc:document"), id);
        w.writeTextElement(QStringLiteral("dc:nrStreams"), QStringLiteral("1"));
        w.writeTextElement(QStringLiteral("dc:md5"), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
        for (const QString& rel : { QStringLiteral("alternate"), QStringLiteral("enclosure") }) {
            w.writeEmptyElement(QStringLiteral("atom:link"));
            w.writeAttribute(QStringLiteral("rel"), rel);
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("image/jpeg"));
            w.writeAttribute(QStringLiteral("length"), QString::number(2000000 + i));
            w.writeAttribute(QStringLiteral("href"), QStringLiteral("https://api.example/v1/documents/4711/") + id + QStringLiteral("/1"));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray folderListing(int subfolders)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("fs:folder"));
    w.writeAttribute(QStringLiteral("xmlns:fs"), QStringLiteral("http://example/fs"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Photos"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("4711"));
    for (int i = 0; i < subfolders; ++i) {
        w.writeEmptyElement(QStringLiteral("fs:folder"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Album %1").arg(i));
        w.writeAttribute(QStringLiteral("id"), QString::number(2000000 + i));
        w.writeAttribute(QStringLiteral("created"), QStringLiteral("2024-05-01T10:00:00Z"));
        w.writeAttribute(QStringLiteral("modified"), QStringLiteral("2024-05-02T10:00:00Z"));
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* label, const QByteArray& text, int rounds)
{
    std::vector<double> bare;
    std::vector<double> guarded;
    for (int round = 0; round < rounds; ++round) {
        // In turn, the first one changing each round.
        for (int side = 0; side < 2; ++side) {
            const bool guardedSide = (side + round) % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            QDomDocument document;
            bool ok = false;
            if (guardedSide)
                ok = GuardedXml::parse(text, GuardedXml::Kind::Listing, &document);
            else
                ok = document.setContent(text, false);
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "%s: the text was refused\n", label);
                std::exit(1);
            }
            (guardedSide ? guarded : bare).push_back(ms);
        }
    }
    const double b = medianOf(bare);
    const double g = medianOf(guarded);
    std::printf("%-32s %9d bytes  bare %8.2f ms  guarded %8.2f ms  ratio %.2f\n", label, int(text.size()), b, g,
                g / b);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int subfolders = argc > 2 ? std::max(1, atoi(argv[2])) : 20000;
    measure("page of 1000 documents", documentPage(1000), rounds);
    measure(qPrintable(QStringLiteral("folder of %1 subfolders").arg(subfolders)), folderListing(subfolders), rounds);
    return 0;
}
