#ifndef DROPEVENTHANDLER_H
#define DROPEVENTHANDLER_H

#include <QObject>
#include <QStringList>

class QDropEvent;
class QWidget;

// An event filter for widgets of the main window, told apart by object
// name: file drops become signals with the dropped paths, a drop target is
// coloured green (or red while drops are blocked) under a drag, and the
// sign-up area reports the mouse and opens the registration page.
class DropEventHandler : public QObject
{
    Q_OBJECT

public:
    explicit DropEventHandler(QObject* parent = nullptr);

    void setDropBlocked(int blocked);
    int dropBlocked() const { return m_dropBlocked; }

    bool eventFilter(QObject* obj, QEvent* event) override;

    // The local paths of the dropped URLs, the last dropped first.
    static QStringList droppedPaths(const QDropEvent* event);

signals:
    void sendDropEvent(QStringList paths);
    void sendDropFolderEvent(QStringList paths);
    void sendLoginEvent(bool inside);

private:
    bool filterSyncDrop(QObject* obj, QEvent* event);
    bool filterLoginArea(QObject* obj, QEvent* event);
    bool filterDropTarget(QWidget* target, QEvent* event);
    void setStylesFor(const QString& name);

    int m_dropBlocked = 0;
    QString m_acceptStyle;
    QString m_refuseStyle;
    QString m_idleStyle;
};

#endif // DROPEVENTHANDLER_H
