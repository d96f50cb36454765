/*
 * Holds the layout, spacer and font builders of the form pages; vbox and hbox share one template,
 * and what they return has no parent until a caller adds it to a layout or widget.
 */
#include "gui/mainwindow/syncmanagerform_parts.h"

namespace FormParts {

// Has no selector or braces of its own, so the user has to wrap it in a rule, as hintArea does.
const char* const hintGradient =
    "background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(180, 180, "
    "180, 255), stop:1 rgba(234, 234, 234, 255));";

void setMargins(QLayout* layout, int left, int top, int right, int bottom)
{
    // A side given as -1 keeps the default of a layout inside a layout: none.
    const int standard = 0;
    // For example, -1, 0, 9, -1 becomes 0, 0, 9, 0.
    layout->setContentsMargins(left < 0 ? standard : left, top < 0 ? standard : top,
                               right < 0 ? standard : right, bottom < 0 ? standard : bottom);
}

template <class Box>
static Box* box(const char* name, int spacing, int left, int top, int right, int bottom)
{
    Box* layout = new Box();
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    setMargins(layout, left, top, right, bottom);
    return layout;
}

QVBoxLayout* vbox(const char* name, int spacing, int left, int top, int right, int bottom)
{
    return box<QVBoxLayout>(name, spacing, left, top, right, bottom);
}

QHBoxLayout* hbox(const char* name, int spacing, int left, int top, int right, int bottom)
{
    return box<QHBoxLayout>(name, spacing, left, top, right, bottom);
}

QSpacerItem* spacer(int width, int height, QSizePolicy::Policy horizontal,
                    QSizePolicy::Policy vertical)
{
    return new QSpacerItem(width, height, horizontal, vertical);
}

QFont tahoma(int pointSize, int weight)
{
    QFont font;
    font.setFamily(QStringLiteral("Tahoma"));
    // Sizes of 0 or less are skipped, since Qt rejects them; the unset size is then inherited from
    // the parent widget.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    if (weight >= 0)
        font.setWeight(weight);
    return font;
}

} // namespace FormParts
