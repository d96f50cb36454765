/*
 * Plays seeded rounds of random changes and faults on a sync client and an emulated cloud in one
 * process, and checks what each round leaves. run() opens a fresh folder, notes both sides in a
 * SoakExpectation, and passes each step through apply(), which changes the real side and the
 * expectation together. settleAndCheck() then syncs until a run has nothing to do and looks for
 * lost contents and other differences. Steps that took effect form a script, which shrink()
 * replays through run() in shorter forms. The folder, its roots and its mode are set by
 * startFolder(), so the applying, syncing and checking methods need it to have succeeded first.
 */
#include "soakrunner.h"

#include "api/download/downloadmanager.h"
#include "api/upload/uploadmanager.h"

#include <QElapsedTimer>

#include <ctime>
#include <malloc.h>
#include <functional>

namespace {

const QString kDocs = QStringLiteral("vmos://Documents/");
const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");
const int kRoundsPerSeed = 6;
const int kMaxCyclesPerRound = 6;
// The limit for one call of syncRecovering(), restarts after lost connections included.
const int kRunLimitMs = 120000;
// The first factor is made 64 bits wide because the product, 10 GiB, does not fit an int.
const qint64 kQuota = qint64(10) * 1024 * 1024 * 1024;

// Time zones as POSIX rules, which need no zone database: UTC, a half-hour
// offset without daylight saving, daylight saving on a whole-hour offset,
// and a half-hour offset with daylight saving.
const char* const kTimeZones[] = {"UTC0", "IST-5:30", "EST5EDT,M3.2.0,M11.1.0",
                                  "ACST-9:30ACDT,M10.1.0,M4.1.0/3"};
// The two-way mode stands here twice, so it gets half of the draws and each one-way mode a
// quarter.
const int kModes[] = {SyncFolder::BidirectionalMode, SyncFolder::BidirectionalMode, SyncFolder::UploadMode,
                      SyncFolder::DownloadMode};

// The name is also the key: a fault step carries it as its path and armFault() looks it up, so
// names must differ and a script can be replayed.
struct FaultRow
{
    const char* name;
    std::function<void(QuorvelEmulator&)> arm;   // empty: the drive fills up
};

// The faults a round may meet, armed in the emulator before its first run.
const std::vector<FaultRow>& faultTable()
{
    // A round picks a row by its index, so adding, removing or reordering rows changes which
    // faults a given seed meets.
    static const std::vector<FaultRow> rows = {
        {"connection cut mid-upload", [](QuorvelEmulator& e) { e.cutNext(QStringLiteral("upload"), 1); }},
        {"connection cut mid-download", [](QuorvelEmulator& e) { e.cutNext(QStringLiteral("download"), 1); }},
        {"connection cut mid-listing", [](QuorvelEmulator& e) { e.cutNext(QStringLiteral("folders"), 1); }},
        // Qt sends a request again up to three times when the connection
        // closes before an answer: four drops reach the client.
        {"segment dropped", [](QuorvelEmulator& e) { e.dropNext(QStringLiteral("uploadSegment"), 4); }},
        {"new folder dropped", [](QuorvelEmulator& e) { e.dropNext(QStringLiteral("newFolder"), 4); }},
        {"500 on upload", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("upload"), 1, 500); }},
        {"503 on download", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("download"), 2, 503); }},
        {"502 on listing", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("folders"), 1, 502); }},
        {"500 on rename", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("renameDocument"), 1, 500); }},
        {"500 on file removal", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("deleteDocument"), 1, 500); }},
        {"500 on folder removal", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("deleteFolder"), 1, 500); }},
        {"500 on new folder", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("newFolder"), 1, 500); }},
        {"500 on folder move", [](QuorvelEmulator& e) { e.failNext(QStringLiteral("moveFolder"), 1, 500); }},
        {"delayed listings", [](QuorvelEmulator& e) { e.delayNext(QStringLiteral("folders"), 3, 400); }},
        {"delayed uploads", [](QuorvelEmulator& e) { e.delayNext(QStringLiteral("upload"), 2, 900); }},
        {"withheld download", [](QuorvelEmulator& e) { e.withholdNext(QStringLiteral("download"), 1); }},
        {"drive full", nullptr},
    };
    return rows;
}

// Names the service refuses these characters in; the disk keeps them and
// the cloud has "_" instead.
QString cloudNameOf(QString segment)
{
    // The slash is among the refused characters, so this takes one segment at a time; a whole path
    // would lose its separators. "x:y" becomes "x_y".
    static const QString refused = QStringLiteral("\\/*?\"<>|:");
    for (QChar& c : segment) {
        if (refused.contains(c))
            c = QLatin1Char('_');
    }
    return segment;
}

// Whether the system leaves the path out of a sync: hidden entries, and
// files of its own transfers.
bool neverSynced(const QString& path)
{
    // Every segment is looked at, not just the last, so "a/.b/c" is left out because of the folder
    // above it.
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.startsWith(QLatin1Char('.')) || segment.endsWith(QLatin1String(".cse"))
            || segment.endsWith(QLatin1String(".csc")) || segment.contains(kStagingSuffix))
            return true;
    }
    return false;
}

TreeView visible(const TreeView& view)
{
    TreeView out;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        if (!neverSynced(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

TreeView asCloudNames(const TreeView& view)
{
    TreeView out;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        QStringList segments = it.key().split(QLatin1Char('/'));
        for (QString& s : segments)
            s = cloudNameOf(s);
        // Two disk names can meet in one cloud name, as "x:y" and "x_y" do, and then share a
        // single entry here.
        out.insert(segments.join(QLatin1Char('/')), it.value());
    }
    return out;
}

// The differences of two views, a few lines of them.
QString differences(const TreeView& a, const char* aName, const TreeView& b, const char* bName)
{
    // The first pass finds paths missing from b and values that differ, the second only paths
    // missing from a, so a path is reported once. Values are cut to eight characters, enough to
    // tell digests apart by eye.
    QStringList lines;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key()))
            lines << QStringLiteral("only on the %1: \"%2\"").arg(QLatin1String(aName), it.key());
        else if (b.value(it.key()) != it.value())
            lines << QStringLiteral("\"%1\" differs: %2 %3, %4 %5")
                         .arg(it.key(), QLatin1String(aName), it.value().left(8), QLatin1String(bName),
                              b.value(it.key()).left(8));
    }
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        if (!a.contains(it.key()))
            lines << QStringLiteral("only on the %1: \"%2\"").arg(QLatin1String(bName), it.key());
    }
    if (lines.size() > 12)
        lines = lines.mid(0, 12) << QStringLiteral("...");
    return lines.join(QStringLiteral("; "));
}

// The text before the first colon: "convergence: database rows: ..." gives "convergence". The
// failure texts must keep this form, since shrink() compares failures by it.
QString category(const QString& failure)
{
    return failure.section(QLatin1Char(':'), 0, 0);
}

} // namespace

int SoakRunner::roundsPerSeed()
{
    return kRoundsPerSeed;
}

// Uses an engine of its own, seeded with the bare seed, so settingsOf() can name a seed's settings
// without a run. The mode is drawn before the time zone; swapping the two would give existing
// seeds other settings.
SoakRunner::Settings SoakRunner::settingsFor(quint32 seed)
{
    std::mt19937 rng(seed);
    Settings s;
    s.mode = kModes[rng() % 4];
    s.timeZone = kTimeZones[rng() % 4];
    return s;
}

QString SoakRunner::modeName(int mode)
{
    return mode == SyncFolder::UploadMode ? QStringLiteral("upload-only")
        : mode == SyncFolder::DownloadMode ? QStringLiteral("download-only")
                                           : QStringLiteral("two-way");
}

QString SoakRunner::settingsOf(quint32 seed)
{
    const Settings s = settingsFor(seed);
    return QStringLiteral("%1 folder, time zone %2").arg(modeName(s.mode), QString::fromLatin1(s.timeZone));
}

// The resident memory of this process in kB, or 0 when the status file cannot be read or has no
// such line.
qint64 SoakRunner::residentKb()
{
    // Freed heap the allocator still holds is not growth: it goes back
    // first, so that what is measured is what is in use.
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmRSS:   5120 kB" the text after the colon is trimmed to "5120 kB", and its first
        // word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool SoakRunner::startFolder(quint32 seed, int mode)
{
    if (!m_fx.signIn())
        return false;
    // A download whose answer never comes fails after a while instead of
    // holding the run.
    DownloadManager::getInstance()->setStallTimeout(4000);
    // The emulator shares the process: its request and change logs stay
    // small, so that resident memory tells the client's own growth.
    m_fx.session.emu.setRecordRequests(false);
    m_fx.session.emu.setChangeLogLimit(1000);
    // The run counter keeps names apart when shrink() plays the same seed again and again.
    const QString name = QStringLiteral("Soak%1_%2").arg(seed).arg(++m_runs);
    m_folder = m_fx.addFolder(name, kDocs + name, true, mode);
    m_localRoot = m_folder->localPath();
    m_cloudRoot = m_folder->cloudPath();
    m_mode = mode;
    // Noted renames speak of paths in the previous folder and would mislead the expectations of
    // this one.
    m_diskNames.clear();
    return true;
}

void SoakRunner::endFolder()
{
    // The emulator outlives the run, so a fault that was armed but not met would strike the next
    // one.
    m_fx.session.emu.clearFaults();
    freeDrive();
    // The emulator lives as long as the process: its tree stays small.
    m_fx.session.emu.removeItem(m_fx.session.user, m_cloudRoot);
    m_fx.stop();
    // Nor its history: what this seed's client was shown and told, its
    // changes and sign-ins are no later seed's business, and kept they
    // would be counted as the client's growth.
    m_fx.session.emu.forgetHistory();
    m_folder = nullptr;
}

TreeView SoakRunner::disk() const
{
    return EndToEndFixture::diskView(m_localRoot);
}

TreeView SoakRunner::cloud() const
{
    return m_fx.cloudView(m_cloudRoot);
}

TreeView SoakRunner::cloudFiles() const
{
    // The service keeps a folder and a document of one name side by side,
    // which a view by path holds only one of: the contents are read without
    // the folders.
    TreeView files;
    for (const QString& item : m_fx.session.emu.tree(m_fx.session.user, m_cloudRoot)) {
        if (!item.endsWith(QLatin1Char('/')))
            files.insert(item, digestOf(m_fx.session.emu.fileContent(m_fx.session.user,
                                                                    m_cloudRoot + QLatin1Char('/') + item)));
    }
    return files;
}

// Gives the generator its view of one side, with paths relative to the folder's root. The cloud's
// is read from the emulator itself and not through the client, so it holds changes the client has
// not yet seen.
SoakGenerator::Side SoakRunner::sideNow(bool cloudSide) const
{
    SoakGenerator::Side side;
    if (cloudSide) {
        for (QString item : m_fx.session.emu.tree(m_fx.session.user, m_cloudRoot)) {
            if (item.endsWith(QLatin1Char('/'))) {
                // The emulator marks folders with a trailing slash, which must go before the path
                // is joined with a name or compared.
                item.chop(1);
                side.folders << item;
            } else {
                side.files.insert(item, m_fx.session.emu.fileContent(m_fx.session.user,
                                                                     m_cloudRoot + QLatin1Char('/') + item).size());
            }
        }
        return side;
    }
    // Without QDir::Hidden the iterator passes over dot entries, and neverSynced() then drops the
    // transfer files.
    QDirIterator it(m_localRoot, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(m_localRoot).relativeFilePath(it.filePath());
        if (neverSynced(relative))
            continue;
        if (it.fileInfo().isDir())
            side.folders << relative;
        else
            side.files.insert(relative, it.fileInfo().size());
    }
    return side;
}

// Makes the change on the real side and tells whether it took effect. The checks matter most in a
// shortened script, where a step may name a file that no earlier step makes any more: it then
// answers false.
bool SoakRunner::applyChange(const SoakStep& step)
{
    if (!step.cloud) {
        const LocalModifier local{m_localRoot};
        switch (step.kind) {
        case SoakStep::Write:
            return !QFileInfo(local.at(step.path)).isDir() && local.insert(step.path, step.content());
        case SoakStep::Remove:
            return QFileInfo::exists(local.at(step.path)) && local.remove(step.path);
        case SoakStep::Move:
            // A move needs its source, an existing folder to go into and a free target, so it does
            // not replace anything on the disk.
            return QFileInfo::exists(local.at(step.path)) && QFileInfo::exists(local.at(parentOf(step.target)))
                && !QFileInfo::exists(local.at(step.target)) && local.rename(step.path, step.target);
        case SoakStep::MakeFolder:
            return !QFileInfo::exists(local.at(step.path)) && local.mkdir(step.path);
        default:
            return false;
        }
    }
    QuorvelEmulator& emu = m_fx.session.emu;
    const CloudModifier remote{&emu, m_fx.session.user, m_cloudRoot};
    // parentOf() gives an empty path for an item at the top, and that has to mean the cloud root
    // itself.
    auto folderAt = [&](const QString& relative) {
        return relative.isEmpty() ? m_cloudRoot : remote.at(relative);
    };
    // Folders and documents have separate ids and may share a name, so a place is free only when
    // neither is found.
    auto exists = [&](const QString& relative) {
        return !emu.folderId(m_fx.session.user, folderAt(relative)).isEmpty()
            || !emu.documentId(m_fx.session.user, remote.at(relative)).isEmpty();
    };
    switch (step.kind) {
    case SoakStep::Write:
        return emu.folderId(m_fx.session.user, remote.at(step.path)).isEmpty()
            && remote.insert(step.path, step.content());
    case SoakStep::Remove:
        return remote.remove(step.path);
    case SoakStep::Move:
        return exists(step.path) && !exists(step.target)
            && emu.moveItem(m_fx.session.user, remote.at(step.path), folderAt(parentOf(step.target)),
                            step.target.mid(step.target.lastIndexOf(QLatin1Char('/')) + 1));
    case SoakStep::MakeFolder:
        return !exists(step.path) && remote.mkdir(step.path);
    default:
        return false;
    }
}

// Carries out one step and, when it took effect, tells the expectation. On false the expectation
// is left as it was, which keeps it true to the real sides. Faults, restarts and round ends change
// no files and do not touch it.
bool SoakRunner::apply(const SoakStep& step, SoakExpectation* expectation)
{
    switch (step.kind) {
    case SoakStep::Fault:
        return armFault(step.path);
    case SoakStep::Restart:
        if (!m_fx.restart())
            return false;
        // The folder is looked up again by its local path instead of keeping the pointer from
        // before the restart; null means the client came back without it.
        m_folder = m_fx.folderAt(m_localRoot);
        DownloadManager::getInstance()->setStallTimeout(4000);
        return m_folder != nullptr;
    case SoakStep::EndRound:
        return true;
    default:
        break;
    }
    // The service keeps a folder and a document of one name side by side;
    // a move or a removal by that name takes the folder (as the emulator
    // does), and the document stays.
    const QString user = m_fx.session.user;
    const QString cloudPath = m_cloudRoot + QLatin1Char('/') + step.path;
    // This has to be asked before the change is made, because afterwards the folder may no longer
    // be at the path.
    const bool folderOnly = step.cloud && !m_fx.session.emu.folderId(user, cloudPath).isEmpty()
        && !m_fx.session.emu.documentId(user, cloudPath).isEmpty();
    if (!applyChange(step))
        return false;
    // Resolving the old path first keeps chains short: after "a" to "b" and "b" to "c", the entry
    // for "c" names the disk's "a". The entry serves later rounds, as this round's expectation
    // already has its own copy of the map.
    if (step.cloud && step.kind == SoakStep::Move && m_mode == SyncFolder::UploadMode)
        m_diskNames.insert(step.target, SoakExpectation::diskPlace(m_diskNames, step.path));
    const SoakExpectation::Side side = step.cloud ? SoakExpectation::Cloud : SoakExpectation::Local;
    switch (step.kind) {
    case SoakStep::Write:
        expectation->write(side, step.path, digestOf(step.content()));
        break;
    case SoakStep::Remove:
        expectation->remove(side, step.path, folderOnly);
        break;
    case SoakStep::Move:
        expectation->move(side, step.path, step.target, folderOnly);
        break;
    default:
        break;
    }
    return true;
}

// False means that no row bears the name. The row without a function goes to fillDrive(), which
// needs the runner's own state to undo it later.
bool SoakRunner::armFault(const QString& name)
{
    for (const FaultRow& row : faultTable()) {
        if (name != QLatin1String(row.name))
            continue;
        if (row.arm)
            row.arm(m_fx.session.emu);
        else
            fillDrive();
        return true;
    }
    return false;
}

void SoakRunner::fillDrive()
{
    // A file elsewhere on the drive whose removal later makes room, and
    // announces it through the change notifications.
    m_filler = kDocs + QStringLiteral("SoakFiller/f%1.bin").arg(m_runs);
    m_fx.session.emu.putFile(m_fx.session.user, m_filler, patternBytes(5000));
    m_fx.session.emu.fillQuota(m_fx.session.user, QStringLiteral("vmos"));
    m_driveFilled = true;
}

// Can be called at any time: the flag makes it do nothing unless the drive was filled. A sync that
// meets the full drive, the end of a round's first sync and the end of the folder all call it.
void SoakRunner::freeDrive()
{
    if (!m_driveFilled)
        return;
    m_driveFilled = false;
    // The quota is raised before the filler goes, so that there is already room when the client
    // hears of the removal.
    m_fx.session.emu.setQuota(m_fx.session.user, QStringLiteral("vmos"), kQuota);
    m_fx.session.emu.removeItem(m_fx.session.user, m_filler);
}

// Runs one sync to its end, through lost connections and a full drive. Returns the number of
// requests planned, -2 when a sync was already under way and was waited for instead, and -1 when
// none could be started, the time ran out or the connection was lost more than 20 times.
int SoakRunner::syncRecovering()
{
    SyncController* controller = m_fx.controller;
    // The spies must exist before startSync(), or a signal sent while it starts would be missed.
    QSignalSpy finished(controller, &SyncController::syncFinished);
    QSignalSpy down(controller, &SyncController::connectionDown);
    QSignalSpy full(controller, &SyncController::driveIsFull);
    QSignalSpy uploadLost(UploadManager::getInstance(), &NetworkManager::connectionLost);
    QSignalSpy downloadLost(DownloadManager::getInstance(), &NetworkManager::connectionLost);
    // The controller's count keeps rising, so the run's share is the difference from here.
    const qint64 before = controller->plannedRequestCount();
    const bool ours = controller->startSync();
    if (!ours && controller->state() != SyncController::Syncing)
        return -1;
    QElapsedTimer clock;
    clock.start();
    int losses = 0;
    auto lossCount = [&]() { return down.size() + uploadLost.size() + downloadLost.size(); };
    // A lost connection takes the window's reactions offline and the
    // poll's next answered check restarts the run (see the fixture): the
    // run is over once it finished and nothing waits for the return.
    auto settled = [&]() {
        return !finished.isEmpty() && !m_fx.reactions->isOffline()
               && controller->state() == SyncController::Stopped;
    };
    for (;;) {
        if (clock.elapsed() > kRunLimitMs)
            return -1;
        // Only losses beyond this number count as new in this pass, as the spies keep the old
        // ones.
        const int seen = lossCount();
        (void)QTest::qWaitFor([&]() {
            return settled() || lossCount() > seen || (!full.isEmpty() && m_driveFilled);
        }, 1000);
        // The spy stays non-empty after the first signal; it is the flag, cleared by freeDrive(),
        // that keeps the wait above from returning at once from then on.
        if (!full.isEmpty() && m_driveFilled)
            freeDrive();
        if (lossCount() > seen) {
            if (++losses > 20)
                return -1;
            // The loss reaches the reactions queued: look again.
            continue;
        }
        if (settled())
            break;
    }
    // The count is read, and the caller looks at the disk, only after this wait.
    m_fx.waitForSyncThread();
    return ours ? int(controller->plannedRequestCount() - before) : -2;
}

// Returns an empty text when the round holds, else the first failure found, beginning with its
// category and a colon. The syncs must have settled before anything is compared, since a
// half-finished transfer would look like a loss.
QString SoakRunner::settleAndCheck(const SoakExpectation& expectation, bool faulted)
{
    QElapsedTimer clock;
    clock.start();
    QStringList planned;
    bool quiet = false;
    for (int cycle = 0; cycle < kMaxCyclesPerRound && !quiet; ++cycle) {
        // Quiet is a run that plans no request and changes nothing on the
        // disk either (renames and new folders there are not requests).
        const TreeView diskBefore = disk();
        const int n = syncRecovering();
        planned << QString::number(n);
        // Faults belong to the first sync of the round. What is left of them is cleared here so
        // that the following syncs can come to rest.
        if (cycle == 0) {
            m_fx.session.emu.clearFaults();
            freeDrive();
        }
        if (n == -1)
            return QStringLiteral("termination: a sync did not end within %1 s").arg(kRunLimitMs / 1000);
        // After a fault the first sync does not count even when it planned nothing, for the fault
        // may have stopped it before planning. Counts of 3 and 0 settle in the second cycle; -2 is
        // not 0, so a sync that was merely joined does not count either.
        quiet = n == 0 && (cycle > 0 || !faulted) && disk() == diskBefore;
    }
    if (!quiet)
        return QStringLiteral("termination: still planning after %1 syncs (requests: %2)")
            .arg(kMaxCyclesPerRound).arg(planned.join(QStringLiteral(", ")));

    const TreeView diskNow = disk();
    // This view has the folders too and serves the comparison of both sides further down. The
    // search for lost contents reads cloudFiles() instead, where a folder cannot hide a document
    // of the same name.
    const TreeView cloudNow = cloud();
    const QStringList lost = expectation.lost(m_mode, visible(asCloudNames(diskNow)), cloudFiles());
    if (!lost.isEmpty())
        return QStringLiteral("data loss: ") + lost.join(QStringLiteral("; "));
    // Goes over the unfiltered view, because visible() would drop the very names looked for.
    for (auto it = diskNow.constBegin(); it != diskNow.constEnd(); ++it) {
        if (it.key().contains(kStagingSuffix))
            return QStringLiteral("staging file left: \"%1\"").arg(it.key());
    }
    const QString outside = checkOutside();
    if (!outside.isEmpty())
        return QStringLiteral("written outside: ") + outside;
    // Only a two-way folder has to end with both sides alike; in a one-way folder changes made on
    // the receiving side may rightly remain.
    if (m_mode == SyncFolder::BidirectionalMode) {
        const TreeView diskNames = asCloudNames(visible(diskNow));
        const TreeView cloudNames = visible(cloudNow);
        if (diskNames != cloudNames)
            return QStringLiteral("convergence: ") + differences(diskNames, "disk", cloudNames, "cloud");
        // The database is held against the sizes of the files on the disk, so a row that is
        // missing, left over or out of date shows up even when both sides agree.
        const TreeView rows = EndToEndFixture::databaseView(m_folder->snapshot()->folderId());
        const TreeView sizes = EndToEndFixture::sizesOf(m_localRoot, visible(diskNow));
        if (rows != sizes)
            return QStringLiteral("convergence: database rows: ") + differences(sizes, "disk", rows, "rows");
    }
    return QString();
}

QString SoakRunner::checkOutside() const
{
    // The home holds the sync folders, the data folder (database, trash)
    // and the documents folder of the default sync folder.
    static const QStringList allowed = {QStringLiteral("sync"), QStringLiteral("data"),
                                        QStringLiteral("Documents")};
    QStringList stray;
    const QDir home(m_fx.home->path());
    // Hidden entries are asked for as well, so that a stray dot file is not overlooked.
    for (const QString& entry : home.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!allowed.contains(entry))
            stray << entry;
    }
    const QDir syncRoot(m_fx.syncRoot());
    for (const QString& entry : syncRoot.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Just this run's folder may be in the sync root, so a folder left by an earlier run is
        // reported too.
        if (syncRoot.filePath(entry) != m_localRoot)
            stray << QStringLiteral("sync/") + entry;
    }
    return stray.join(QStringLiteral(", "));
}

// Plays one seed. Without a script it draws its rounds; with one it replays the given steps under
// the same mode and time zone, as these depend on the seed alone. The result's script holds what
// took effect, up to and including the failing round.
SoakRunner::Result SoakRunner::run(quint32 seed, const SoakScript* script)
{
    Result result;
    const Settings settings = settingsFor(seed);
    // The zone is set before the client starts, and tzset() makes the C library take it up.
    qputenv("TZ", settings.timeZone);
    tzset();
    // The seed is altered so that the changes do not repeat the draws that chose the settings. The
    // generator keeps a reference to this engine, which therefore has to outlive it.
    std::mt19937 rng(seed ^ 0x5eed5eedu);
    SoakGenerator generator(rng);
    if (!startFolder(seed, settings.mode)) {
        result.failure = QStringLiteral("set-up: the client did not sign in");
        return result;
    }
    const std::vector<FaultRow>& faults = faultTable();
    int next = 0;
    for (int round = 0; script ? next < script->size() : round < kRoundsPerSeed; ++round) {
        // Must be taken before the round's first change, since it records where each content
        // started.
        SoakExpectation expectation(disk(), cloudFiles(), m_diskNames);
        SoakScript steps;
        if (script) {
            // A round reaches to the next EndRound, which is then skipped: Write, EndRound, Fault,
            // EndRound makes two rounds. A script that stops without one still ends properly.
            while (next < script->size() && script->at(next).kind != SoakStep::EndRound)
                steps << script->at(next++);
            ++next;
        } else {
            const int changes = 1 + generator.below(5);
            for (int i = 0; i < changes; ++i) {
                const bool cloudSide = generator.chance(50);
                steps << generator.change(cloudSide, sideNow(cloudSide));
                // Each change is made before the next is chosen: it picks
                // from what the side holds then.
                if (apply(steps.last(), &expectation)) {
                    result.script << steps.last();
                    ++result.operations;
                }
                // The change is already made, or was refused. Left in the list, it would be
                // applied a second time by the loop below, which is meant for the restart and the
                // fault.
                steps.removeLast();
            }
            if (generator.chance(12))
                steps << SoakStep{SoakStep::Restart, false, QString(), QString(), 0, 0};
            // The fault comes after the restart, so that it is armed for the round's sync and not
            // spent on the client's start.
            if (generator.chance(45))
                steps << SoakStep{SoakStep::Fault, false,
                                  QLatin1String(faults.at(generator.below(int(faults.size()))).name), QString(), 0, 0};
        }
        bool faulted = false;
        for (const SoakStep& step : steps) {
            // A step that had no effect is passed over and stays out of the script; only a failed
            // restart ends the round.
            if (!apply(step, &expectation)) {
                if (step.kind == SoakStep::Restart) {
                    result.failure = QStringLiteral("restart: the client did not start again");
                    break;
                }
                continue;
            }
            result.script << step;
            if (step.kind == SoakStep::Fault) {
                ++result.faults;
                faulted = true;
            } else if (step.kind == SoakStep::Restart) {
                ++result.restarts;
            } else {
                ++result.operations;
            }
        }
        // A default step closes the round in the script, and a replay finds the borders of rounds
        // by it.
        result.script << SoakStep();
        ++result.rounds;
        if (result.failure.isEmpty())
            result.failure = settleAndCheck(expectation, faulted);
        if (!result.failure.isEmpty()) {
            // The result reads "round 3: data loss: ...", and shrink() relies on that prefix when
            // it takes the category out.
            result.failure = QStringLiteral("round %1: ").arg(round + 1) + result.failure;
            break;
        }
        // run() does not reset this count, so it goes on over several runs: with six rounds per
        // seed and no failure, the tenth is the fourth round of the second seed.
        if (++m_processRounds == 10)
            m_residentAtRound10 = residentKb();
    }
    endFolder();
    return result;
}

// Looks for a shorter script that fails in the same way. It leaves out one chunk of steps at a
// time and replays the rest from a fresh folder; a replay that fails with the same category
// becomes the new starting point. The text of the failure kept last goes to *failure.
SoakScript SoakRunner::shrink(quint32 seed, const Result& failing, QString* failure)
{
    // Drops the round's number first, since it may change as steps go: "round 2: data loss: x"
    // gives "data loss".
    const auto kindOf = [](const QString& text) { return category(text.section(QStringLiteral(": "), 1)); };
    const QString wanted = kindOf(failing.failure);
    SoakScript steps = failing.script;
    *failure = failing.failure;
    QElapsedTimer clock;
    clock.start();
    int chunks = 2;
    for (int attempts = 0; attempts < 40 && clock.elapsed() < 8 * 60 * 1000;) {
        // The last step (the failing round's end) always stays.
        const int removable = steps.size() - 1;
        // Also ends the search for a run that failed during set-up, whose script is empty.
        if (removable <= 0)
            break;
        chunks = qMin(chunks, removable);
        // Rounded up, so that the chunks cover everything: 7 steps in 2 chunks make one of 4 and
        // one of 3. A round's end within a chunk goes too, which joins two rounds into one.
        const int chunk = (removable + chunks - 1) / chunks;
        bool reduced = false;
        for (int start = 0; start < removable && attempts < 40; start += chunk) {
            SoakScript candidate = steps;
            candidate.remove(start, qMin(chunk, removable - start));
            ++attempts;
            const Result replay = run(seed, &candidate);
            if (!replay.failure.isEmpty() && kindOf(replay.failure) == wanted) {
                // The replay's own script is taken and not the candidate, as it also lacks the
                // steps that no longer had any effect.
                steps = replay.script;
                *failure = replay.failure;
                chunks = qMax(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            // The chunks were single steps already and none could be spared, so finer cuts are not
            // possible.
            if (chunks >= removable)
                break;
            chunks = qMin(removable, chunks * 2);
        }
    }
    return steps;
}
