#ifndef UNANNOUNCEDRENAMES_H
#define UNANNOUNCEDRENAMES_H

#include <QElapsedTimer>
#include <QHash>
#include <QString>

// The cloud items of one sync folder that this device has sent a rename for
// and whose rename the change channel has not announced back yet, by cloud
// id. The channel announces the service's changes in the order they were
// made, so what it announces of such an item meanwhile was done before the
// rename and names the item as it was then: that name is no rename of
// another device's. Sync thread only.
class UnannouncedRenames
{
public:
    // The rename of the item to cloudName goes to the service now.
    void sent(const QString& cloudId, const QString& cloudName);
    // The rename failed: nothing may come back for it.
    void failed(const QString& cloudId);
    // This device's own change of the item was announced: a rename to the
    // name sent ends the wait.
    void announced(const QString& cloudId, const QString& name);
    // Whether an announcement of the item was made before this device's
    // rename of it reached the service.
    bool predatesOwnRename(const QString& cloudId) const;

    // A rename whose announcement never came (the channel was made again,
    // and the folder listed) is forgotten after this long.
    static const qint64 ForgottenAfterMs = 120000;

private:
    struct Sent
    {
        QString name;
        QElapsedTimer since;
    };
    QHash<QString, Sent> m_sent;
};

#endif // UNANNOUNCEDRENAMES_H
