// What the guarded parse of outside XML costs on large, normal answers: a
// full page of a folder's documents (1000 Atom entries, as the service
// sends them) and a folder listing with many subfolders, each parsed
// through GuardedXml::parse and by QDomDocument::setContent alone, in turn.
// Prints the times and the ratio guarded / bare (goal: at most 1.5).
//
//   bench_guardedxml [rounds (30)] [subfolders (20000)]

#include "emulatoranswers.h"
#include "emulatormodel.h"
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

// A page of a folder's document listing as the service writes it.
QByteArray documentPage(int entries)
{
    // Sized once and never grown, because the page holds pointers into this vector; a reallocation
    // would leave them dangling. It also has to outlive the call that builds the feed.
    std::vector<EmuDocument> documents(entries);
    QList<EmuDocument*> page;
    const QDateTime time = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < entries; ++i) {
        EmuDocument& d = documents[i];
        d.id = QString::number(1000000 + i);
        d.folderId = QStringLiteral("4711");
        d.name = QStringLiteral("Holiday picture %1.jpg").arg(i);
        d.contentType = QStringLiteral("image/jpeg");
        d.md5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
        d.size = 2000000 + i;
        d.created = d.modified = d.clientCreated = d.clientModified = time;
        page.append(&d);
    }
    return EmulatorAnswers::documentFeed(QStringLiteral("4711"), page, entries, 0, 1000,
                                         QStringLiteral("https://api.example/v1/"));
}

// Writes one outer folder whose subfolders are all empty elements carrying only attributes, so the
// parse cost comes from the number of elements and attributes, not from depth or text.
QByteArray folderListing(int subfolders)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("fs:folder"));
    // Declared as a plain attribute since the prefix is written by hand into each element name; it
    // must come before the first child, while the start tag is still open.
    w.writeAttribute(QStringLiteral("xmlns:fs"), QStringLiteral("http://example/fs"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Photos"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("4711"));
    for (int i = 0; i < subfolders; ++i) {
        // The attributes that follow belong to this element, which stays open for them until the
        // next element or end tag is written.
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

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper middle
// value: 30 values give index 15, the 16th smallest. The list must not be empty, which main
// ensures by asking for at least one round.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* label, const QByteArray& text, int rounds)
{
    std::vector<double> bare;
    std::vector<double> guarded;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        // In turn, the first one changing each round.
        double pair[2] = { 0, 0 };
        for (int side = 0; side < 2; ++side) {
            // Round 0 runs guarded then bare, round 1 bare then guarded, so neither side always
            // gains from caches the other has warmed.
            const bool guardedSide = (side + round) % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            QDomDocument document;
            bool ok = false;
            if (guardedSide)
                ok = GuardedXml::parse(text, GuardedXml::Kind::Listing, &document);
            else
                ok = document.setContent(text, false);
            // Read before the document goes out of scope, so building the tree is timed but
            // freeing it is not.
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "%s: the text was refused\n", label);
                std::exit(1);
            }
            (guardedSide ? guarded : bare).push_back(ms);
            pair[guardedSide ? 1 : 0] = ms;
        }
        ratios.push_back(pair[1] / pair[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    // The ratio is the median of the per-round ratios, not the quotient of the two medians printed
    // beside it, so the two can differ slightly.
    std::printf("%-32s %9d bytes  bare %8.2f ms  guarded %8.2f ms  ratio %.2f (pairs %.2f-%.2f)  goal <= 1.5\n",
                label, int(text.size()), medianOf(bare), medianOf(guarded), medianOf(ratios), ratios.front(),
                ratios.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and is then raised to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int subfolders = argc > 2 ? std::max(1, atoi(argv[2])) : 20000;
    measure("page of 1000 documents", documentPage(1000), rounds);
    measure(qPrintable(QStringLiteral("folder of %1 subfolders").arg(subfolders)), folderListing(subfolders), rounds);
    return 0;
}
