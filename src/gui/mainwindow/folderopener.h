#ifndef FOLDEROPENER_H
#define FOLDEROPENER_H

#include <QString>

class QWidget;

// Opens a local folder in the desktop's file manager. Where none takes it,
// the user is told where the folder is (a box that does not block, its text
// selectable so the path can be copied) instead of a log line alone.
namespace FolderOpener {

bool open(const QString& path, QWidget* parent);
// The box's text for a folder that no file manager opened.
QString notOpenedText(const QString& path);

} // namespace FolderOpener

#endif // FOLDEROPENER_H
