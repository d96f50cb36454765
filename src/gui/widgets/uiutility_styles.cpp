/*
 * Builds Qt style sheets as strings and applies them to buttons, check boxes, combo boxes, scroll
 * bars and message boxes. Small helpers in the unnamed namespace assemble colours, gradients and
 * whole rules; buttonRules picks a set of them by number, and the UiUtility methods put the result
 * on a widget. setButtonStyle appends to the sheet the button already has, while the other methods
 * that set a sheet replace it. Rule order matters: of two equally specific rules that match, Qt
 * applies the later one. The widget pointers are used unchecked and must not be null.
 */
#include "gui/widgets/uiutility.h"

#include "foundation/utils/utility.h"

#include "gui/widgets/shadowtextstyle.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace {

// The prefixes end in a slash so that a file name can be appended directly. kWizard is a subfolder
// of kIcons, while kResources starts from another root.
const QString kWizard = QStringLiteral(":/quorvel/resources/Icons for Quorvel/wizard/");
const QString kIcons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
const QString kResources = QStringLiteral(":/resources/");

// Because :focus is more specific than the plain selector, a green or blue button that has the
// focus also loses the 1px border its body sets.
const QString kFocus = QStringLiteral("QPushButton:focus {border:none;outline:none;}");
const QString kActive = QStringLiteral("QPushButton:active {position:relative;top:1px;}");

// Vertical gradient from the bottom (from) to the top (to).
QString gradient(const QString &from, const QString &to)
{
    // One arg call fills %1 and %2 together, so the inserted text is not searched for markers
    // again. In Qt y grows downwards, which makes 0.989 a point just above the bottom edge and 0
    // the top.
    return QStringLiteral("qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 %1, stop:1 %2)")
        .arg(from, to);
}

// Alpha runs from 0 to 255 like the colour channels, so 150 means about 59 percent opaque.
QString rgba(int r, int g, int b, int a)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(r).arg(g).arg(b).arg(a);
}

// The body goes in verbatim and has to bring its own semicolons: "QPushButton:hover" and
// "color:#fff;" give "QPushButton:hover {color:#fff;}".
QString rule(const QString &selector, const QString &body)
{
    return selector + QStringLiteral(" {") + body + QStringLiteral("}");
}

// Without noRepeat Qt's default applies, and the picture is tiled when the button is larger than
// it.
QString image(const QString &selector, const QString &path, bool noRepeat = false)
{
    return rule(selector, QStringLiteral("background-image:url(") + path + QStringLiteral(");")
                              + (noRepeat ? QStringLiteral("background-repeat:no-repeat;") : QString()));
}

// Green: normal body with the given alpha.
QString greenBody(int alpha)
{
    // The alpha reaches only the background gradient; the border and the white text keep their
    // full strength.
    return QStringLiteral("border-radius:4px;border:1px solid #2f7d2f;color:#fff;font-family:Tahoma;"
                          "font-size:16px;font-weight:bold;line-height:15px;text-align:center;"
                          "padding:15px 15px 15px 15px;text-decoration:none;background-color:")
        + gradient(rgba(35, 161, 35, alpha), rgba(51, 210, 51, alpha)) + QLatin1Char(';');
}

// The arg calls run before the gradient is appended, so they see only the literal: "black", 12 and
// "6px 24px" become color:black, font-size:12px and padding:6px 24px. As with the green body,
// alpha touches the gradient alone.
QString yellowBody(const QString &color, int alpha, int fontSize, const QString &padding)
{
    return QStringLiteral("border-radius:2px;color:%1;font-family:Tahoma;font-size:%2px;"
                          "font-weight:bold;padding:%3;text-decoration:none;background-color:")
               .arg(color).arg(fontSize).arg(padding)
        + gradient(rgba(207, 144, 64, alpha), rgba(244, 233, 121, alpha)) + QLatin1Char(';');
}

// Uses the two colours of yellowBody with the ends swapped, so the bright end moves from the top
// to the bottom under the pointer. Font and padding still come from the normal rule.
QString yellowHover()
{
    return rule(QStringLiteral("QPushButton:hover"),
                QStringLiteral("background-color:") + gradient(rgba(244, 233, 121, 255), rgba(207, 144, 64, 255))
                    + QLatin1Char(';'));
}

// Follows the pattern of greenBody with smaller text, 13px against 16px, and much less padding
// above and below.
QString blueBody(int alpha)
{
    return QStringLiteral("border-radius:4px;border:1px solid #2f4d7d;color:#fff;font-family:Segoe-UI;"
                          "font-size:13px;font-weight:bold;line-height:15px;text-align:center;"
                          "padding:3px 15px 4px 15px;text-decoration:none;background-color:")
        + gradient(rgba(92, 161, 235, alpha), rgba(81, 124, 186, alpha)) + QLatin1Char(';');
}

// Shared by kinds 6 and 13. Kind 7 spells out a hover rule of its own, which also repeats the font
// size.
const QString kLinkHover = QStringLiteral("QPushButton:hover { color: rgba(91, 134, 196, 255); }");

// The flat blue buttons, also those of every message box.
QString flatBlueRules()
{
    // Qt merges these QPushButton rules, since each sets different properties. A change here shows
    // in button kind 15 and in the message boxes alike.
    return QStringLiteral("QPushButton {border-radius:2px;}")
        + QStringLiteral("QPushButton {color:#fff;font-size:12px;font-family:\"Segoe UI\";}")
        + QStringLiteral("QPushButton {padding:3px 15px 4px 15px;}")
        + QStringLiteral("QPushButton {background-color:#408BE7;}")
        + QStringLiteral("QPushButton::hover {background-color:#63A0EB;}");
}

// Maps a style number from 0 to 15 to a run of complete rules. Any other number gives an empty
// string, and setButtonStyle then leaves the sheet as it was but still sets the cursor.
QString buttonRules(unsigned kind)
{
    const QString normal = QStringLiteral("QPushButton");
    const QString hover = QStringLiteral("QPushButton:hover");
    const QString pressed = QStringLiteral("QPushButton:pressed");
    const QString disabled = QStringLiteral("QPushButton:disabled");
    switch (kind) {
    // Hover turns the gradient round: the body goes from (35, 161, 35) at the bottom to (51, 210,
    // 51) at the top, hover the other way. The disabled rule repeats the whole body at alpha 150,
    // so the button fades without changing its size.
    case 0:
        return rule(normal, greenBody(255))
            + rule(hover, QStringLiteral("background-color:")
                              + gradient(rgba(51, 210, 51, 255), rgba(35, 161, 35, 255)) + QLatin1Char(';'))
            + kActive + rule(disabled, greenBody(150)) + kFocus;
    // Five states share three pictures: disabled reuses the normal one, and the down picture
    // serves a pressed button with or without the focus.
    case 1:
        // A selector of its own: a bare declaration would make the whole
        // sheet unreadable.
        return image(normal, kResources + QStringLiteral("button_red.png"))
            + image(hover, kResources + QStringLiteral("button_red_hover.png"))
            + image(QStringLiteral("QPushButton:focus:pressed"), kResources + QStringLiteral("button_red_down.png"))
            + image(pressed, kResources + QStringLiteral("button_red_down.png"))
            + image(disabled, kResources + QStringLiteral("button_red.png"));
    // Both kinds give the same sheet. The disabled rule keeps the 12px font and the padding, so
    // only the text colour and the opacity change.
    case 2:
    case 4:
        return rule(normal, yellowBody(QStringLiteral("black"), 255, 12, QStringLiteral("6px 24px")))
            + yellowHover() + kActive
            + rule(disabled, yellowBody(QStringLiteral("#888888"), 130, 12, QStringLiteral("6px 24px"))) + kFocus;
    // Hover has colours of its own here rather than the swapped body ones; the top end, for
    // instance, goes from (81, 124, 186) to (102, 171, 245).
    case 3:
        return rule(normal, blueBody(255))
            + rule(hover, QStringLiteral("background-color:")
                              + gradient(rgba(91, 134, 196, 255), rgba(102, 171, 245, 255)) + QLatin1Char(';'))
            + kActive + rule(disabled, blueBody(130)) + kFocus;
    case 5:
        return rule(normal, yellowBody(QStringLiteral("black"), 255, 9, QStringLiteral("6px 7px")))
            + yellowHover() + kActive
            + rule(disabled, yellowBody(QStringLiteral("#888888"), 130, 12, QStringLiteral("6px 24px"))) + kFocus;
    // A text-only look; kind 13 differs from it only by the bold font.
    case 6:
        return QStringLiteral("QPushButton { color: #232323; font-size:11px;font-family:Segoe-UI; }")
            + kLinkHover + kFocus;
    case 7:
        return QStringLiteral("QPushButton { color: #232323; font-size: 14px; }")
            + QStringLiteral("QPushButton:hover { color: rgba(91, 134, 196, 255); font-size: 14px; }") + kFocus;
    // A pressed button is normally hovered too, and both rules weigh the same, so the pressed
    // picture has to follow the hover picture to be seen. Kinds 9 to 12 keep the same order.
    case 8:
        return rule(normal, QStringLiteral("border:none;font-family:Segoe-UI;font-size:15px;font-weight:bold;"
                                           "color:#2e7703;background-image:url(")
                                + kWizard + QStringLiteral("green_button.png);"))
            + image(hover, kWizard + QStringLiteral("green_button_hover.png")) + kFocus
            + image(pressed, kWizard + QStringLiteral("green_button_active.png"))
            + image(disabled, kWizard + QStringLiteral("green_button_disabled.png"));
    // There is no disabled rule for this kind, so a disabled button keeps the normal picture.
    case 9:
        return rule(normal, QStringLiteral("border:none;font-family:Segoe-UI;font-size:15px;font-weight:bold;"
                                           "color:#2f5095;background-image:url(")
                                + kWizard + QStringLiteral("blue_button.png);margin:0px;"))
            + image(hover, kWizard + QStringLiteral("blue_button_hover.png")) + kFocus
            + image(pressed, kWizard + QStringLiteral("blue_button_down.png"));
    // The picture names carry the size 53 by 25, which setButtonStyle sets as the minimum for this
    // kind; change both together.
    case 10:
        return rule(normal, QStringLiteral("border:none;font-family:Segoe-UI;font-size:12px;font-weight:bold;"
                                           "color:#fff;background-image:url(")
                                + kWizard + QStringLiteral("blue_button_53_25.png);background-repeat:no-repeat;"))
            + image(hover, kWizard + QStringLiteral("blue_button_hover_53_25.png")) + kFocus
            + image(pressed, kWizard + QStringLiteral("blue_button_down_53_25.png"))
            + image(disabled, kWizard + QStringLiteral("blue_button_disabled_53_25.png"), true);
    case 11:
    case 12: {
        // The kinds differ only in the file prefix: 11 loads left.png, left_hover.png,
        // left_active.png and left_disabled.png, and 12 the same names beginning with right.
        const QString side = kind == 11 ? QStringLiteral("left") : QStringLiteral("right");
        return image(normal, kWizard + side + QStringLiteral(".png"), true)
            + image(hover, kWizard + side + QStringLiteral("_hover.png"), true) + kFocus
            + image(pressed, kWizard + side + QStringLiteral("_active.png"))
            + image(disabled, kWizard + side + QStringLiteral("_disabled.png"), true);
    }
    case 13:
        return QStringLiteral("QPushButton { color: #232323;font-weight:bold; font-size:11px;font-family:Segoe-UI; }")
            + kLinkHover + kFocus;
    // A single rule without states, so hover and press change nothing in the sheet's look.
    case 14:
        return QStringLiteral("QPushButton {color:#333;color:#333;font-family:Segoe-UI;font-size:15px;"
                              "font-weight:bold;border:1px solid #E3E3E3;border-radius:10px;padding:8px;"
                              "background:qradialgradient(cx: 0.1, cy: -0.9,fx: 0.9, fy: -0.9,radius: 2, "
                              "stop: 0 #FEF0C9, stop: 1 #FF8C00)}");
    case 15:
        return flatBlueRules();
    default:
        return QString();
    }
}

// The selectors begin with QListView, so the rules reach only scroll bars inside a list view, even
// when the sheet is set on a widget further up.
const QString kListScrollBarRules =
    QStringLiteral("QListView QScrollBar:vertical {border:none;background:white;width:10px;}")
    + QStringLiteral("QListView QScrollBar::add-line:vertical{width:none;height:none;background:white;border:none;}")
    + QStringLiteral("QListView QScrollBar::up-arrow:vertical{border:none;background:none;}")
    + QStringLiteral("QListView QScrollBar::handle:vertical {border: 1px solid #888; background-color: #4182d7;"
                     "min-height: 20px; border-radius:2px;}");

// Runs downwards, from y 0 to y 1, so the first stop is the top colour; gradient() above runs the
// other way. The closed combo box and its list share it to get the same background.
QString comboClosedGradient()
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(107, 159, 232, 255), "
                          "stop:1 rgba(22, 119, 222, 255))");
}

} // namespace

// Adds the rules for kind behind the button's present sheet. Earlier rules therefore survive, and
// after a second call with another kind both sets are in place, the later one winning where they
// are equally specific.
void UiUtility::setButtonStyle(QPushButton *button, unsigned kind)
{
    const QString text = button->text();
    // The caption is taken off while sheet and style change. It must be put back at the end, or
    // the button stays blank.
    button->setText(QString());
    const QString sheet = button->styleSheet() + buttonRules(kind);
    // The minimum sizes let a layout enlarge kinds 8, 9 and 10, whereas kind 14 is pinned to 217
    // by 100.
    if (kind == 8 || kind == 9)
        button->setMinimumSize(217, 61);
    else if (kind == 10)
        button->setMinimumSize(53, 25);
    else if (kind == 14)
        button->setFixedSize(217, 100);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(sheet);
    if (kind == 8 || kind == 9) {
        // The button does not take over a style; it frees it with itself.
        auto *style = new ShadowTextStyle;
        style->setParent(button);
        button->setStyle(style);
    }
    button->setText(text);
}

void UiUtility::setDropShadow(QWidget *widget, const QColor &color)
{
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setBlurRadius(5);
    effect->setOffset(1, 1);
    effect->setColor(color);
    // The widget takes ownership of the effect and deletes the one it had, so a repeated call
    // replaces the shadow instead of adding another.
    widget->setGraphicsEffect(effect);
}

// Accepts any widget: the sheet works on a check box itself and equally on a container, whose
// check boxes then follow it.
void UiUtility::setCheckBoxStyle(QWidget *widget)
{
    QString sheet = QStringLiteral("QCheckBox {color:#444;font-family:Tahoma;font-size: 11px;}")
        + QStringLiteral("QCheckBox:focus {outline:none;border:none; }")
        + QStringLiteral("QCheckBox::indicator { width:19px;height:22px;}");
    const QPair<QString, QString> indicators[] = {
        {QStringLiteral("unchecked"), QStringLiteral("checkbox.png")},
        {QStringLiteral("unchecked:hover"), QStringLiteral("checkbox_hover.png")},
        {QStringLiteral("checked"), QStringLiteral("checkbox_checked.png")},
        {QStringLiteral("checked:hover"), QStringLiteral("checkbox_checked_hover.png")},
    };
    // The first pass adds a rule for QCheckBox::indicator:unchecked whose image is kIcons followed
    // by checkbox.png. The hover entries name one state more than the plain ones and so win while
    // the pointer is over the box.
    for (const auto &indicator : indicators)
        sheet += QStringLiteral("QCheckBox::indicator:") + indicator.first + QStringLiteral(" { image: url(")
            + kIcons + indicator.second + QStringLiteral(");}");
    widget->setStyleSheet(sheet);
}

// Knows kinds 0 and 1, which differ in icon size and font. Any other kind returns before anything
// on the button, the cursor included, has been changed.
void UiUtility::setToolButtonStyle(QToolButton *button, int kind)
{
    const QString rest = QStringLiteral("\nQToolButton:pressed {border:none;padding-bottom:0px;text-align:left;}"
                                        "\nQToolButton:hover {text-decoration:underline;}");
    if (kind == 0) {
        button->setIconSize(QSize(16, 32));
        button->setStyleSheet(QStringLiteral("QToolButton {border:none;background:transparent;text-align:left;}") + rest);
    } else if (kind == 1) {
        button->setIconSize(QSize(16, 16));
        button->setStyleSheet(QStringLiteral("QToolButton {color:#444;font-family:Tahoma;font-size: 11px;"
                                             "font-style:italic;border:none;background:transparent;text-align:left;}")
                              + rest);
    } else {
        return;
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    // This calls QToolButton's own method of the same name, not the function defined here.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Styles the closed box with one sheet, then swaps in a list view for the popup that has a
// matching sheet of its own.
void UiUtility::setComboBoxStyle(QComboBox *box)
{
    const QString sheet =
        QStringLiteral("QComboBox {margin-bottom:5px;font-family:Tahoma;font-size:12px;color:#fff;outline:none;"
                       "background-color:")
        + comboClosedGradient()
        + QStringLiteral(";border:1px solid #0d5cbe;border:1px solid #0056c1;border-radius:7px;"
                         "padding:2px 18px 2px 10px;min-width:6em;min-height:1.2em;}")
        + QStringLiteral("QComboBox:on {padding:2px 18px 2px 10px;border:1px solid #0d5cbe;color:#fff;background-color:")
        + gradient(rgba(1, 114, 221, 255), rgba(48, 128, 225, 255)) + QStringLiteral(";}")
        + QStringLiteral("QComboBox::drop-down {subcontrol-origin: padding;subcontrol-position: top right;"
                         "border:none;background:none;}")
        + QStringLiteral("QComboBox::drop-down:on {border:none;background:none;}")
        + QStringLiteral("QComboBox::down-arrow {border:none;outline:none;image:url(") + kWizard
        + QStringLiteral("ComboBoxArrowBlue.png);}")
        + QStringLiteral("QComboBox::down-arrow:on {top:1px;left:1px;image:url(") + kWizard
        + QStringLiteral("ComboBoxArrowBlue_Inverted.png);}");
    box->setStyleSheet(sheet);

    // Created as a child of the box, so the list has an owner even before setView takes it over.
    auto *list = new QListView(box);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Used for the selected and the hovered row, so the mark looks the same whether keyboard or
    // mouse put it there.
    const QString itemMarked = QStringLiteral(" {padding:1px -1px 1px -1px;margin:0px;border:1px solid #2b6cc6;"
                                              "background:#427ac7;}");
    const QString listSheet =
        QStringLiteral("QListView {border:1px solid #0056c1;font-family:Tahoma;padding-right:4px;padding-left:4px;"
                       "color:#fff;background-color:")
        + comboClosedGradient() + QStringLiteral(";}") + QStringLiteral("QListView:focus {outline:none;}")
        + QStringLiteral("QListView::item {margin-left: 1px; margin-right: 1px;padding: 1px 2px 1px 2px;color:#fff;}")
        + QStringLiteral("QListView::item:selected") + itemMarked + QStringLiteral("QListView::item:hover")
        + itemMarked;
    // Adds the scroll bar rules behind the list's sheet and turns the horizontal bar off; the
    // vertical bar stays on through the policy set above.
    setListScrollBarStyle(list, listSheet);
    // The entries live in the box's model and not in the view, so a box that is already filled
    // keeps them.
    box->setView(list);
}

// Replaces the view's sheet, so baseSheet has to hold everything else the view needs. The
// parameter type is wide, but the appended rules match only scroll bars of a QListView.
void UiUtility::setListScrollBarStyle(QAbstractScrollArea *view, const QString &baseSheet)
{
    view->setStyleSheet(baseSheet + kListScrollBarRules);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void UiUtility::setMessageBoxStyle(QMessageBox *box)
{
    // Set on the box, the sheet also reaches the labels and push buttons inside it.
    box->setStyleSheet(QStringLiteral("QMessageBox {background-color: #fff;}")
                       + QStringLiteral("QLabel {color:#444;font-family:Tahoma;font-size: 12px;}") + flatBlueRules());
    const QPair<QMessageBox::StandardButton, const char *> captions[] = {
        {QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancel"}};
    for (const auto &caption : captions) {
        // button() returns null for a standard button the box does not have. Add the buttons
        // before calling this, or they keep their own captions. The texts are looked up at the
        // time of the call and stay English if no translation is found.
        if (QAbstractButton *button = box->button(caption.first))
            button->setText(QCoreApplication::translate("QObject", caption.second));
    }
}

void UiUtility::setScrollBarStyle(QWidget *widget)
{
    // These selectors name QScrollBar without a parent, so unlike the list rules they reach the
    // vertical bars of whatever lies inside the widget.
    widget->setStyleSheet(
        QStringLiteral("QScrollBar:vertical {border:none;background:white;width:10px;margin-top:0px;margin-bottom:0px;}")
        + QStringLiteral("QScrollBar::add-line:vertical{width:none;height:none;background:white;border:none;}")
        + QStringLiteral("QScrollBar::up-arrow:vertical{border:none;}")
        + QStringLiteral("QScrollBar::down-arrow:vertical{border:none;}")
        + QStringLiteral("QScrollBar::handle:vertical {border: 1px solid black; background: rgba(173,168,168,255); "
                         "min-height: 5px; max-height:15px; border-radius:5px;}"));
}
