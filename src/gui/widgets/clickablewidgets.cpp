/*
 * Turns mouse input on standard widgets into signals and repaints. The press, release and move
 * handlers here replace those of the base class without calling them, so built-in reactions, such
 * as a list selecting the pressed item, do not happen. The event also stays accepted and does not
 * travel on to the parent widget.
 */
#include "gui/widgets/clickablewidgets.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

#include "gui/widgets/styledpaint.h"

ClickableWidgets::ClickableWidgets(QWidget* parent)
    : QWidget(parent)
{
}

void ClickableWidgets::mousePressEvent(QMouseEvent*)
{
    emit onMouseClicked();
}

void ClickableWidgets::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}

ClickableGroupBox::ClickableGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
}

void ClickableGroupBox::mousePressEvent(QMouseEvent*)
{
    emit onMouseClicked();
}

ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ClickableLabel::mousePressEvent(QMouseEvent*)
{
    emit onMouseClicked();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent*)
{
    // The help label explains itself at once on a click, without hovering.
    QToolTip::showText(QCursor::pos(), toolTip(), this);
}

ClickableListView::ClickableListView(QWidget* parent)
    : QListView(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

void ClickableListView::mouseReleaseEvent(QMouseEvent*)
{
    emit mouseReleased();
}

void ClickableListView::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space sends an invalid index, so receivers must check it.
    emit pressed(indexAt(event->pos()));
}

void ClickableListView::mouseMoveEvent(QMouseEvent*)
{
    repaint();
}

ClickableTableView::ClickableTableView(QWidget* parent)
    : QTableView(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    // Mouse events reach a table through its viewport, so tracking is set there too; without it
    // moves arrive only while a button is held.
    viewport()->setAttribute(Qt::WA_MouseTracking);
    viewport()->setAttribute(Qt::WA_Hover);
}

void ClickableTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Repaint the cell under the mouse at once, so that its card can show
    // its hover buttons; dragging does not extend a selection.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    // The data itself is unchanged; the signal serves to make views of this model redraw the cell.
    if (index.isValid() && index.row() >= 0 && index.column() >= 0 && model())
        emit model()->dataChanged(index, index, QVector<int>());
}
