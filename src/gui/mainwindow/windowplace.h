#ifndef WINDOWPLACE_H
#define WINDOWPLACE_H

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

// Keeps the main window where the user last had it: every show puts it back
// on its remembered place, or in the middle of the screen when there is
// none or it lies off every screen now; every move while it shows is
// remembered. The place is kept in the program's settings, not in the sync
// database, so neither a lost database nor a sign-out moves the window.
class WindowPlace : public QObject
{
    Q_OBJECT

public:
    // Watches window from now on; the window is put on its place at once,
    // so boxes shown over it before its first show open where it will be.
    explicit WindowPlace(QWidget* window);

    // The top-left corner the window is shown at next.
    QPoint place() const;

    static QString settingsKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void putInPlace();
    void remember();

    QWidget* m_window;
    bool m_placing = false;
};

#endif // WINDOWPLACE_H
