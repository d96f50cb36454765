#ifndef STYLEDPAINT_H
#define STYLEDPAINT_H

class QWidget;

// Lets the widget's style draw its plain-widget primitive, so that a style
// sheet's background, border and radius apply to a QWidget subclass.
void paintStyledBackground(QWidget* widget);

#endif // STYLEDPAINT_H
