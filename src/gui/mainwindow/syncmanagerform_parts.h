#ifndef SYNCMANAGERFORM_PARTS_H
#define SYNCMANAGERFORM_PARTS_H

#include <QBoxLayout>
#include <QFont>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

// Small builders shared by the form's page files: a named widget, a box
// layout with its spacing and margins (-1 keeps the style's default for that
// side), a spacer and the form's Tahoma font.
namespace FormParts {

template <class T>
T* make(QWidget* parent, const char* name)
{
    T* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void setMargins(QLayout* layout, int left, int top, int right, int bottom);

QVBoxLayout* vbox(const char* name, int spacing, int left = -1, int top = -1, int right = -1,
                  int bottom = -1);
QHBoxLayout* hbox(const char* name, int spacing, int left = -1, int top = -1, int right = -1,
                  int bottom = -1);

QSpacerItem* spacer(int width, int height, QSizePolicy::Policy horizontal,
                    QSizePolicy::Policy vertical);

// Family Tahoma; a point size and weight of -1 are inherited.
QFont tahoma(int pointSize = -1, int weight = -1);

// The grey gradient of the sign-up and hint areas.
extern const char* const hintGradient;

} // namespace FormParts

#endif // SYNCMANAGERFORM_PARTS_H
