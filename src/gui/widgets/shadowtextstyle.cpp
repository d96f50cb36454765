/*
 * Draws item text over a copy in the background colour and gives disabled text one of three looks:
 * dithered, etched or in a colour of its own. The style hints choose the look and are asked of
 * proxy(), so a wrapping style can answer them. The setters only store a colour for later drawing
 * and trigger no repaint.
 */
#include "gui/widgets/shadowtextstyle.h"

#include <QPainter>

ShadowTextStyle::ShadowTextStyle()
    : m_backgroundColor(255, 255, 255)
    , m_disabledColor(220, 220, 220)
{
}

void ShadowTextStyle::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
}

void ShadowTextStyle::setDisabledColor(const QColor &color)
{
    m_disabledColor = color;
}

void ShadowTextStyle::drawItemText(QPainter *painter, const QRect &rect, int flags,
                                   const QPalette &palette, bool enabled, const QString &text,
                                   QPalette::ColorRole textRole) const
{
    if (text.isEmpty())
        return;

    painter->setPen(QPen(m_backgroundColor));
    // With centred text, two more pixels of height move this copy down by one.
    painter->drawText(rect.adjusted(0, 0, 1, 2), flags, text);

    QPen savedPen;
    if (textRole != QPalette::NoRole) {
        savedPen = painter->pen();
        painter->setPen(QPen(palette.brush(textRole), savedPen.widthF(), Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
    }
    if (!enabled) {
        if (proxy()->styleHint(SH_DitherDisabledText)) {
            QRect bounds;
            painter->drawText(rect, flags, text, &bounds);
            // Covers the drawn text with a dot pattern in the painter's background colour, which
            // thins it out.
            painter->fillRect(bounds, QBrush(painter->background().color(), Qt::Dense5Pattern));
            return;
        }
        if (proxy()->styleHint(SH_EtchDisabledText)) {
            const QPen pen = painter->pen();
            painter->setPen(palette.light().color());
            // The light copy goes one pixel right and down, and comes first so that the text lies
            // on top.
            painter->drawText(rect.adjusted(1, 1, 1, 1), flags, text);
            painter->setPen(pen);
        } else {
            painter->setPen(m_disabledColor);
        }
    }
    painter->drawText(rect, flags, text);
    if (textRole != QPalette::NoRole)
        painter->setPen(savedPen);
}
