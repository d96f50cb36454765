#ifndef DIALOGTESTING_H
#define DIALOGTESTING_H

// Helpers of the dialog tests: answering modal windows from a timer and
// saving what a dialog looks like.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace DialogTesting {

// Runs the action on the next modal window of that class once it is up,
// from inside its own event loop. Gives up after about 20 s, so a test that
// expected a window that never came fails instead of hanging.
template<typename Window>
void whenShown(std::function<void(Window*)> action, int triesLeft = 2000)
{
    QTimer::singleShot(10, [action, triesLeft] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window) {
            if (triesLeft > 0)
                whenShown<Window>(action, triesLeft - 1);
            return;
        }
        action(window);
    });
}

// The dialog's widget of that object name.
template<typename T>
T* widget(QWidget* dialog, const char* name)
{
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no widget %s", name);
    return found;
}

// Clicks a button where a user would: check boxes and radio buttons on
// their indicator and text (wide ones are not hit in the middle), the rest
// in the middle.
inline void press(QAbstractButton* button)
{
    QPoint at = button->rect().center();
    if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle::SubElement area = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonClickRect
                                                                           : QStyle::SE_CheckBoxClickRect;
        at = button->style()->subElementRect(area, &option, button).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// What a message box showed before it was answered.
struct SeenBox
{
    QString title;
    QString text;
    QString informative;
    int buttons = 0;
};

// Answers the next message box with the button (NoButton closes it) and
// records what it showed.
inline void answerBox(SeenBox* seen, QMessageBox::StandardButton answer)
{
    whenShown<QMessageBox>([seen, answer](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        seen->buttons = box->buttons().size();
        if (answer == QMessageBox::NoButton || !box->button(answer))
            box->close();
        else
            box->button(answer)->click();
    });
}

// The folder of the offscreen renderings in the build folder; the pictures
// taken on a real X server (tst_dialogscreenshots) go to its parent.
inline QString screenshotFolder()
{
    const QString folder = QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/screenshots/offscreen");
    QDir().mkpath(folder);
    return folder;
}

// Shows the widget, lets it lay out and paints it into name.png.
inline bool saveScreenshot(QWidget* widget, const QString& name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget, 5000))
        return false;
    QTest::qWait(50);
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path);
}

} // namespace DialogTesting

#endif // DIALOGTESTING_H
