#ifndef CONFIGURATIONPATHS_H
#define CONFIGURATIONPATHS_H

#include <QString>

// The rules for local paths that configuration documents from the cloud
// choose. A document is written by other devices, or by anyone who can
// write to the user's library drive: it may name a folder to pair, never a
// place outside the user's own files.
namespace ConfigurationPaths {

// True when the path is absolute, lies strictly under the user's home,
// holds no "." or ".." segment and no hidden segment, and neither lies in
// nor holds this program's configuration or data locations.
bool isAcceptedLocalPath(const QString& path);

// The last component of a cloud path (the text after its last "/").
QString lastComponent(const QString& cloudPath);

// The pictures location, "/", and the name.
QString picturesPath(const QString& name);

} // namespace ConfigurationPaths

#endif // CONFIGURATIONPATHS_H
