// Memory of the snapshot tree: builds 100,000 file entries through the
// database loader's row reader (names, document and folder ids, checksums,
// times), measures
// the heap they take, and prints the bytes per entry, their ratio to the
// goal of 300 and to the same records as plain text (what `find -printf`
// would print for them), and what each entry takes while a sync run holds
// the folders' name indexes. Usage: bench_snapshotmemory [entries]

#include "records/localdb/databaseutility.h"
#include "records/syncfolder/snapshot.h"

#include <QSqlField>
#include <QSqlRecord>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>

#include <cstdio>
#include <malloc.h>

namespace {

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int perFolder = 1000;
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));

    // The inputs are made first, so that only the entries are measured.
    QVector<QString> names, documentIds, checksums;
    names.reserve(count);
    documentIds.reserve(count);
    checksums.reserve(count);
    qint64 textBytes = 0;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("holiday photo %1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        documentIds << QString::number(4000000000LL + i);
        checksums << QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex());
        textBytes += names.last().toUtf8().size() + documentIds.last().size() + checksums.last().size()
                     + 10 + 20 + 4;
    }
    // Each row as the database hands it over: fresh texts, nothing shared
    // with the inputs above.
    auto fresh = [](const QString& text) { return QString(text.constData(), text.size()); };
    auto row = [&](int i, const QString& folderId) {
        QSqlRecord record;
        const QString modified = base.addSecs(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        const QStringList columns = { "owner", "name", "root_folder_id", "folder_id", "document_id",
                                      "size", "modified_date", "checksum", "main_checksum" };
        const QStringList values = { "42", fresh(names.at(i)), "3000000000", fresh(folderId),
                                     fresh(documentIds.at(i)), QString::number(1000 + i), modified,
                                     fresh(checksums.at(i)), fresh(checksums.at(i)) };
        for (int c = 0; c < columns.size(); ++c) {
            QSqlField field(columns.at(c), QVariant::String);
            field.setValue(values.at(c));
            record.append(field);
        }
        return record;
    };

    malloc_trim(0);
    const size_t before = heapInUse();
    Snapshot* snapshot = new Snapshot(QStringLiteral("/bench"), QString(), QStringLiteral("bench"));
    SnapshotEntry* root = snapshot->rootEntry();
    SnapshotEntry* folder = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % perFolder == 0) {
            folder = new SnapshotEntry(root, QString(), QStringLiteral("folder %1").arg(i / perFolder));
            folder->setFolderId(QString::number(3000000000LL + i / perFolder));
            root->appendChild(folder);
        }
        // The record is the loader's and goes away with each row.
        folder->appendChild(DatabaseUtility::rowDocToSnapshotEntry(folder, row(i, folder->folderId())));
    }
    const size_t after = heapInUse();
    const double perEntry = double(after - before) / count;
    const double textPerEntry = double(textBytes) / count;
    std::printf("entries: %d\n", count);
    std::printf("heap per entry: %.1f bytes\n", perEntry);
    std::printf("ratio to the goal of 300 bytes: %.2f\n", perEntry / 300.0);
    std::printf("plain text of the same records (find -printf): %.1f bytes, ratio %.2f\n",
                textPerEntry, perEntry / textPerEntry);
    // During a sync run, lookups by path give each large folder an index of
    // its children by name; the end of the run frees them again.
    for (int i = 0; i < root->childCount(); ++i) {
        SnapshotEntry* level = root->child(i);
        snapshot->findEntry(level->name() + QLatin1Char('/') + level->child(0)->name());
    }
    const double duringRun = double(heapInUse() - before) / count;
    snapshot->dropLookupIndexes();
    const double afterRun = double(heapInUse() - before) / count;
    std::printf("heap per entry while a sync run holds every folder's name index: %.1f bytes; after it: %.1f\n",
                duringRun, afterRun);
    delete snapshot;
    return 0;
}
