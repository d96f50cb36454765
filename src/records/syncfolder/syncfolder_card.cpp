// What a folder card shows, read from the folder: the icon, the cloud path
// as shown, and the status, percentage and request texts. The painting of
// the card belongs to the views (FolderCard).
#include "records/syncfolder/syncfolder.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include "cloud/cloudprofile.h"
#include "foundation/utils/utility.h"

namespace {

// Ends in a slash because iconPath() joins it directly to the bare file names in the icon table.
const QString kIcons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");

// Looks the text up under the fixed context "SyncFolder"; a text without a translation comes back
// unchanged, so the English wording doubles as the key.
QString trCard(const char* text)
{
    return QCoreApplication::translate("SyncFolder", text);
}

// The 48-pixel icon by the first row of this table that applies; the
// columns are the upload, download and bidirectional pictures.
struct IconRow {
    // A plain function pointer, so the lambdas in the table can capture nothing and whatever a row
    // tests has to arrive as an argument.
    bool (*applies)(const QString& cloudPath, int type, int favoriteType, int method, bool camera);
    // Indexed by the folder mode. A null entry makes folderIcon() go on to later rows even though
    // this row applies.
    const char* pictures[3];
};

// Order decides: the path rows win over any type, and the rows that also test the favorite type
// must stand before the one that tests the type alone, which would otherwise hide them. Type 2
// with favorite type 1 in download mode gives folder_favplusD48.png. The last row applies to
// everything and has no null picture, so each valid mode ends with an icon.
const IconRow kIconRows[] = {
    {[](const QString& p, int, int, int, bool) { return p.endsWith(QLatin1String("Documents/Movies")); },
     {"://resources/folder_movie.png", "://resources/folder_movie.png", "://resources/folder_movie.png"}},
    {[](const QString& p, int, int, int, bool) { return p.endsWith(QLatin1String("Documents/Music")); },
     {"://resources/folder_music.png", "://resources/folder_music.png", "://resources/folder_music.png"}},
    {[](const QString& p, int, int, int, bool) { return p.endsWith(QLatin1String("Documents/Pictures")); },
     {"://resources/folder_photos.png", "://resources/folder_photos.png", "://resources/folder_photos.png"}},
    {[](const QString&, int t, int, int, bool) { return t == 1; },
     {"quorvelFolder_48.png", "quorvelFolder_48.png", "quorvelFolder_48.png"}},
    {[](const QString&, int t, int f, int, bool) { return t == 2 && f == 1; },
     {"folder_favplusU48.png", "folder_favplusD48.png", "folder_favplusB48.png"}},
    {[](const QString&, int t, int f, int, bool) { return t == 2 && f == 2; },
     {"folder_favcollabU48.png", "folder_favcollabD48.png", "folder_favcollabB48.png"}},
    {[](const QString&, int t, int, int, bool) { return t == 2; },
     {"folder_favU48.png", "folder_favD48.png", "folder_favB48.png"}},
    // Offered shares in upload mode fall through to the rows below.
    {[](const QString&, int t, int f, int, bool) { return t == 3 && f == 1; },
     {nullptr, "folder_fav_wsplus_48.png", "folder_fav_wsplus_48.png"}},
    {[](const QString&, int t, int f, int, bool) { return t == 3 && f == 2; },
     {nullptr, "folder_fav_coll_48.png", "folder_fav_coll_48.png"}},
    {[](const QString&, int t, int, int, bool) { return t == 3; },
     {nullptr, "folder_fav48.png", "folder_fav48.png"}},
    {[](const QString&, int, int, int m, bool) { return m == 0; },
     {"folderU_48.png", "folderD_48.png", "folderB_48.png"}},
    {[](const QString&, int, int, int, bool camera) { return camera; },
     {"icon_camera48_up.png", "icon_camera48_down.png", "icon_camera48_updown.png"}},
    {[](const QString&, int, int, int, bool) { return true; },
     {"folderU_48.png", "folderD_48.png", "folderB_48.png"}},
};

QString iconPath(const char* picture)
{
    const QString p = QString::fromLatin1(picture);
    // A name that starts with a colon is already a full resource path and stays as it is;
    // "folderU_48.png" gets the kIcons prefix.
    return p.startsWith(QLatin1Char(':')) ? p : kIcons + p;
}

// The drive-error caption of sync state 9; a folder whose cloud path names
// no known drive says "error" rather than reading a drive that is not there.
QString driveCaption(const CloudDrive* drive)
{
    // Quota is tested before the write lock, so a drive with both conditions reads "drive full".
    if (drive && drive->isOverQuota())
        return QCoreApplication::translate("QObject", "drive full");
    if (drive && drive->isWriteLocked())
        return QCoreApplication::translate("QObject", "write-locked");
    return QCoreApplication::translate("QObject", "error");
}

} // namespace

QString SyncFolder::CardState::statusText() const
{
    const CardState& s = *this;
    // Statuses 5 and 6 are tested before busy(), so their captions show on an idle folder too.
    if (s.status == 5)
        return trCard("Removing...");
    if (s.status == 6)
        return trCard("Aborting sync...");
    if (!s.busy())
        return QString();
    QString text;
    // The first condition that holds names the phase: an unfinished remote fetch hides running
    // analyses, and both hide the pause of sync state 8.
    if (!s.remoteFetchComplete)
        text = s.fetchedFolders == 0 ? trCard("Queued") : trCard("Indexing");
    else if (s.liveAnalyses > 0)
        text = trCard("Searching");
    else if (s.syncState == 8)
        text = trCard("Paused!");
    else
        text = trCard("Syncing");
    // The dots animate the caption: busyDots 2 turns "Syncing" into "Syncing..", and values
    // outside 0 to 3 are clamped. State 8 gets no dots, even while the text still says "Queued" or
    // "Indexing".
    if (s.syncState != 8)
        text += QString(qBound(0, s.busyDots, 3), QLatin1Char('.'));
    return text;
}

// The percentage of the bytes done (only strictly between 0 and 100) and
// the number of the request running out of all: "" when not shown.
QString SyncFolder::CardState::percentText() const
{
    const CardState& s = *this;
    // Besides hiding the text without running requests, this keeps a zero total out of the
    // division below.
    if (!s.busy() || s.activeRequests <= 0 || s.totalBytes <= 0)
        return QString();
    // Computed in double, since integer division would drop the fraction and the product with 100
    // could overflow. With 2000 bytes in total and 500 remaining it gives 75.
    const double percent = double(s.totalBytes - s.remainingBytes) * 100.0 / double(s.totalBytes);
    if (percent <= 0 || percent >= 100)
        return QString();
    return QString::number(percent, 'f', 0) + QLatin1Char('%');
}

QString SyncFolder::CardState::requestText() const
{
    const CardState& s = *this;
    if (!s.busy() || s.activeRequests <= 0)
        return QString();
    // Active requests include the one being shown, hence the 1: of 10 requests with 4 active, 6
    // are finished and the text is "7/10"; with one active it is "10/10".
    const int running = s.totalRequests - s.activeRequests + 1;
    return QString::number(running) + QLatin1Char('/') + QString::number(s.totalRequests);
}

QSize SyncFolder::cardSize()
{
    return QSize(100, 100);
}

QString SyncFolder::displayCloudPath() const
{
    const QString last = m_cloudPath.split(QStringLiteral("://")).last();
    // Both values go into one arg() call, so a "%2" inside the user name is not taken for a
    // placeholder.
    if (m_folderType == 2)
        return QStringLiteral("Favorites://%1/%2/").arg(m_sharingUsername, last);
    return Utility::cloudPlaceText(QStringLiteral("vmos://") + last);
}

QPixmap SyncFolder::folderIcon() const
{
    // The mode is used as an array index below, so anything outside the range must leave here,
    // with an empty pixmap. The enum values have to match the column order of the table.
    if (m_folderMode < UploadMode || m_folderMode > BidirectionalMode)
        return QPixmap();
    const bool camera = isCameraFolder();
    for (const IconRow& row : kIconRows) {
        if (!row.applies(m_cloudPath, m_folderType, m_favoriteType, m_syncMethod, camera))
            continue;
        const char* picture = row.pictures[m_folderMode];
        if (picture)
            return Utility::cachedPixmap(iconPath(picture));
    }
    return QPixmap();
}

QStringList SyncFolder::cardTexts() const
{
    // One snapshot feeds all three texts, so they describe the same moment; three separate reads
    // could mix two states.
    const CardState s = cardState();
    return {s.statusText(), s.percentText(), s.requestText()};
}

SyncFolder::CardState SyncFolder::cardState() const
{
    // Held for the whole copy so that the fields agree with each other. displayCloudPath() and
    // folderIcon() read members without locking and rely on this lock here; making them lock
    // m_mutex themselves would need a recursive mutex.
    QMutexLocker lock(&m_mutex);
    CardState s;
    s.name = m_name;
    s.localPath = m_localPath;
    s.displayPath = displayCloudPath();
    s.icon = folderIcon();
    s.status = m_status;
    s.syncState = m_syncState;
    s.folderType = m_folderType;
    s.syncMethod = m_syncMethod;
    s.inactivated = m_inactivated;
    s.suggested = m_suggested;
    s.standing = standing();
    s.syncNotCompleted = m_syncNotCompleted;
    s.remoteFetchComplete = m_remoteFetchComplete;
    s.fetchedFolders = m_fetchedFolders;
    s.liveAnalyses = m_liveAnalyses;
    s.busyAngle = m_busyAngle;
    s.busyDots = m_busyDots;
    s.activeRequests = m_activeRequests;
    s.totalRequests = m_totalRequests;
    s.totalBytes = m_totalBytes;
    s.remainingBytes = m_remainingBytes;
    // The drive is looked up for state 9 alone; in other states the caption keeps its initial
    // value.
    if (s.syncState == 9)
        s.driveCaption = driveCaption(cloudDrive());
    return s;
}
