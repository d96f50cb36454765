/*
 * Fills in the fixed texts of the main window's form, page by page, from sign-in through account
 * creation and the tour to the main page. Each text goes through the local tr helper, so the
 * translator installed at that moment decides the language. The widgets must exist before
 * retranslateUi runs, because it uses their pointers without checks. Running it again after a
 * language change is possible, but it also resets labels whose text depends on the program's
 * state.
 */
#include "gui/mainwindow/syncmanagerform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "gui/widgets/clickablewidgets.h"

namespace Ui {

namespace {
// Looks the text up under the fixed context "SyncManager", the same one SyncProgressText declares.
// The English source text is the key, so rewording a string here also detaches it from its
// translation; when none is found, Qt returns the source text itself.
QString tr(const char* text)
{
    return QCoreApplication::translate("SyncManager", text);
}
} // namespace

// The text is looked up anew at each call, so a caller gets it in the language of that moment and
// not the one the form was built with.
QString SyncManager::nameDescriptionText()
{
    return tr("Please name this computer, this will make it possible to distinguish all synced devices");
}

// Sets widget texts only and changes no layout or visibility. Whoever calls it a second time has
// to put back the texts that follow the run, such as syncTextLabel, since they return to their
// starting values here.
void SyncManager::retranslateUi(QMainWindow* window)
{
    // The parameter keeps the usual signature of Qt form classes; the window's title is not set
    // here.
    Q_UNUSED(window)
    // Sign-in page
    lblLoginStatus->setText(tr(" Sign in with your account"));
    lblLoginInfo->setText(tr(""));
    lblLoginError->setText(tr(""));
    labelLgnUser->setText(tr("Username"));
    labelLgnPassword->setText(tr("Password"));
    chbHideAfterLogin->setText(tr("Minimize application after login"));
    recoverPassword->setText(tr("Forgot password?"));
    signupLabel->setText(tr("Sign up for a free account"));
    undersignupLabel->setText(tr("Quorvel ensures that your files are available and protected in the cloud"));

    // Account creation page
    lblSignUp->setText(tr("Sign up for a free Quorvel Account"));
    lblSignUpInfomative->setText(tr("Your safe European Sync / Storage account is soon ready to use."));
    // The loop deduces one element type from the braces, so the listed members must all be
    // declared with the same pointer type or this stops compiling.
    for (QLabel* label : {lblCAFullNameError, lblCAUsernameError, lblCAPasswordError,
                          lblCAPasswordRepeatError, lblCAEmailError, lblCAAcceptAgreement,
                          lblCreateAccountText})
        label->setText(tr(""));
    txtCAFirstName->setPlaceholderText(tr("First name"));
    txtCALastName->setPlaceholderText(tr("Last name"));
    txtCAUsername->setPlaceholderText(tr("Username"));
    txtCAPassword->setPlaceholderText(tr("Password"));
    txtCARepeatPassword->setPlaceholderText(tr("Repeat password"));
    txtCAEmail->setPlaceholderText(tr("Email"));
    label_12->setText(tr("Country"));
    chbCAAcceptAgreement->setText(tr("I accept the user agreement"));
    btnCreateAccountNow->setText(tr("Create"));
    btnBackToLogin->setText(tr("Cancel"));

    // Tour, device-name and finish pages
    btnWizardBack->setText(tr(""));
    lblWizardSteps->setText(tr(""));
    btnWizardNext->setText(tr(""));
    label_6->setText(tr("Name your computer"));
    wizLabelNameDesc->setText(nameDescriptionText());
    wizLabelCompName->setText(tr("Computer name"));
    lblcompNameError->setText(tr(""));
    btnCompNameCancel->setText(tr("Cancel"));
    label->setText(tr("Did you know?"));
    label_2->setText(tr("The name of all synced computers shows up in the iPhone app with date and time of the last update"));
    label_3->setText(tr("Ready for Quorvel"));
    // The adjacent literals are joined into one string and form a single key. The space at the end
    // of each piece counts, while the place where the line is split does not.
    label_8->setText(tr("Quorvel is now running and ready to use. Anything you drop in the Quorvel folder will be "
                        "available through mobile apps, synced computers and web browsers. Start sharing with "
                        "friends and family today."));
    chbInactivateBlueFolder->setText(tr("Inactivate the Quorvel Blue Folder"));
    btnFinishWizard->setText(tr("Open Quorvel"));
    // Same context and source text as the heading set on label, so one translation serves both.
    label_4->setText(tr("Did you know?"));
    label_5->setText(tr("Everything in Quorvel is ready to be shared through Facebook, Twitter and Email."));

    // Main page
    btnSyncNow->setText(tr(" Sync Now"));
    // The leading space belongs to the lookup key; dropping it here would ask for a different
    // entry.
    btnPauseSync->setText(tr(" Pause Sync"));
    btnResumeSync->setText(tr(" Resume Sync"));
    for (QLabel* arrow : {label_15, label_7, label_9, labe_19, label_10, label_13})
        arrow->setText(tr(">"));
    btnOpenQuorvel->setText(tr("Open Quorvel folder"));
    btnShareFolder->setText(tr("Share Folder"));
    btnAddFolder->setText(tr("Add a sync folder"));
    btnFollowWebShare->setText(tr("Follow WebShare"));
    btnViewSyncFolders->setText(tr("View sync folders"));
    btnOnlineHelp->setText(tr("Online Help"));
    // Only the starting text, set without looking at the state of the run.
    syncTextLabel->setText(tr("All files protected"));
    btnCompName->setToolTip(tr(""));
    btnAbortSync->setText(tr("Abort sync "));
    // Tabs are found by their page widget and not by number, so reordering them does not swap the
    // titles. For a page that is not in the tab widget indexOf gives -1, and setTabText then
    // changes nothing.
    mainPageTab->setTabText(mainPageTab->indexOf(homePage), tr("Home"));
    mainPageTab->setTabText(mainPageTab->indexOf(syncedPage), tr("Synced"));
    mainPageTab->setTabText(mainPageTab->indexOf(followPage), tr("Following"));
    tbvSyncFolders->setToolTip(tr(""));
    tbvFollowingFolders->setToolTip(tr(""));
}

} // namespace Ui
