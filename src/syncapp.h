#ifndef SYNCAPP_H
#define SYNCAPP_H

#include <QApplication>

class SyncManager;

// Application base that accepts a single-instance key but performs no check:
// several processes may run at once; the per-account session lock stops two
// of them from signing in to one account.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv, const QString &key);

signals:
    void messageAvailable(QString message);

public slots:
    void checkForMessage();
};

// The program's application object.
class SyncApp : public SingleApplication
{
public:
    SyncApp(int &argc, char **argv, const QString &key);
    ~SyncApp() override;

    bool event(QEvent *event) override;

    // The main window, set just before the event loop starts.
    SyncManager *mainWindow = nullptr;
};

#endif // SYNCAPP_H
