#ifndef FOLDERDIALOGS_H
#define FOLDERDIALOGS_H

#include <QString>

class QuorvelUnthreaded;
class SyncFolder;
class User;

// The dialogs the tabs open while acting on a folder, each run modally and
// answered as a value. The tabs hold this interface so that their actions
// can be driven with scripted answers.
class FolderDialogs
{
public:
    struct Removal {
        bool accepted = false;
        bool deleteCloudFolder = false;
        bool removeFollowedShare = false;
    };
    struct Settings {
        bool accepted = false;
        bool removeRequested = false;
        QString localPath;
        QString cloudPath;
        int folderMode = 0;
        int syncMode = 0;
        bool inactivated = false;
    };

    virtual ~FolderDialogs() = default;

    // A message box: true only for OK in a box with Cancel.
    virtual bool message(const QString& title, const QString& text, bool okCancel);
    // The directory chooser; "" when cancelled.
    virtual QString chooseDirectory(const QString& startFolder);
    // The remove confirmation of a folder.
    virtual Removal confirmRemoval(SyncFolder* folder);
    // Where on this computer a folder is to be synced; "" when cancelled.
    virtual QString askLocalFolder(User* user, SyncFolder* folder);
    // The settings dialog of a folder.
    virtual Settings editSettings(SyncFolder* folder, QuorvelUnthreaded* client, User* user,
                                  bool folderJustAdded);
};

#endif // FOLDERDIALOGS_H
