#ifndef CARDCURSOR_H
#define CARDCURSOR_H

#include <QObject>
#include <QPointer>

class QWidget;

// The pointing-hand cursor that a folder card shows over its buttons. It is
// an application-wide override cursor, so it must never be left behind: it
// is pushed at most once, only the card (folder and widget) that pushed it
// may pop it by painting without it, and it is popped whenever that widget
// is left by the mouse, hidden or destroyed, or that folder goes away.
class CardCursor : public QObject
{
public:
    static CardCursor* instance();

    // A card of `folder` painted in `widget` wants `shape` (0 none, 13 the
    // pointing hand).
    void request(const QObject* folder, QWidget* widget, int shape);
    bool isPushed() const { return m_pushed; }
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardCursor() = default;
    void watch(QWidget* widget, const QObject* folder);

    bool m_pushed = false;
    QPointer<QWidget> m_widget;
    QPointer<const QObject> m_folder;
    QMetaObject::Connection m_folderGone;
    QMetaObject::Connection m_widgetGone;
};

#endif // CARDCURSOR_H
