#ifndef SHADOWTEXTSTYLE_H
#define SHADOWTEXTSTYLE_H

#include <QColor>
#include <QCommonStyle>

// Draws every item text twice: first in the background colour, one pixel
// wider and two pixels taller, then normally, which gives the text a soft
// edge. Everything else is the common style.
class ShadowTextStyle : public QCommonStyle
{
public:
    ShadowTextStyle();

    void setBackgroundColor(const QColor &color);
    void setDisabledColor(const QColor &color);

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                      bool enabled, const QString &text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;

private:
    QColor m_backgroundColor;
    QColor m_disabledColor;
};

#endif // SHADOWTEXTSTYLE_H
