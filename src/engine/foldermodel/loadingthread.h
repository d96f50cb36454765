#ifndef LOADINGTHREAD_H
#define LOADINGTHREAD_H

#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class CloudFolder;
class QFileSystemModel;
class User;

// One piece of work for the loading thread; owned by the queue, then by the
// worker, which deletes it when done.
struct LoadingTask
{
    enum Kind { FolderXml = 0, LoadUser = 2, DropUserBackup = 3, RemoveFolderIds = 5 };

    QDomElement element;
    QString text;
    bool cancelled = false;
    bool useBackup = true;
    int kind = FolderXml;
    bool vexloFolder = false;
    bool selectFolder = false;
    User* user = nullptr;
};

// Runs slow local work away from the GUI thread: a queue of tasks performed
// one at a time, oldest first. The thread starts with the first task and
// sleeps while the queue is empty. Queue operations and setCancelled may be
// called from any thread.
class LoadingThread : public QThread
{
    Q_OBJECT

public:
    explicit LoadingThread(QObject* parent = nullptr);
    ~LoadingThread() override;

    void setAppDir(const QString& dir);
    // Cancelling also marks every task still queued; the worker ends after
    // its current task and the queue waits for the next queue operation.
    void setCancelled(bool value);

    // Neither text may hold "|".
    void queueRemoveFolderIds(const QString& dir, const QString& name);
    void queueFolderXml(const QString& path, const QDomElement& element, bool vexloFolder,
                        bool selectFolder);
    void queueUserTask(int kind, User* user, const QString& path, bool useBackup);

signals:
    void setupComplete(bool);
    void xmlLoaded(CloudFolder* folder, bool vexlo, bool selectFolder);
    void dirModelLoaded(QFileSystemModel* model, QString path);
    void userLoaded(int);
    void userSaved();

protected:
    void run() override;

private:
    void enqueue(LoadingTask* task, bool clearCancelled);
    CloudFolder* parseFolderXml(const LoadingTask* task);
    void perform(LoadingTask* task);
    void loadUser(const LoadingTask* task);
    void dropUserBackup(const LoadingTask* task);
    void removeFolderIds(const LoadingTask* task);

    QList<LoadingTask*> tasks;
    QMutex queueMutex;
    QMutex jobMutex;
    QWaitCondition condition;
    std::atomic<bool> cancelled{false};
    QString appDir;
    // Guarded by queueMutex: the worker is running and will look at the
    // queue again. Cleared by the worker, under the lock, when it decides
    // to end, so that a task queued from then on starts it anew.
    bool workerActive = false;
};

#endif // LOADINGTHREAD_H
