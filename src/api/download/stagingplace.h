#ifndef STAGINGPLACE_H
#define STAGINGPLACE_H

#include <QString>

#include <sys/types.h>

// Where a download's staging file really is. The staging file is made
// beside its target and written through a descriptor, so when the disk
// moves the folder meanwhile the file goes with it: a path made from the
// target's name then names nothing (the rename into place fails, the
// removal misses) and the file stayed in the moved folder for good.
// StagingPlace holds the folder the file was made in and the file itself,
// so that the file is found and removed wherever the folder went, and the
// rename into place is made only while the target's folder by its path is
// still the folder the file is in.
//
// The file is marked as a download's (an extended attribute), so that one
// left by a client that ended mid-download is known as such wherever it
// is later found; a user's file that merely has the same ending carries no
// mark. The mark goes before the file takes its target's name. A file
// system without extended attributes takes no mark: such leftovers are
// left to the narrower rules of the folder analysis.
class StagingPlace
{
public:
    StagingPlace() = default;
    ~StagingPlace();
    StagingPlace(const StagingPlace&) = delete;
    StagingPlace& operator=(const StagingPlace&) = delete;

    // Takes hold of the staging file just opened at path as fd (the
    // descriptor stays the caller's): its folder, which file it is, and
    // marks it. False when the name no longer leads to that file (its
    // folder moved at that moment).
    bool hold(const QString& path, int fd);
    // Takes over what other holds (made on another thread); other holds
    // nothing after.
    void takeFrom(StagingPlace& other);
    bool isHeld() const { return m_folder >= 0; }
    // Whether fd is a descriptor of the held file.
    bool isFile(int fd) const;
    // Whether the folder that target's path names is the one the staging
    // file was made in.
    bool isBeside(const QString& target) const;
    // Readies the complete file for its target's name: the mark goes, and
    // it takes the permission bits mode (a negative mode: as it was made).
    void prepareForTarget(int mode);
    // Removes the staging file in the folder it is in now, as long as its
    // name there is still the file this made; then lets go.
    void remove();
    // Lets go without removing: the file has become the target.
    void release();

    // A file at path marked as a download's staging file, of no download
    // under way in this process: left behind by one that never ended.
    static bool isLeftover(const QString& path);

private:
    int m_folder = -1;     // the folder, held open (O_PATH)
    int m_file = -1;       // the staging file, a descriptor of its own
    QString m_name;        // its name in the folder
    dev_t m_device = 0;
    ino_t m_inode = 0;

    bool nameLeadsToFile() const;
};

#endif // STAGINGPLACE_H
