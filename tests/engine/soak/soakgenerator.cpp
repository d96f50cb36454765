/*
 * Turns random draws into one change at a time for one side of a sync folder. change() draws a
 * verb by weight, and the verb fills in a step from the name lists here and from the files and
 * folders the side holds. A verb answers false when it has no valid step to offer, and a new file
 * is made instead. Nothing is carried out here: the caller applies a step and reads the side again
 * before asking for the next. The draws come from one random engine held by reference, so their
 * order is part of what a seed means.
 */
#include "soakgenerator.h"

namespace {

// Stems shared by both sides make the same name appear on both (the
// add-add and rename-add conflicts); the last ones carry characters the
// service refuses and are made on the disk only.
const QStringList kStems = {
    QStringLiteral("notes"), QStringLiteral("Report"), QStringLiteral("with space"),
    QStringLiteral("it's"), QStringLiteral("ça va"), QStringLiteral("Ünïcødé"),
    QStringLiteral("日本語"), QStringLiteral("data"), QStringLiteral(" lead and trail "),
};
const QStringList kDiskOnlyStems = {QStringLiteral("a \"quoted\" name"), QStringLiteral("x:y")};
const QStringList kExtensions = {QStringLiteral(".txt"), QStringLiteral(".bin"), QString()};
const QStringList kFolderNames = {QStringLiteral("docs"), QStringLiteral("Photos 2026"), QStringLiteral("ünï"),
                                  QStringLiteral("deep"), QStringLiteral("Archive")};

// A range of file sizes, both ends included. The weights in kSizes add up to 100, so each one
// reads as a percentage.
struct SizeClass
{
    int weight;
    int least;
    int most;
};
// The multipart limit is 2000 bytes and a segment is 1 MiB.
const SizeClass kSizes[] = {
    {8, 0, 0}, {45, 1, 400}, {20, 1995, 2005}, {22, 2006, 40000}, {5, 1048577, 1048577 + 4000},
};

} // namespace

QString parentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// An empty folder stands for the root and gets no slash, so "" and "c" give "c" rather than "/c".
QString joinPath(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

SoakStep SoakGenerator::change(bool cloud, const Side& side)
{
    struct Weighted
    {
        int weight;
        Verb verb;
    };
    static const Weighted verbs[] = {
        {30, &SoakGenerator::create},       {12, &SoakGenerator::editSameSize},
        {12, &SoakGenerator::editResized},  {12, &SoakGenerator::rename},
        {8, &SoakGenerator::moveItem},      {9, &SoakGenerator::removeFile},
        {4, &SoakGenerator::removeFolder},  {6, &SoakGenerator::makeFolder},
    };
    // The weights add up to 93 and not to 100, so they are shares of the total: create gets 30 of
    // 93.
    int total = 0;
    for (const Weighted& w : verbs)
        total += w.weight;
    int roll = below(total);
    SoakStep step;
    step.cloud = cloud;
    for (const Weighted& w : verbs) {
        // Taking off weights until the roll turns negative finds the verb: 35 becomes 5 after
        // create and -7 after editSameSize, which is chosen.
        roll -= w.weight;
        if (roll < 0) {
            if ((this->*w.verb)(cloud, side, step))
                return step;
            break;
        }
    }
    // The verb had nothing to work on (no file to edit, say): a new file.
    step = SoakStep();
    // A verb that gave up may have left a kind or a path behind, so the step was started afresh
    // and needs its side again.
    step.cloud = cloud;
    create(cloud, side, step);
    return step;
}

int SoakGenerator::size()
{
    int total = 0;
    for (const SizeClass& c : kSizes)
        total += c.weight;
    int roll = below(total);
    for (const SizeClass& c : kSizes) {
        // A roll of 60 goes to 52, 7 and then -13, which selects the third class and a size from
        // 1995 to 2005.
        roll -= c.weight;
        if (roll < 0)
            return c.least + below(c.most - c.least + 1);
    }
    return 0;
}

// The disk-only stems come up in about 6 of 100 names on the disk. For the cloud that chance is
// not even drawn, so the two sides use up different numbers of draws.
QString SoakGenerator::fileName(bool cloud)
{
    const QString stem = !cloud && chance(6) ? pick(kDiskOnlyStems) : pick(kStems);
    return stem + pick(kExtensions);
}

// One name in five is a file name, so that a folder can come to bear the name of a file on the
// other side.
QString SoakGenerator::folderName(bool cloud)
{
    return chance(80) ? pick(kFolderNames) : fileName(cloud);
}

QString SoakGenerator::anyFolder(const Side& side)
{
    // The index one past the end means the root: with three folders each place has a chance of one
    // in four, and with none it is the root.
    const int index = below(side.folders.size() + 1);
    return index == side.folders.size() ? QString() : side.folders.at(index);
}

// The comparison is exact, so "NOTES" is free beside "notes"; the case-only renames depend on
// that.
bool SoakGenerator::taken(const Side& side, const QString& path)
{
    return side.files.contains(path) || side.folders.contains(path);
}

// Does not ask whether the path is taken, so it can also write over a file. It always yields a
// step, which is what lets change() fall back on it.
bool SoakGenerator::create(bool cloud, const Side& side, SoakStep& step)
{
    step.kind = SoakStep::Write;
    step.path = joinPath(anyFolder(side), fileName(cloud));
    step.size = size();
    step.tag = m_rng();
    return true;
}

bool SoakGenerator::edit(const Side& side, bool sameSize, SoakStep& step)
{
    if (side.files.isEmpty())
        return false;
    step.kind = SoakStep::Write;
    step.path = pick(side.files.keys());
    // Keeping the size means that the new content cannot be told from the old by its length.
    step.size = sameSize ? int(side.files.value(step.path)) : size();
    step.tag = m_rng();
    return true;
}

bool SoakGenerator::editSameSize(bool cloud, const Side& side, SoakStep& step)
{
    Q_UNUSED(cloud)
    return edit(side, true, step);
}

bool SoakGenerator::editResized(bool cloud, const Side& side, SoakStep& step)
{
    Q_UNUSED(cloud)
    return edit(side, false, step);
}

bool SoakGenerator::rename(bool cloud, const Side& side, SoakStep& step)
{
    const QStringList items = side.files.keys() + side.folders;
    if (items.isEmpty())
        return false;
    step.kind = SoakStep::Move;
    step.path = pick(items);
    const bool folder = side.folders.contains(step.path);
    QString name = step.path.mid(step.path.lastIndexOf(QLatin1Char('/')) + 1);
    // "notes.txt" becomes "NOTES.TXT", and a name already in capitals goes to small letters. A
    // name without cased letters, such as "日本語", stays equal and gives no step.
    if (chance(30)) {
        // Only the case changes.
        const QString flipped = name.toUpper() == name ? name.toLower() : name.toUpper();
        if (flipped == name)
            return false;
        name = flipped;
    } else {
        name = folder ? folderName(cloud) : fileName(cloud);
    }
    step.target = joinPath(parentOf(step.path), name);
    // This also turns down a drawn name that equals the old one, since the item itself holds that
    // path.
    return !taken(side, step.target);
}

bool SoakGenerator::moveItem(bool cloud, const Side& side, SoakStep& step)
{
    Q_UNUSED(cloud)
    const QStringList items = side.files.keys() + side.folders;
    if (items.isEmpty())
        return false;
    step.kind = SoakStep::Move;
    step.path = pick(items);
    // The slash in the check below keeps siblings apart: "docs2" does not count as being inside
    // "docs".
    const QString into = anyFolder(side);
    // Not into itself, not where it is already.
    if (into == step.path || into.startsWith(step.path + QLatin1Char('/')) || into == parentOf(step.path))
        return false;
    step.target = joinPath(into, step.path.mid(step.path.lastIndexOf(QLatin1Char('/')) + 1));
    return !taken(side, step.target);
}

bool SoakGenerator::removeFile(bool cloud, const Side& side, SoakStep& step)
{
    Q_UNUSED(cloud)
    if (side.files.isEmpty())
        return false;
    step.kind = SoakStep::Remove;
    step.path = pick(side.files.keys());
    return true;
}

bool SoakGenerator::removeFolder(bool cloud, const Side& side, SoakStep& step)
{
    Q_UNUSED(cloud)
    if (side.folders.isEmpty())
        return false;
    step.kind = SoakStep::Remove;
    step.path = pick(side.folders);
    return true;
}

bool SoakGenerator::makeFolder(bool cloud, const Side& side, SoakStep& step)
{
    step.kind = SoakStep::MakeFolder;
    step.path = joinPath(anyFolder(side), folderName(cloud));
    return !taken(side, step.path);
}
