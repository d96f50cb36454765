/*
 * Runs queued jobs on one background thread: turning folder XML into cloud folders, loading a user
 * file, deleting its backup twin and removing local folder id files. The queue methods pack their
 * arguments into a task for enqueue, which starts or wakes the worker; run takes tasks out and
 * perform picks the handler. queueMutex guards the queue and workerActive, jobMutex is held during
 * parsing and user file work. Results leave as signals emitted on the worker.
 */
#include "engine/foldermodel/loadingthread.h"

#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudselectfoldercache.h"
#include "records/user/legacyuserfiles.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz"));
}

} // namespace

LoadingThread::LoadingThread(QObject* parent)
    : QThread(parent)
{
    // xmlLoaded is emitted on the worker, and a queued connection can only carry an argument type
    // that is registered.
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
}

LoadingThread::~LoadingThread()
{
    {
        QMutexLocker locker(&queueMutex);
        cancelled = true;
        qDeleteAll(tasks);
        tasks.clear();
        condition.wakeOne();
    }
    // Waits outside the block above, since the worker needs queueMutex to leave run(). A task it
    // is performing is no longer in the list, so the worker deletes that one itself.
    wait();
}

void LoadingThread::setAppDir(const QString& dir)
{
    appDir = dir;
}

void LoadingThread::setCancelled(bool value)
{
    QMutexLocker locker(&queueMutex);
    cancelled = value;
    if (value) {
        // The marks outlast the thread-wide flag: when a later enqueue clears cancelled, tasks
        // marked here stay cancelled. The task being performed has left the list and is not
        // marked.
        for (LoadingTask* task : qAsConst(tasks))
            task->cancelled = true;
    }
}

void LoadingThread::enqueue(LoadingTask* task, bool clearCancelled)
{
    QMutexLocker locker(&queueMutex);
    if (clearCancelled)
        cancelled = false;
    // New tasks go in front and run() takes from the back, so A, B, C queued in turn are performed
    // in that order.
    tasks.prepend(task);
    if (workerActive) {
        condition.wakeOne();
        return;
    }
    // A worker that has decided to end may still be leaving run().
    wait();
    workerActive = true;
    start(QThread::LowPriority);
}

void LoadingThread::queueRemoveFolderIds(const QString& dir, const QString& name)
{
    auto* task = new LoadingTask;
    task->kind = LoadingTask::RemoveFolderIds;
    task->text = dir + QLatin1Char('|') + name;
    enqueue(task, true);
}

void LoadingThread::queueFolderXml(const QString& path, const QDomElement& element,
                                   bool vexloFolder, bool selectFolder)
{
    auto* task = new LoadingTask;
    task->kind = LoadingTask::FolderXml;
    task->text = path;
    task->element = element;
    task->vexloFolder = vexloFolder;
    task->selectFolder = selectFolder;
    enqueue(task, true);
}

void LoadingThread::queueUserTask(int kind, User* user, const QString& path, bool useBackup)
{
    // kind is stored unchecked; a value perform() has no case for, such as 1, is dropped without a
    // signal.
    auto* task = new LoadingTask;
    task->kind = kind;
    task->user = user;
    task->text = path;
    task->useBackup = useBackup;
    enqueue(task, false);
}

void LoadingThread::run()
{
    queueMutex.lock();
    while (!cancelled) {
        LoadingTask* task = tasks.isEmpty() ? nullptr : tasks.takeLast();
        if (task) {
            // Unlocked while the task runs, so that other threads can queue or cancel meanwhile.
            queueMutex.unlock();
            perform(task);
            delete task;
            queueMutex.lock();
        }
        // Checked again under the lock: a task queued during perform() sent its wake when nobody
        // was waiting, and sleeping now would miss it.
        if (tasks.isEmpty() && !cancelled)
            condition.wait(&queueMutex);
    }
    workerActive = false;
    queueMutex.unlock();
}

void LoadingThread::perform(LoadingTask* task)
{
    switch (task->kind) {
    case LoadingTask::FolderXml: {
        QMutexLocker job(&jobMutex);
        CloudFolder* folder = parseFolderXml(task);
        if (!cancelled || task->cancelled)
            emit xmlLoaded(folder, task->vexloFolder, task->selectFolder);
        break;
    }
    case LoadingTask::LoadUser:
        loadUser(task);
        break;
    case LoadingTask::DropUserBackup:
        dropUserBackup(task);
        break;
    case LoadingTask::RemoveFolderIds:
        removeFolderIds(task);
        break;
    default:
        break;
    }
}

CloudFolder* LoadingThread::parseFolderXml(const LoadingTask* task)
{
    if (cancelled || task->cancelled)
        return nullptr;
    if (task->selectFolder)
        return CloudSelectFolderCache::updateFromFolderXML(task->text, task->element);
    return CloudFolderCache::updateFromFolderXML(task->text, task->element);
}

void LoadingThread::loadUser(const LoadingTask* task)
{
    QMutexLocker job(&jobMutex);
    QString text;
    if (!LegacyUserFiles::readText(task->text, &text)) {
        emit userLoaded(-1);
        return;
    }
    // An empty main file falls back to the twin only with useBackup; otherwise the empty text is
    // parsed as it is.
    if (text.isEmpty() && task->useBackup) {
        // The twin beside the file; a path whose file name is not
        // "<name>.xml" has none.
        const QString twin = LegacyUserFiles(task->text).backupTwin();
        if (!LegacyUserFiles::readText(twin, &text)) {
            emit userLoaded(-1);
            return;
        }
    }
    if (User* user = task->user) {
        // Held across the read so that the folders it appends are the last
        // ones listed. They were made on this worker, which may end at any
        // time: hand them to the main thread, as folders made by GUI code.
        QMutexLocker userLock(&user->mutex());
        const int before = user->folderCount();
        user->fromXml(LegacyUserFiles::parse(text), task->useBackup);
        QThread* mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
        // With 3 folders before and 5 after, entries 3 and 4 are moved. Qt lets an object be
        // pushed only from the thread it lives in, so this has to happen here on the worker.
        for (int i = before; mainThread && i < user->folderCount(); ++i)
            user->folderAt(i)->moveToThread(mainThread);
    }
    if (!cancelled || task->cancelled)
        emit userLoaded(0);
}

void LoadingThread::dropUserBackup(const LoadingTask* task)
{
    QMutexLocker job(&jobMutex);
    // Only the twin beside the file, never a path in which some other
    // ".xml" was replaced.
    const QString backup = LegacyUserFiles(task->text).backupTwin();
    if (!backup.isEmpty() && QFile::exists(backup))
        QFile::remove(backup);
    if (!cancelled && !task->cancelled)
        emit userSaved();
}

void LoadingThread::removeFolderIds(const LoadingTask* task)
{
    const QStringList parts = task->text.split(QLatin1Char('|'));
    // Undoes the joining in queueRemoveFolderIds: "a|b" gives dir "a" and name "b". value() yields
    // an empty string for a missing part.
    const QString dir = parts.value(0);
    const QString name = parts.value(1);
    qDebug() << "Removing all folderIds, started->" << dir << " Time: " << now();
    Utility::removeLocalFolderIdFiles(dir, name, true);
    FolderMarker::setGone(dir);
    qDebug() << "Removing all folderIds, completed->" << dir << " Time: " << now();
}
