/*
 * Builds the contents of two strips and shows one at a time: a summary line made from folder
 * counts and the offline flag, or the texts and bar of a running transfer. The count setters and
 * setOffline() store their value and rebuild the whole summary through updateSummary(), so they
 * may come in any order. The transfer setters write straight to their widgets and keep nothing
 * here. showProgress() swaps the strips and clears the transfer figures whenever the progress
 * strip comes up from hidden.
 */
#include "gui/mainwindow/statusbarcontroller.h"

#include <QGridLayout>

#include "foundation/utils/utility.h"

// Both areas must be non-null, as their layouts are read at once. An area whose layout is not a
// grid leaves a null grid pointer, which the build methods check.
StatusBarController::StatusBarController(QWidget* normalArea, QWidget* progressArea, QObject* parent)
    : QObject(parent)
    , m_normalArea(normalArea)
    , m_normalGrid(qobject_cast<QGridLayout*>(normalArea->layout()))
    , m_progressArea(progressArea)
    , m_progressGrid(qobject_cast<QGridLayout*>(progressArea->layout()))
    , m_timeLabel(new QLabel(progressArea))
    , m_statusLabel(new QLabel(progressArea))
    , m_sizesLabel(new QLabel(progressArea))
    , m_statusRow(new QHBoxLayout)
    , m_barRow(new QHBoxLayout)
    , m_transferBar(new TransferProgress(false, false))
    , m_tickLabel(new QLabel(normalArea))
    , m_summaryLabel(new QLabel(normalArea))
    , m_summaryRow(new QHBoxLayout)
{
    // The bar is made without a parent; from here on the progress strip owns and deletes it.
    m_transferBar->setParent(progressArea);
    buildProgressRows();
    buildSummaryRow();
    // Hides the progress strip explicitly, which showProgress(true) relies on to tell a fresh
    // start from a repeated call.
    showProgress(false);
}

void StatusBarController::buildProgressRows()
{
    QFont fontA;
    fontA.setPixelSize(11);
    fontA.setFamily(QStringLiteral("Tahoma"));
    QFont fontB;
    fontB.setPixelSize(10);
    fontB.setFamily(QStringLiteral("Tahoma"));
    m_statusLabel->setFont(fontA);
    m_timeLabel->setFont(fontA);
    m_sizesLabel->setFont(fontB);

    m_transferBar->setStyleSheet(QStringLiteral("background:transparent;"));
    // The bar takes the spare width of its row, while the labels ask only for what their text
    // needs.
    m_transferBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QLabel* l : {m_timeLabel, m_sizesLabel}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Size texts narrower than 100 pixels leave the column as it is, so the bar does not change
    // length with each new figure.
    m_sizesLabel->setMinimumWidth(100);

    m_statusRow->addWidget(m_statusLabel);
    m_statusRow->addWidget(m_timeLabel);
    m_barRow->addWidget(m_transferBar);
    m_barRow->addWidget(m_sizesLabel, 0, Qt::AlignVCenter);
    // Without a grid the rows have nowhere to go; the labels then simply
    // stay unplaced (the form always provides both grids).
    if (m_progressGrid) {
        m_progressGrid->addLayout(m_statusRow, 1, 0, Qt::AlignVCenter);
        m_progressGrid->addLayout(m_barRow, 2, 0, Qt::AlignVCenter);
    } else {
        // A row that no grid took over gets the controller as its parent, so that it is still
        // deleted.
        m_statusRow->setParent(this);
        m_barRow->setParent(this);
    }
}

// Also colours the three labels of the progress strip, so it needs them built, and ends by writing
// the first summary from the zero counts.
void StatusBarController::buildSummaryRow()
{
    m_tickLabel->setStyleSheet(QStringLiteral("background:transparent;"));
    m_summaryLabel->setStyleSheet(QStringLiteral("background:transparent; color: white;"));
    m_timeLabel->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    m_statusLabel->setStyleSheet(QStringLiteral("background: transparent;color: white;"));
    m_sizesLabel->setStyleSheet(QStringLiteral("background: transparent; color: white;"));

    // Scaling returns a new pixmap, so the cached picture keeps its own size for other users.
    m_tickLabel->setPixmap(
        Utility::cachedPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/White Check Mark_64.png"))
            .scaledToHeight(26, Qt::FastTransformation));
    m_summaryRow->addWidget(m_tickLabel, 0, Qt::AlignLeft);
    m_summaryRow->addWidget(m_summaryLabel, 0, Qt::AlignLeft);
    if (m_normalGrid) {
        m_normalGrid->setSpacing(6);
        m_normalGrid->addLayout(m_summaryRow, 0, 0, Qt::AlignLeft);
    } else {
        m_summaryRow->setParent(this);
    }
    updateSummary();
}

void StatusBarController::setTransferProgress(qint64 done, qint64 total, qint64 currentDone, qint64 currentTotal)
{
    // The bar takes the total first and the done amount second, the reverse of this method's
    // order: 30 done of 120 is passed on as (120, 30).
    m_transferBar->setProgress(total, done);
    m_transferBar->setCurrentProgress(currentTotal, currentDone);
}

void StatusBarController::setStatusText(const QString& text)
{
    m_statusLabel->setText(text);
}

void StatusBarController::setSizeText(const QString& text)
{
    m_sizesLabel->setText(text);
}

void StatusBarController::setTimeText(const QString& text)
{
    m_timeLabel->setText(text);
}

void StatusBarController::setActiveFolders(int count)
{
    m_activeFolders = count;
    updateSummary();
}

void StatusBarController::setInactiveFolders(int count)
{
    m_inactiveFolders = count;
    updateSummary();
}

void StatusBarController::setNotSyncedFolders(int count)
{
    m_notSyncedFolders = count;
    updateSummary();
}

// Turning it off rewrites only the summary; the two waiting texts stay until a setter replaces
// them or resetProgress() clears them.
void StatusBarController::setOffline(bool on)
{
    m_offline = on;
    updateSummary();
    // A run's last report ("(Paused!)", a file name and speed) would read as
    // if work went on or the user had paused it.
    if (on) {
        m_statusLabel->setText(tr("Offline: transfers wait for the connection"));
        m_timeLabel->setText(tr("Waiting for the connection..."));
    }
}

// Folders not synced take precedence over being offline, so with both the line names only the
// former. Two active, one not synced and three inactive folders give "2 active folders, 1 folder
// not synced, 3 inactive folders".
void StatusBarController::updateSummary()
{
    // Nothing is up to date while the service cannot be reached: the tick
    // goes and the line says that changes wait.
    QString text;
    // A folder held, whose share ended or that cannot be written into is
    // listed but not synced: counted apart (the window counts them in
    // neither of the other counts), and nothing is up to date.
    if (m_notSyncedFolders > 0)
        text = (m_activeFolders == 1 ? tr("1 active folder") : tr("%1 active folders").arg(m_activeFolders))
               + (m_notSyncedFolders == 1 ? tr(", 1 folder not synced")
                                          : tr(", %1 folders not synced").arg(m_notSyncedFolders));
    else if (m_offline)
        text = m_activeFolders == 1 ? tr("1 active folder, changes wait for the connection")
                                    : tr("%1 active folders, changes wait for the connection").arg(m_activeFolders);
    else if (m_activeFolders == 1)
        text = tr("1 active folder synced and up to date with this computer");
    else
        text = tr("%1 active folders synced and up to date with this computer").arg(m_activeFolders);
    // Added to whichever text was chosen above; a count of zero adds nothing.
    if (m_inactiveFolders == 1)
        text += tr(", 1 inactive folder");
    else if (m_inactiveFolders > 0)
        text += tr(", %1 inactive folders").arg(m_inactiveFolders);
    m_tickLabel->setVisible(!m_offline && m_notSyncedFolders == 0);
    m_summaryLabel->setText(text);
}

void StatusBarController::resetProgress()
{
    m_statusLabel->clear();
    m_sizesLabel->clear();
    m_timeLabel->clear();
    // Total 100 with 0 done: both bars stand at their start.
    m_transferBar->setProgress(100, 0);
    m_transferBar->setCurrentProgress(100, 0);
}

// May be called again with the same value. Repeated calls with true during a run return early and
// leave the current figures alone.
void StatusBarController::showProgress(bool on)
{
    // isHidden() asks whether the strip itself was hidden, not whether it can be seen. With the
    // main window hidden a running strip still counts as shown; isVisible() would be false then,
    // and each call would wipe the figures.
    if (on) {
        // A new run never shows the figures of the last one.
        if (!m_progressArea->isHidden())
            return;
        resetProgress();
        m_normalArea->hide();
        m_progressArea->show();
    } else {
        m_progressArea->hide();
        m_normalArea->show();
    }
}
