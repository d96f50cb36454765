#include "gui/widgets/clickablelineedit.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

enum class KeyAction { Base, Enter, Space, Tab };

// What a key press in one of the fields means; Space only counts where the
// field takes it as the end of an entry.
KeyAction keyAction(const QKeyEvent* event, bool spaceEnds)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAction::Enter;
    case Qt::Key_Tab:
        return KeyAction::Tab;
    case Qt::Key_Space:
        return spaceEnds ? KeyAction::Space : KeyAction::Base;
    default:
        return KeyAction::Base;
    }
}

// The generic-event rule both fields share: a Tab press, and any focus loss
// but a forward Tab, count as leaving the field.
bool leavesField(const QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Tab;
    if (event->type() == QEvent::FocusOut)
        return static_cast<const QFocusEvent*>(event)->reason() != Qt::TabFocusReason;
    return false;
}

} // namespace

ClickableLineEdit::ClickableLineEdit(QWidget* parent)
    : ClickableLineEdit(false, parent)
{
}

ClickableLineEdit::ClickableLineEdit(bool spaceEnds, QWidget* parent)
    : QLineEdit(parent), spaceEndsEntry(spaceEnds)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableLineEdit::mousePressEvent(QMouseEvent* e)
{
    emit onMouseClicked();
    QLineEdit::mousePressEvent(e);
}

void ClickableLineEdit::keyPressEvent(QKeyEvent* event)
{
    switch (keyAction(event, spaceEndsEntry)) {
    case KeyAction::Enter: emit onEnterPressed(); return;
    case KeyAction::Tab: emit onTabPressed(); return;
    case KeyAction::Space: emit onSpacePressed(); return;
    case KeyAction::Base: break;
    }
    QLineEdit::keyPressEvent(event);
}

bool ClickableLineEdit::event(QEvent* event)
{
    if (leavesField(event))
        emit onTabPressed();
    return QLineEdit::event(event);
}

ClickableSpaceLineEdit::ClickableSpaceLineEdit(QWidget* parent)
    : ClickableLineEdit(true, parent)
{
}

void ClickableSpaceLineEdit::mousePressEvent(QMouseEvent*)
{
    emit onMouseClicked();
    setFocus(Qt::MouseFocusReason);
}
