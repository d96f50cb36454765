#include "gui/dialogs/dialogsupport.h"

#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace DialogSupport {

void setPixelFont(const QList<QWidget*>& widgets, int pixels, int weight, bool italic,
                  const QString& family)
{
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        if (!family.isEmpty())
            font.setFamily(family);
        font.setPixelSize(pixels);
        if (weight >= 0)
            font.setWeight(weight);
        font.setItalic(italic);
        widget->setFont(font);
    }
}

void styleHeaderStrip(QWidget* strip, QLabel* label, const QString& selector)
{
    strip->setStyleSheet(selector
                         + QStringLiteral(" {background-image: url(:/quorvel/resources/Icons for "
                                          "Quorvel/BlueTopLine.png); background-repeat: no-repeat;}"));
    strip->setFixedHeight(56);
    label->setStyleSheet(QStringLiteral("QLabel {color:white; background:transparent;}"));
}

QString webSitePage(const QString& path)
{
    QString page = path;
    if (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    return QStringLiteral("https://") + QV_WEB_SITE_HOST + QLatin1Char('/') + page;
}

QString richLink(const QString& url)
{
    const QString escaped = url.toHtmlEscaped();
    return QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped
        + QStringLiteral("</a>");
}

bool isSafeFolderName(const QString& name)
{
    return Utility::isSafePathComponent(name) && !name.trimmed().isEmpty();
}

void showAsPlainText(const QList<QLabel*>& labels)
{
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
}

} // namespace DialogSupport

void DialogSupport::centreOn(QWidget* dialog, const QWidget* window)
{
    if (!dialog)
        return;
    dialog->adjustSize();
    const bool overWindow = window && window->isVisible() && !window->isMinimized();
    QScreen* screen = overWindow ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QPoint centre = overWindow ? window->frameGeometry().center() : available.center();
    QRect placed(QPoint(0, 0), dialog->frameGeometry().size());
    placed.moveCenter(centre);
    if (available.isValid()) {
        placed.moveLeft(qBound(available.left(), placed.left(), qMax(available.left(), available.right() - placed.width())));
        placed.moveTop(qBound(available.top(), placed.top(), qMax(available.top(), available.bottom() - placed.height())));
    }
    dialog->move(placed.topLeft());
}
