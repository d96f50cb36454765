#ifndef ANALYZERPATHS_H
#define ANALYZERPATHS_H

#include <QString>

class SyncFolder;

// Path rules of the analyzer. Relative paths are below a sync folder's root,
// segments joined by "/". Names in them may come from the cloud, so every
// local path that the analyzer writes, renames or removes is built here.
namespace AnalyzerPaths {

// root + "/" + relative through the one checked join of local paths: the
// empty text when a segment is not one safe path component, or when
// relative is empty (nothing may be done with it then).
QString checkedJoin(const QString& root, const QString& relative);

// The path of a cloud item (a listed one, or one a change notification
// reports) below its parent's path, through the checked join. A name that
// is not one safe path segment ("a/b", "..", ".", "", NUL, longer than a
// disk takes) gets no path: the name must never lead to another local item
// ("a/b" is the file b of the folder a) or out of its folder. Neither does a
// name whose place on the disk a link of the user takes: the link is not
// synced and what it leads to is never read or written, so the item could
// never come down, and planned again at every run the folder would never
// settle. Either way it is a failed item of the folder, recorded and logged
// once; newFailure (when given) tells whether this refusal is its first.
bool cloudItemPath(SyncFolder* folder, const QString& parentPath, const QString& name, QString* path,
                   bool* newFailure = nullptr);

// The path with only its last segment replaced ("a/a" with "x" is "a/x").
QString withLastSegment(const QString& path, const QString& name);

// The path of an absolute path below root, or the empty text when it is not
// below root.
QString relativeTo(const QString& root, const QString& absolute);

// A text made fit to be part of one file name: separators, NUL and the other
// characters no file name may hold become "_", and leading dots are dropped.
QString safeNamePart(const QString& text);

// Whether a name on the disk is none of the user's files to send up: hidden
// names, and the copies the client keeps next to a file while it moves it
// (a download's staging file, the encryption's work files).
bool isNotForTheCloud(const QString& name);

} // namespace AnalyzerPaths

#endif // ANALYZERPATHS_H
