/*
 * Sorts file names into categories by their lower-cased extension alone, never by content. A
 * lookup tries a cache shared by all threads first, then fixed word sets, and stores what it
 * finds. The mutex guards only the cache; the sets do not change once built and are read without
 * it.
 */
#include "foundation/utils/utility.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

namespace {

QSet<QString> makeSet(const char* words)
{
    const QStringList list = QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

// Built once, on first use; the initialisation of function statics is
// thread-safe, so concurrent first callers all see complete sets.
struct ExtensionSets
{
    // The literals are joined into one text, so each line but the last must end in a blank;
    // without it "jpeg" and "jpe" would merge into one word.
    QSet<QString> pictures = makeSet(
        "ase art bmp blp cit cpt cut dds dib djvu egt exif gif gpl icns ico iff jng jpg jpeg "
        "jpe jfif jp2 lbm max miff mng msp nitf pbm pc1 pc2 pc3 pcf pcx pdn pgm pi1 pi2 pi3 "
        "pict pct png pnm ppm psb psd pdd psp px pxr qfx rle sct sgi rgb int bw tga targa icb "
        "vda vst pix tif tiff xbm xcf xpm");
    QSet<QString> music = makeSet(
        "aiff au cdda iff-8svx iff-16sv raw wav flac la pac m4a ape optimfrog rka shn tta wv "
        "wma amr mp2 mp3 speex gsm aac mpc vqf ra ots swa vox voc dwd smp aup band cust mid "
        "mus sib ly gym vgm nsf mod ptb s3m xm it mt2 rmj spc niff txm ym jam mp1");
    // "ogg" is listed here and not under music, so "song.ogg" counts as Video.
    QSet<QString> video = makeSet(
        "aaf 3gp 3gp2 3gpp 3g2 asf avchd avi cam dsh flv fla flr sol m4v mkv wrap mov mpeg mpg "
        "mpe mp4 mxf roq nsv ogg svi smi swf wmv xvid divx yuv wtv vro vob vcr stx");
    QSet<QString> documents = makeSet(
        "abw acl afp ans asc aww csv cwk doc docx dot dotx ftm ftx htm html hwp hwpml lwp mcw "
        "odm odt ott pages pap pdax pdf rtf sdw stw sxw tex info troff txt uof uoml wpd wps wpt "
        "wrd wrf wri xhtml xml key keynote odp otp pot pps ppt pptx prz sdd shf show shw sspss "
        "sti sxi watch");
};

const ExtensionSets& extensionSets()
{
    static const ExtensionSets sets;
    return sets;
}

// Hold this for every use of the cache, including the iterator taken from it.
QMutex extensionCacheMutex;
QMap<QString, Utility::FileCategory>& extensionCache()
{
    static QMap<QString, Utility::FileCategory> cache;
    return cache;
}

} // namespace

Utility::FileCategory Utility::fileCategory(const QString& name)
{
    // A name without "." is its own extension; a trailing "." gives the empty one.
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();

    {
        // The lock ends with this block, before the sets are searched. Two threads may then
        // classify the same extension at once, but both store the same value.
        QMutexLocker lock(&extensionCacheMutex);
        const auto it = extensionCache().constFind(extension);
        if (it != extensionCache().constEnd() && it.value() != Unclassified)
            return it.value();
    }

    const ExtensionSets& sets = extensionSets();
    // The first set that holds the extension wins. "Photo.JPG" gives "jpg" and Pictures;
    // "a.tar.gz" gives "gz", which no set holds, and stays Other. That result is cached too.
    FileCategory category = Other;
    if (sets.pictures.contains(extension))
        category = Pictures;
    else if (sets.music.contains(extension))
        category = Music;
    else if (sets.video.contains(extension))
        category = Video;
    else if (sets.documents.contains(extension))
        category = Documents;

    QMutexLocker lock(&extensionCacheMutex);
    extensionCache().insert(extension, category);
    return category;
}
