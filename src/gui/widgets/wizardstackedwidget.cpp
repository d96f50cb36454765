/*
 * Slides by moving two pages at once and switches the stack's current index only when the motion
 * has ended. slideInNext and slideInPrev pass an index to slideInIdx, which folds it into range;
 * slideToWidget places the target beside the current page and starts the animations, and
 * animationDoneSlot finishes the change. The last two share active, now, next and pnow, which
 * describe the one slide under way. ensurePages has to run first, since without pages a slide
 * request does nothing.
 */
#include "gui/widgets/wizardstackedwidget.h"

#include "gui/widgets/wizardwidget.h"

#include <QDebug>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

WizardStackedWidget::WizardStackedWidget(WizardType type, User* user, QString appFolder,
                                         QWidget* parent)
    : QStackedWidget(parent), type(type), pageBuilder(new WizardWidgetHelper(user, appFolder))
{
    if (!parent)
        qDebug() << "ATTENTION: untested mainwindow case !";
}

WizardStackedWidget::~WizardStackedWidget()
{
    // A deleted page removes itself from the stack's children, so the base destructor does not
    // delete it again.
    while (!pages.isEmpty())
        delete pages.takeFirst();
    delete pageBuilder;
}

void WizardStackedWidget::ensurePages()
{
    // The empty check keeps later calls from building the pages twice.
    if (type == WelcomeTour && pages.isEmpty())
        createPages();
}

void WizardStackedWidget::retranslatePages()
{
    for (QWidget* page : qAsConst(pages)) {
        // The blue folder page is a plain QWidget, so the cast gives null and the page is passed
        // over.
        if (auto* wizardPage = qobject_cast<WizardWidget*>(page))
            wizardPage->retranslate();
    }
}

void WizardStackedWidget::createPages()
{
    // The connections come first because building the device page fills the language box, which
    // can already emit localeChanged.
    WizardWidgetHelper* helper = pageBuilder;
    connect(helper, &WizardWidgetHelper::createPhotosFolder, this, &WizardStackedWidget::createPhotosFolder);
    connect(helper, &WizardWidgetHelper::createMusicFolder, this, &WizardStackedWidget::createMusicFolder);
    connect(helper, &WizardWidgetHelper::createMoviesFolder, this, &WizardStackedWidget::createMoviesFolder);
    connect(helper, &WizardWidgetHelper::pageNext, this, &WizardStackedWidget::slideInNext);
    connect(helper, &WizardWidgetHelper::localeChanged, this, &WizardStackedWidget::localeChanged);
    connect(this, &WizardStackedWidget::createdMusicFolder, helper, &WizardWidgetHelper::onCreatedMusicFolder);
    connect(this, &WizardStackedWidget::createdPhotosFolder, helper, &WizardWidgetHelper::onCreatedPhotosFolder);
    connect(this, &WizardStackedWidget::createdMoviesFolder, helper, &WizardWidgetHelper::onCreatedMoviesFolder);

    // Pages are built from left to right and appended to both lists, so an index means the same
    // page in each: 0 device, 1 blue folder, 2 photos, 3 music, 4 movies.
    for (QWidget* page : {static_cast<QWidget*>(helper->createDevicePage(this)),
                          helper->createBlueFolderPage(this),
                          static_cast<QWidget*>(helper->createPhotosPage(this)),
                          static_cast<QWidget*>(helper->createMusicPage(this)),
                          static_cast<QWidget*>(helper->createMoviesPage(this))}) {
        pages.append(page);
        addWidget(page);
    }
    setCurrentIndex(0);
    update();
}

void WizardStackedWidget::slideInNext()
{
    const int count = pages.size();
    if (wrap || currentIndex() < count - 1)
        slideInIdx(currentIndex() + 1, Automatic);
}

void WizardStackedWidget::slideInPrev()
{
    if (wrap || currentIndex() > 0)
        slideInIdx(currentIndex() - 1, Automatic);
}

void WizardStackedWidget::slideInIdx(int idx, t_direction direction)
{
    const int count = pages.size();
    // Also keeps the remainders below from dividing by zero.
    if (count == 0)
        return;
    // With five pages, 5 becomes 0 and -1 becomes (-1 + 5) % 5 = 4. The direction is forced
    // because Automatic would see 4 to 0 as a step back.
    if (idx >= count) {
        direction = RightToLeft;
        idx = idx % count;
    } else if (idx < 0) {
        direction = LeftToRight;
        idx = (idx + count) % count;
    }
    slideToWidget(widget(idx), direction);
}

void WizardStackedWidget::slideToWidget(QWidget* target, t_direction direction)
{
    if (active || !target)
        return;
    active = true;
    const int from = currentIndex();
    const int to = indexOf(target);
    if (from == to) {
        active = false;
        return;
    }
    if (direction == Automatic)
        direction = from < to ? RightToLeft : LeftToRight;

    const int width = frameRect().width();
    const int height = frameRect().height();
    widget(to)->setGeometry(0, 0, width, height);
    // At width 400, RightToLeft gives dx -400: the target travels from x 400 to 0 while the
    // current page goes from 0 to -400.
    const int dx = direction == RightToLeft ? -width : width;
    const int dy = 0;
    const QPoint pnext = widget(to)->pos();
    pnow = widget(from)->pos();
    widget(to)->move(pnext.x() - dx, pnext.y() - dy);
    widget(to)->show();
    widget(to)->raise();

    auto* outgoing = new QPropertyAnimation(widget(from), "pos");
    outgoing->setDuration(speed);
    outgoing->setEasingCurve(QEasingCurve(animationType));
    outgoing->setStartValue(pnow);
    outgoing->setEndValue(QPoint(pnow.x() + dx, pnow.y() + dy));
    auto* incoming = new QPropertyAnimation(widget(to), "pos");
    incoming->setDuration(speed);
    incoming->setEasingCurve(QEasingCurve(animationType));
    incoming->setStartValue(QPoint(pnext.x() - dx, pnext.y() + dy));
    incoming->setEndValue(pnext);
    auto* group = new QParallelAnimationGroup();
    group->addAnimation(outgoing);
    group->addAnimation(incoming);
    connect(group, &QParallelAnimationGroup::finished, this, &WizardStackedWidget::animationDoneSlot);
    // Stored before the start, because animationDoneSlot reads them. The group owns both
    // animations and deletes itself when it stops.
    now = from;
    next = to;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void WizardStackedWidget::animationDoneSlot()
{
    setCurrentIndex(next);
    if (QWidget* old = widget(now)) {
        // The old page has slid out of view, so it is hidden before it jumps back to its place.
        old->hide();
        old->move(pnow);
    }
    // Cleared before the signal, so that a listener can start the next slide at once.
    active = false;
    emit animationFinished();
}
