#ifndef GLOBALNATIVEEVENTLISTENER_H
#define GLOBALNATIVEEVENTLISTENER_H

#include <QAbstractNativeEventFilter>
#include <QObject>

// The place to react to power notifications of the platform. On this
// platform it lets every native event pass unchanged.
class GlobalNativeEventListener : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void powerBroadCast();
};

#endif // GLOBALNATIVEEVENTLISTENER_H
