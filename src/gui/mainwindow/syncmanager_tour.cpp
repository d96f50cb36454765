// The first-run tour on page 2: building and wiring the sliding stack, its
// buttons and step label, the media folders it offers and its end. Nothing
// opens the tour in normal use; it works when showWelcomeWizard is called.
#include "gui/mainwindow/syncmanager.h"

#include "gui/notifications/systemtrayicon.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/wizardstackedwidget.h"
#include "gui/widgets/uiutility.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

// Runs the tour as a stack of sliding pages whose Back, Next and Skip buttons belong to the
// window's form. showWelcomeWizard builds the stack if there is none, places it in the page's
// layout and calls onWizardUpdate, which then runs after each page animation to fit the buttons to
// the page. The stack asks for media folders by signal; the window creates them and answers with
// signals that move the tour on. Ending it discards the stack and goes on to
// initiateIndexSynchronization. setLanguage, which the stack can also trigger, retranslates the
// whole window.
void SyncManager::setupWelcomeWizard()
{
    if (wizard) {
        wizard->deleteLater();
        wizard = nullptr;
    }
    wizard = new WizardStackedWidget(WizardStackedWidget::WelcomeTour, &user, applicationFolder, this);
    wizard->hide();
    setupWizardComponents();
}

void SyncManager::setupWizardComponents()
{
    // Keeps one stack from being wired twice, which would make a click slide two pages.
    // showWelcomeWizard clears the flag again, so that a stack built for a later tour gets its own
    // connections.
    if (wizardComponentsReady || !wizard)
        return;
    wizardComponentsReady = true;
    ui->btnWizardBack->setText(QString());
    UiUtility::setButtonStyle(ui->btnWizardBack, 11);
    ui->btnWizardNext->setText(QString());
    UiUtility::setButtonStyle(ui->btnWizardNext, 12);
    UiUtility::setButtonStyle(ui->btnWizardSkip, 13);
    ui->btnWizardSkip->setCursor(Qt::PointingHandCursor);
    ui->btnWizardSkip->hide();

    // The button and the window both outlive the stack, so this connection survives a tour; the
    // unique type keeps the next one from adding a second. Connections that have the stack at one
    // end vanish with it.
    connect(ui->btnWizardSkip, &QPushButton::clicked, this, &SyncManager::onWizardWelcomeFinished,
            Qt::UniqueConnection);
    connect(ui->btnWizardBack, &QPushButton::clicked, wizard, &WizardStackedWidget::slideInPrev);
    connect(ui->btnWizardNext, &QPushButton::clicked, wizard, &WizardStackedWidget::slideInNext);
    connect(wizard, &WizardStackedWidget::localeChanged, this, &SyncManager::setLanguage);
    connect(wizard, &WizardStackedWidget::animationFinished, this, &SyncManager::onWizardUpdate);
    connect(wizard, &WizardStackedWidget::createPhotosFolder, this, &SyncManager::onCreatePhotosSyncFolder);
    connect(wizard, &WizardStackedWidget::createMusicFolder, this, &SyncManager::onCreateMusicSyncFolder);
    connect(wizard, &WizardStackedWidget::createMoviesFolder, this, &SyncManager::onCreateMoviesSyncFolder);
    connect(this, &SyncManager::createdMusicSyncFolder, wizard, &WizardStackedWidget::createdMusicFolder);
    connect(this, &SyncManager::createdPhotosSyncFolder, wizard, &WizardStackedWidget::createdPhotosFolder);
    connect(this, &SyncManager::createdMoviesSyncFolder, wizard, &WizardStackedWidget::createdMoviesFolder);
    // Slots run in the order they were connected, so the stack first learns that the folder was
    // created and then slides on. The movies signal has no such slide, because it ends the tour.
    connect(this, &SyncManager::createdMusicSyncFolder, wizard, &WizardStackedWidget::slideInNext);
    connect(this, &SyncManager::createdPhotosSyncFolder, wizard, &WizardStackedWidget::slideInNext);
    // Queued: the tour is ended (and its stack deleted) after the signal
    // chain that created the movies folder has returned.
    connect(this, &SyncManager::createdMoviesSyncFolder, this, &SyncManager::onWizardWelcomeFinished,
            Qt::QueuedConnection);
    wizard->ensurePages();
}

void SyncManager::showWelcomeWizard()
{
    onTrayShow();
    if (!wizard)
        setupWelcomeWizard();
    wizard->show();
    wizardComponentsReady = false;
    // The layout takes the stack over as a child of its own parent widget.
    ui->wizardMiddleWidgetLayout->addWidget(wizard);
    onWizardUpdate();
    setCurrentPage(PageWizard);
}

void SyncManager::onWizardUpdate()
{
    // A stack given up with deleteLater lives until the event loop deletes it, so its
    // animationFinished can still arrive once wizard is null.
    if (!wizard)
        return;
    // Indexes start at 0 with the welcome page, so the last index is also the number of steps:
    // five pages give 4, and the label runs from 1/4 to 4/4.
    const int page = wizard->currentPageIndex();
    const int last = wizard->lastPageIndex();
    ui->btnWizardSkip->setText(tr("SKIP INTRO"));
    // Steps count the pages after the welcome page: page 1 of 4 and so on.
    ui->lblWizardSteps->setText(QStringLiteral("STEP %1/%2").arg(page).arg(last));
    wizard->retranslatePages();
    if (page == 0) {
        for (QWidget* widget : {static_cast<QWidget*>(ui->btnWizardSkip), static_cast<QWidget*>(ui->btnWizardBack),
                                static_cast<QWidget*>(ui->btnWizardNext), static_cast<QWidget*>(ui->lblWizardSteps)})
            widget->hide();
    } else {
        ui->btnWizardSkip->show();
        ui->btnWizardBack->show();
        ui->btnWizardNext->show();
        // Disabled on page 1, so this button does not lead back to the welcome page.
        ui->btnWizardBack->setEnabled(page > 1);
        // Showing it on page 1 is enough: later pages leave it visible, and only page 0 hides it.
        if (page == 1)
            ui->lblWizardSteps->show();
    }
    // Both targets are removed before one is connected, so Next has a single action however often
    // this runs. Otherwise each page change would add a connection and one click would slide
    // several pages. Disconnecting a pair that isn't connected does no harm.
    disconnect(ui->btnWizardNext, &QPushButton::clicked, wizard, &WizardStackedWidget::slideInNext);
    disconnect(ui->btnWizardNext, &QPushButton::clicked, this, &SyncManager::onWizardWelcomeFinished);
    if (page == last)
        connect(ui->btnWizardNext, &QPushButton::clicked, this, &SyncManager::onWizardWelcomeFinished);
    else
        connect(ui->btnWizardNext, &QPushButton::clicked, wizard, &WizardStackedWidget::slideInNext);
}

void SyncManager::onWizardWelcomeFinished()
{
    if (wizard) {
        // Deleted later: this may run inside a signal of the stack itself.
        wizard->hide();
        wizard->deleteLater();
        wizard = nullptr;
    }
    // Reached from Skip, from Next on the last page and after the movies folder, and runs even
    // when no stack is left.
    initiateIndexSynchronization();
}

void SyncManager::onCreatePhotosSyncFolder(QString path)
{
    onFolderAdded(folderModel->addNewFolder(path, QV_CLOUD_PICTURES_FOLDER, false), true);
    // This signal is what moves the tour to its next page, so it has to follow the creation of the
    // folder.
    emit createdPhotosSyncFolder();
}

void SyncManager::onCreateMusicSyncFolder(QString path)
{
    onFolderAdded(folderModel->addNewFolder(path, QV_CLOUD_MUSIC_FOLDER, false), true);
    emit createdMusicSyncFolder();
}

void SyncManager::onCreateMoviesSyncFolder(QString path)
{
    onFolderAdded(folderModel->addNewFolder(path, QV_CLOUD_MOVIES_FOLDER, false), true);
    emit createdMoviesSyncFolder();
}

void SyncManager::setLanguage(QString locale)
{
    settings.setValue(QStringLiteral("language"), locale);
    currentLanguage = locale;
    // The old translator is taken out before it loads the new file. If loading fails it stays out,
    // and texts fall back to those in the source.
    if (appTranslator) {
        qApp->removeTranslator(appTranslator);
        if (appTranslator->load(locale, QV_TRANSLATION_FOLDER))
            qApp->installTranslator(appTranslator);
    }
    // Writes the form's own texts again, so texts set from code, such as the title and the tour
    // pages, are renewed after it.
    ui->retranslateUi(this);
    setTitle(false);
    if (trayIcon)
        trayIcon->retranslateMenu(globalState, locale);
    if (wizard)
        wizard->retranslatePages();
    applyLanguageLooks();
}
