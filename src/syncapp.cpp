/*
 * Forwards construction and events unchanged to QApplication; the key is ignored, and
 * checkForMessage() does nothing and emits no message.
 */
#include "syncapp.h"

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
{
    Q_UNUSED(key)
}

void SingleApplication::checkForMessage()
{
}

SyncApp::SyncApp(int &argc, char **argv, const QString &key)
    : SingleApplication(argc, argv, key)
{
}

SyncApp::~SyncApp() = default;

bool SyncApp::event(QEvent *event)
{
    return SingleApplication::event(event);
}
