/*
 * Declares a widget that holds its two pages, their layouts and their controls as direct members,
 * with a stacked layout choosing the page. Callers feed it texts, progress and times, and listen
 * for the path and abort signals. Because Qt parents delete their children, the order of the
 * members matters.
 */
#ifndef DROPANDPROGRESSWIDGET_H
#define DROPANDPROGRESSWIDGET_H

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStringList>
#include <QWidget>

#include "gui/widgets/transferprogress.h"

// A drop area that turns into a transfer panel (bar, item texts, time
// left, "Abort Upload") while the dropped files are uploaded.
class DropAndProgressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DropAndProgressWidget(QWidget* parent = nullptr);

    void setDefaultDropTexts(const QString& title, const QString& subtitle);
    void setDropTexts(const QString& title, const QString& subtitle);
    void restoreDropTexts();
    void showDropPage();
    void showProgressPage();
    void setHeaderTexts(const QString& left, const QString& right);
    void setItemTexts(const QString& left, const QString& middle, const QString& right);
    void setProgress(qint64 total, qint64 done);
    void setActiveItems(int count);
    void setTimes(qint64 elapsedSeconds, qint64 remainingSeconds);
    void clearProgress();

    // For checks.
    QString title() const { return m_title.text(); }
    QString subtitle() const { return m_subtitle.text(); }
    QString timeText() const { return m_time.text(); }
    // isHidden() looks at the page's own state, so the answer holds even while the window itself
    // is not shown.
    bool showsProgressPage() const { return !m_progressPage.isHidden(); }
    const TransferProgress& bar() const { return m_bar; }

signals:
    void abortProgress();
    void droppedUrls(QStringList uris);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildDropPage();
    void buildProgressPage();
    void restoreStyle();

    QString m_hoverStyle;
    QString m_savedStyle;
    // Kept apart from the labels so that restoreDropTexts can undo a temporary setDropTexts.
    QString m_defaultTitle;
    QString m_defaultSubtitle;

    // Members are destroyed in reverse order, so the layout and labels below go before the page
    // that is their Qt parent. If the page were declared after them, it would go first and try to
    // delete members that are not on the heap. The same holds for the progress page.
    QWidget m_dropPage;
    QVBoxLayout m_dropLayout;
    QLabel m_title;
    QLabel m_subtitle;

    QWidget m_progressPage;
    QGridLayout m_progressLayout;
    QHBoxLayout m_headerRow;
    QLabel m_headerLeft;
    QLabel m_headerRight;
    QHBoxLayout m_itemRow;
    QLabel m_itemLeft;
    QLabel m_itemMiddle;
    QLabel m_itemRight;
    QHBoxLayout m_barRow;
    TransferProgress m_bar;
    QHBoxLayout m_bottomRow;
    QLabel m_time;
    QPushButton m_abortButton;

    QStackedLayout m_pages;
};

#endif // DROPANDPROGRESSWIDGET_H
