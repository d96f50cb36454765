/*
 * Lays items out from left to right in rows that wrap at the right edge. placeItems does the work
 * for both questions Qt asks: heightForWidth uses it as a dry run to learn the height, and
 * setGeometry uses it to move the items, so measured and real rows follow the same rules. Gaps
 * come from the constructor, else from the parent, else from the style of the item's widget.
 */
#include "gui/widgets/inviteinput/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a layout item does
    // not delete the widget it holds.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    // In front of the item that is last now: the first item ever added
    // stays at the end.
    m_items.insert(m_items.isEmpty() ? 0 : m_items.size() - 1, item);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Orientations();
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return placeItems(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    placeItems(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    // No preferred row width is claimed; the height for a given width comes from heightForWidth.
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size + QSize(margin(), margin());
}

int FlowLayout::horizontalGap() const
{
    // A negative value means no gap was given, so the parent is asked. That can still yield -1,
    // which itemSpacing then settles item by item.
    return m_hSpacing >= 0 ? m_hSpacing : parentSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalGap() const
{
    return m_vSpacing >= 0 ? m_vSpacing : parentSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::parentSpacing(QStyle::PixelMetric metric) const
{
    // The parent is a widget, another layout when nested, or null while the layout is not attached
    // yet.
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        QWidget* w = static_cast<QWidget*>(p);
        return w->style()->pixelMetric(metric, nullptr, w);
    }
    return static_cast<QLayout*>(p)->spacing();
}

int FlowLayout::itemSpacing(QLayoutItem* item, int gap, Qt::Orientation orientation) const
{
    if (gap != -1)
        return gap;
    // The style of the item's widget decides; an item without a widget
    // (a spacer) takes the layout's own style default of 0.
    const QWidget* w = item->widget();
    if (!w)
        return 0;
    return w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
}

int FlowLayout::placeItems(const QRect& rect, bool measureOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect area = rect.adjusted(left, top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        const int spaceX = itemSpacing(item, horizontalGap(), Qt::Horizontal);
        const int spaceY = itemSpacing(item, verticalGap(), Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // An item fits when the column right of it is still inside; a row
        // always takes its first item, however wide.
        if (nextX - spaceX > area.right() && lineHeight > 0) {
            // In an area 100 wide from x 0, right() is 99. Three items of 40 by 20 with gaps of 5
            // start at x 0 and 45; the third would reach 130, so it moves to x 0, y 25.
            x = area.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            // Zero marks the new row as empty, so its height is measured from its own items alone.
            lineHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added. Two 20-pixel rows with a
    // gap of 5 and no margins give 25 + 20 = 45.
    return y + lineHeight - rect.y() + bottom;
}
