#ifndef CLICKABLELINEEDIT_H
#define CLICKABLELINEEDIT_H

#include <QLineEdit>

// Text fields that report clicks, Return, Space and Tab as signals. Both
// report onTabPressed() when Tab is pressed in them and when they lose the
// focus for any reason but a forward Tab, so a form can take what was typed
// whenever the user leaves the field.

class ClickableLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ClickableLineEdit(QWidget* parent = nullptr);
signals:
    void onMouseClicked();
    void onEnterPressed();
    void onSpacePressed();
    void onTabPressed();
public slots:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
protected:
    ClickableLineEdit(bool spaceEnds, QWidget* parent);
private:
    const bool spaceEndsEntry;
};

// As above, and Space is taken as "this entry is complete": it is not typed.
// A click gives the focus without moving the text cursor.
class ClickableSpaceLineEdit : public ClickableLineEdit
{
    Q_OBJECT
public:
    explicit ClickableSpaceLineEdit(QWidget* parent = nullptr);
public slots:
    void mousePressEvent(QMouseEvent* event) override;
};

#endif // CLICKABLELINEEDIT_H
