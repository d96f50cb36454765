#ifndef WIZARDSTACKEDWIDGET_H
#define WIZARDSTACKEDWIDGET_H

#include <QEasingCurve>
#include <QList>
#include <QPoint>
#include <QStackedWidget>
#include <QString>

class User;
class WizardWidgetHelper;

// A stack whose page changes slide: the current page leaves sideways while
// the next one comes in beside it. Holds the first-run tour's five pages
// (built by WizardWidgetHelper) and relays the tour's requests to the window
// and the window's confirmations back. A slide asked for while one runs is
// dropped.
class WizardStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    enum t_direction { LeftToRight = 0, RightToLeft = 1, Automatic = 2 };
    enum WizardType { WelcomeTour = 0 };

    WizardStackedWidget(WizardType type, User* user, QString appFolder, QWidget* parent);
    ~WizardStackedWidget() override;

    int currentPageIndex() const { return currentIndex(); }
    int lastPageIndex() const { return pages.size() - 1; }
    void ensurePages();
    void retranslatePages();
    bool isSliding() const { return active; }
    WizardWidgetHelper* helper() const { return pageBuilder; }

signals:
    void animationFinished();
    void createPhotosFolder(QString path);
    void createMusicFolder(QString path);
    void createMoviesFolder(QString path);
    void localeChanged(QString locale);
    void createdPhotosFolder();
    void createdMusicFolder();
    void createdMoviesFolder();

public slots:
    void setSpeed(int speed) { this->speed = speed; }
    void setAnimation(QEasingCurve::Type animationtype) { animationType = animationtype; }
    void setWrap(bool wrap) { this->wrap = wrap; }
    void slideInNext();
    void slideInPrev();
    void slideInIdx(int idx, t_direction direction = Automatic);

protected slots:
    void animationDoneSlot();

private:
    void slideToWidget(QWidget* target, t_direction direction);
    void createPages();

    int speed = 250;
    QEasingCurve::Type animationType = QEasingCurve::Linear;
    bool wrap = false;
    int now = 0;
    int next = 0;
    QPoint pnow;
    bool active = false;
    QList<QWidget*> pages;
    WizardType type;
    WizardWidgetHelper* pageBuilder;
};

#endif // WIZARDSTACKEDWIDGET_H
