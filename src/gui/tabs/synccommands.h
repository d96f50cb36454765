#ifndef SYNCCOMMANDS_H
#define SYNCCOMMANDS_H

class SyncController;
class SyncFolder;

// The commands that the tabs give the sync engine, each answered as the
// sync controller's entry point of the same name answers it. The tabs hold
// this interface, so that they can be driven against a recording stand-in.
class SyncCommands
{
public:
    virtual ~SyncCommands() = default;

    virtual bool startSync() = 0;
    virtual bool startScheduledSync() = 0;
    virtual bool startIndexFolders() = 0;
    virtual bool startSyncFolder(SyncFolder* folder) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Stop() = 0;
    virtual bool StopFolder(SyncFolder* folder) = 0;
    virtual bool RemoveFolder(SyncFolder* folder) = 0;
    virtual void requestCheckFolderMemory(SyncFolder* folder) = 0;
};

// The commands passed on to the sync controller, whose entry points take
// its lock and post the work to the sync thread.
class SyncControllerCommands : public SyncCommands
{
public:
    explicit SyncControllerCommands(SyncController* controller);

    bool startSync() override;
    bool startScheduledSync() override;
    bool startIndexFolders() override;
    bool startSyncFolder(SyncFolder* folder) override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool StopFolder(SyncFolder* folder) override;
    bool RemoveFolder(SyncFolder* folder) override;
    void requestCheckFolderMemory(SyncFolder* folder) override;

    SyncController* controller() const { return syncController; }

private:
    SyncController* syncController;
};

#endif // SYNCCOMMANDS_H
