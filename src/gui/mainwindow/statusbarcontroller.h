#ifndef STATUSBARCONTROLLER_H
#define STATUSBARCONTROLLER_H

#include <QBoxLayout>
#include <QLabel>
#include <QObject>

#include "gui/widgets/transferprogress.h"

class QGridLayout;

// Fills the two strips at the bottom of the main window: the folder summary
// while nothing runs, and status, time, transfer bar and sizes while a sync
// runs; switches between them.
class StatusBarController : public QObject
{
    Q_OBJECT

public:
    StatusBarController(QWidget* normalArea, QWidget* progressArea, QObject* parent = nullptr);

    void setTransferProgress(qint64 done, qint64 total, qint64 currentDone, qint64 currentTotal);
    void setStatusText(const QString& text);
    void setSizeText(const QString& text);
    void setTimeText(const QString& text);
    void setActiveFolders(int count);
    void setInactiveFolders(int count);
    // Folders listed but not synced (held, share ended, not writable): the
    // strip counts them apart and calls nothing up to date meanwhile.
    void setNotSyncedFolders(int count);
    void updateSummary();
    // The summary while the service cannot be reached.
    void setOffline(bool on);
    void resetProgress();
    void showProgress(bool on);

    // For checks.
    QString summaryText() const { return m_summaryLabel->text(); }
    QString statusText() const { return m_statusLabel->text(); }
    QString sizeText() const { return m_sizesLabel->text(); }
    QString timeText() const { return m_timeLabel->text(); }
    const TransferProgress& transferBar() const { return *m_transferBar; }

private:
    void buildProgressRows();
    void buildSummaryRow();

    int m_inactiveFolders = 0;
    int m_activeFolders = 0;
    int m_notSyncedFolders = 0;
    bool m_offline = false;
    QWidget* m_normalArea;
    QGridLayout* m_normalGrid;
    QWidget* m_progressArea;
    QGridLayout* m_progressGrid;
    // The labels, the bar and their rows belong to the strips (the Qt parent
    // tree), so the strips and the controller may go in either order.
    QLabel* m_timeLabel;
    QLabel* m_statusLabel;
    QLabel* m_sizesLabel;
    QHBoxLayout* m_statusRow;
    QHBoxLayout* m_barRow;
    TransferProgress* m_transferBar;
    QLabel* m_tickLabel;
    QLabel* m_summaryLabel;
    QHBoxLayout* m_summaryRow;
};

#endif // STATUSBARCONTROLLER_H
