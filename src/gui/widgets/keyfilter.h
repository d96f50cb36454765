#ifndef KEYFILTER_H
#define KEYFILTER_H

#include <QObject>

// Reports key presses and releases on the widgets it is installed on and
// lets every event through to them.
class KeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit KeyFilter(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void keyPressed(int key);
    void keyReleased(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif // KEYFILTER_H
