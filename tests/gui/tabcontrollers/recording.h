#ifndef RECORDING_H
#define RECORDING_H

// Stand-ins the tab controllers are driven with: a sync engine that records
// the commands it is given and answers as told, dialogs that answer from a
// script, and a desktop that records the addresses it is asked to open.

#include "engine/foldermodel/foldermodel.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/tabs/folderdialogs.h"
#include "gui/tabs/synccommands.h"

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// Each command is recorded as "Name" or "Name:folder-name". The answers are
// true unless a command's name is in refuse.
class RecordingController : public SyncCommands
{
public:
    QStringList calls;
    QStringList refuse;
    FolderModel* model = nullptr; // RemoveFolder takes the folder out of it, as the engine does

    bool startSync() override { return note(QStringLiteral("startSync")); }
    bool startScheduledSync() override { return note(QStringLiteral("startScheduledSync")); }
    bool startIndexFolders() override { return note(QStringLiteral("startIndexFolders")); }
    bool startSyncFolder(SyncFolder* folder) override
    {
        return note(QStringLiteral("startSyncFolder"), folder);
    }
    bool Pause() override { return note(QStringLiteral("Pause")); }
    bool Resume() override { return note(QStringLiteral("Resume")); }
    bool Stop() override { return note(QStringLiteral("Stop")); }
    bool StopFolder(SyncFolder* folder) override { return note(QStringLiteral("StopFolder"), folder); }
    bool RemoveFolder(SyncFolder* folder) override
    {
        const bool removed = model && !refuse.contains(QStringLiteral("RemoveFolder"));
        if (removed)
            model->removeFolder(folder);
        const bool noted = note(QStringLiteral("RemoveFolder"), folder);
        // The engine frees a folder it removed, once its work on it is done.
        if (removed)
            folder->deleteLater();
        return noted;
    }
    void requestCheckFolderMemory(SyncFolder* folder) override
    {
        note(QStringLiteral("requestCheckFolderMemory"), folder);
    }

private:
    bool note(const QString& name, SyncFolder* folder = nullptr)
    {
        calls << (folder ? name + QLatin1Char(':') + folder->name() : name);
        return !refuse.contains(name);
    }
};

class ScriptedDialogs : public FolderDialogs
{
public:
    // Message boxes seen, as "title|text"; answered from answers (OK when
    // empty).
    QStringList messages;
    QList<bool> answers;
    QString directory;
    Removal removal;
    QString localFolder;
    Settings settings;
    QStringList opened; // "remove:", "local:" or "settings:" and the folder name
    bool lastJustAdded = false;
    // Settings accepted with the values the folder has when the dialog opens.
    bool acceptAsIs = false;
    // Runs while the local-folder question is open, as the events that the
    // dialog's own event loop delivers.
    std::function<void()> duringAsk;

    bool message(const QString& title, const QString& text, bool okCancel) override
    {
        messages << title + QLatin1Char('|') + text;
        return okCancel && (answers.isEmpty() || answers.takeFirst());
    }
    QString chooseDirectory(const QString& startFolder) override
    {
        Q_UNUSED(startFolder);
        return directory;
    }
    Removal confirmRemoval(SyncFolder* folder) override
    {
        opened << QStringLiteral("remove:") + folder->name();
        return removal;
    }
    QString askLocalFolder(User* user, SyncFolder* folder) override
    {
        Q_UNUSED(user);
        opened << QStringLiteral("local:") + folder->name();
        if (duringAsk)
            duringAsk();
        return localFolder;
    }
    Settings editSettings(SyncFolder* folder, QuorvelUnthreaded* client, User* user,
                          bool folderJustAdded) override
    {
        Q_UNUSED(client);
        Q_UNUSED(user);
        opened << QStringLiteral("settings:") + folder->name();
        lastJustAdded = folderJustAdded;
        if (acceptAsIs)
            acceptUnchanged(folder);
        return settings;
    }

    // Settings accepted as the folder has them now.
    void acceptUnchanged(SyncFolder* folder)
    {
        settings = Settings();
        settings.accepted = true;
        settings.localPath = folder->localPath();
        settings.cloudPath = folder->cloudPath();
        settings.folderMode = folder->folderMode();
        settings.syncMode = folder->folderSyncMode();
        settings.inactivated = folder->isInactivated();
    }
};

// Takes the addresses the desktop is asked to open, instead of a browser or
// a file manager.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

    OpenedUrls()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

public slots:
    void open(const QUrl& url) { urls << url; }
};

#endif // RECORDING_H
