/*
 * Switches one widget between two pages, a drop prompt and a transfer panel. Both are built once
 * in the constructor and held in a stacked layout; after that the setters decide what shows, since
 * the prompt setters bring up the drop page and the transfer setters the progress page. Dragged
 * URLs pass through dragEnterEvent, which saves the current style sheet and applies a hover one,
 * and then dropEvent, which emits the paths. The widget transfers nothing itself: paths and the
 * abort click leave as signals.
 */
#include "gui/widgets/dropandprogresswidget.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QMimeData>

#include "gui/widgets/dropeventhandler.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"
#include "gui/widgets/styledpaint.h"

namespace {

// Pages and labels lie on top of the widget, so they must be transparent for the background drawn
// in paintEvent to show through.
const QString kTransparent = QStringLiteral("background:transparent;");

QFont pixelFont(int size, int weight = QFont::Normal, bool italic = false)
{
    QFont f;
    f.setPixelSize(size);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

} // namespace

DropAndProgressWidget::DropAndProgressWidget(QWidget* parent)
    : QWidget(parent)
    , m_bar(false, false)
{
    m_hoverStyle = styleSheet();
    m_savedStyle = styleSheet();
    setAcceptDrops(true);
    buildDropPage();
    buildProgressPage();
    // One page shown at a time; the stack hides the other.
    m_pages.setContentsMargins(0, 0, 0, 0);
    m_pages.addWidget(&m_dropPage);
    m_pages.addWidget(&m_progressPage);
    setLayout(&m_pages);
    // setCurrentWidget needs a page that is already in the stack, so this comes after the
    // addWidget calls.
    showDropPage();
}

void DropAndProgressWidget::buildDropPage()
{
    m_dropPage.setStyleSheet(kTransparent);
    m_dropLayout.setSpacing(0);
    m_dropLayout.setContentsMargins(0, 0, 0, 0);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPointSize(14);
    QFont subtitleFont(QStringLiteral("Tahoma"));
    subtitleFont.setPointSize(8);
    m_title.setFont(titleFont);
    m_subtitle.setFont(subtitleFont);
    for (QLabel* l : {&m_title, &m_subtitle}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(kTransparent);
    }
    m_dropLayout.addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    m_dropLayout.addWidget(&m_title);
    m_dropLayout.addWidget(&m_subtitle);
    m_dropLayout.addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    m_dropPage.setLayout(&m_dropLayout);
}

void DropAndProgressWidget::buildProgressPage()
{
    // A sheet without a selector also applies to child widgets, so the 6-pixel side margins reach
    // the labels too; the abort button sets its own margin to 0.
    m_progressPage.setStyleSheet(QStringLiteral("background:transparent;margin-left:6px;margin-right:6px;"));
    m_progressLayout.setSpacing(0);
    m_progressLayout.setContentsMargins(0, 0, 0, 0);

    m_headerLeft.setFont(pixelFont(11, QFont::Bold));
    m_headerRight.setFont(pixelFont(11, QFont::Bold));
    m_headerRight.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headerRight.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_headerRow.addWidget(&m_headerLeft);
    m_headerRow.addWidget(&m_headerRight);

    m_itemLeft.setFont(pixelFont(11));
    m_itemMiddle.setFont(pixelFont(11, QFont::Normal, true));
    m_itemRight.setFont(pixelFont(11));
    m_itemRight.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_itemRight.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_itemRow.addWidget(&m_itemLeft);
    m_itemRow.addWidget(&m_itemMiddle);
    m_itemRow.addWidget(&m_itemRight);

    m_barRow.addItem(new QSpacerItem(6, 6, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_barRow.addWidget(&m_bar);
    m_barRow.addItem(new QSpacerItem(6, 6, QSizePolicy::Fixed, QSizePolicy::Fixed));

    m_time.setFont(pixelFont(10));
    m_abortButton.setText(tr("Abort Upload"));
    // A link: no plate of its own, whatever the page around it sets.
    m_abortButton.setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; margin: 0px; }"));
    UiUtility::setButtonStyle(&m_abortButton, 6);
    // The click is only passed on as a signal; page and texts stay as they are until the owner
    // changes them.
    connect(&m_abortButton, &QPushButton::clicked, this, &DropAndProgressWidget::abortProgress);
    m_bottomRow.addWidget(&m_time);
    m_bottomRow.addItem(new QSpacerItem(6, 6, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_bottomRow.addWidget(&m_abortButton);

    // The casts give the list one element type, since the labels and the bar have different
    // classes. The abort button is left out because this call would replace the sheet set for it
    // above.
    for (QWidget* w : {static_cast<QWidget*>(&m_headerLeft), static_cast<QWidget*>(&m_headerRight),
                       static_cast<QWidget*>(&m_itemLeft), static_cast<QWidget*>(&m_itemMiddle),
                       static_cast<QWidget*>(&m_itemRight), static_cast<QWidget*>(&m_time),
                       static_cast<QWidget*>(&m_bar)})
        w->setStyleSheet(kTransparent);

    m_progressLayout.addLayout(&m_headerRow, 1, 0);
    m_progressLayout.addLayout(&m_itemRow, 2, 0, Qt::AlignTop);
    m_progressLayout.addLayout(&m_barRow, 3, 0);
    m_progressLayout.addLayout(&m_bottomRow, 4, 0);
    m_progressPage.setLayout(&m_progressLayout);
}

void DropAndProgressWidget::setDefaultDropTexts(const QString& title, const QString& subtitle)
{
    m_defaultTitle = title;
    m_defaultSubtitle = subtitle;
    setDropTexts(title, subtitle);
}

// An empty argument keeps the label as it is, so one line can be changed alone: "Done" with an
// empty subtitle replaces the title only. The drop page comes up either way.
void DropAndProgressWidget::setDropTexts(const QString& title, const QString& subtitle)
{
    if (!title.isEmpty())
        m_title.setText(title);
    if (!subtitle.isEmpty())
        m_subtitle.setText(subtitle);
    showDropPage();
}

void DropAndProgressWidget::restoreDropTexts()
{
    setDropTexts(m_defaultTitle, m_defaultSubtitle);
}

void DropAndProgressWidget::showDropPage()
{
    m_pages.setCurrentWidget(&m_dropPage);
    update();
}

void DropAndProgressWidget::showProgressPage()
{
    m_pages.setCurrentWidget(&m_progressPage);
    update();
}

// Like the other transfer setters it brings the progress page up by itself, so a late update after
// showDropPage switches the view back.
void DropAndProgressWidget::setHeaderTexts(const QString& left, const QString& right)
{
    m_headerLeft.setText(left);
    m_headerRight.setText(right);
    showProgressPage();
}

void DropAndProgressWidget::setItemTexts(const QString& left, const QString& middle, const QString& right)
{
    m_itemLeft.setText(left);
    m_itemMiddle.setText(middle);
    m_itemRight.setText(right);
    showProgressPage();
}

void DropAndProgressWidget::setProgress(qint64 total, qint64 done)
{
    m_bar.setProgress(total, done);
    showProgressPage();
}

void DropAndProgressWidget::setActiveItems(int count)
{
    m_bar.setActiveItems(count);
    showProgressPage();
}

void DropAndProgressWidget::setTimes(qint64 elapsedSeconds, qint64 remainingSeconds)
{
    // Zero or a negative value counts as no estimate, and the elapsed time is shown instead. The
    // flag for readableTime turns true at a minute: 59 seconds gives false, 60 gives true.
    if (remainingSeconds > 0)
        m_time.setText(tr("Total estimated time left: %1")
                           .arg(Utility::readableTime(remainingSeconds, remainingSeconds > 59)));
    else
        m_time.setText(tr("Total Elapsed Time: %1").arg(Utility::readableTime(elapsedSeconds, false)));
    showProgressPage();
}

void DropAndProgressWidget::clearProgress()
{
    // Empties the panel without switching pages, unlike the setters.
    for (QLabel* l : {&m_headerLeft, &m_headerRight, &m_itemLeft, &m_itemMiddle, &m_itemRight, &m_time})
        l->clear();
    m_bar.setProgress(100, 0);
}

void DropAndProgressWidget::restoreStyle()
{
    setStyleSheet(m_savedStyle);
    // repaint() draws at once instead of waiting for the event loop, so in dropEvent the old look
    // is back before the signal goes out.
    repaint();
}

void DropAndProgressWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Returning without accepting tells Qt that the widget does not want this drag, so no drop
    // follows.
    if (!event->mimeData()->hasUrls())
        return;
    // Taken at each drag and not just in the constructor, so a sheet set on the widget later is
    // the one that comes back.
    m_savedStyle = styleSheet();
    m_hoverStyle = QStringLiteral("QWidget #") + objectName()
        + QStringLiteral(" {background-color: qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, "
                         "stop:0 rgba(0, 196, 0, 255), stop:1 rgba(0, 236, 0, 255));border-top: 1px solid #888;"
                         "border-radius: 10px;}}");
    setStyleSheet(m_hoverStyle);
    repaint();
    event->acceptProposedAction();
}

void DropAndProgressWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    restoreStyle();
}

void DropAndProgressWidget::dropEvent(QDropEvent* event)
{
    if (objectName() == QLatin1String("centralWidget"))
        return;
    restoreStyle();
    qDebug() << "urls from DragAndDropWidget!";
    emit droppedUrls(DropEventHandler::droppedPaths(event));
}

void DropAndProgressWidget::paintEvent(QPaintEvent*)
{
    // A QWidget subclass does not draw its style sheet background by itself.
    paintStyledBackground(this);
}
