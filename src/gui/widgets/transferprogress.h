#ifndef TRANSFERPROGRESS_H
#define TRANSFERPROGRESS_H

#include <QPixmap>
#include <QWidget>

// The bar drawn from pictures wherever an amount of data moves or fills up:
// a frame, the overall fill, an optional fill for the current item, and at
// most one line of text. Large (21 px) and small (16 px) variants.
class TransferProgress : public QWidget
{
public:
    TransferProgress(bool showCompleted, bool big);

    void setProgress(qint64 total, qint64 done);
    void setCurrentProgress(qint64 total, qint64 done);
    void setActiveItems(int count);
    void setShowUsage(bool on);

    qint64 total() const { return m_total; }
    qint64 done() const { return m_done; }
    // The whole-percent figure the bar shows (0 when the total is 0).
    qint64 percentage() const;
    // The line of text the bar shows now ("" for none).
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_total = 100;
    qint64 m_done = 0;
    qint64 m_currentTotal = 100;
    qint64 m_currentDone = 0;
    int m_activeItems = 0;
    bool m_showCompleted;
    bool m_showUsage = false;
    bool m_big;
    int m_barHeight;
    int m_startWidth;
    int m_stopWidth;
    int m_fillTop = 2;
    int m_fillInset = 4;
    QString m_waitingText;
    QPixmap m_background;
    QPixmap m_start;
    QPixmap m_stop;
    QPixmap m_fill;
    QPixmap m_fillEnd;
    QPixmap m_highFill;
    QPixmap m_highFillEnd;
    QPixmap m_current;
    QPixmap m_currentEnd;
};

#endif // TRANSFERPROGRESS_H
