#ifndef SYNCMANAGERFORM_H
#define SYNCMANAGERFORM_H

#include <QString>

class ClickableTableView;
class ClickableWidgets;
class DragAndDropWidget;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace Ui {

// The main window's form, written by hand: every widget the window, the tab
// controllers and the status bar reach, under its object name. It owns
// nothing (the widgets belong to their Qt parents). setupUi builds the six
// pages of stackedWidget in index order: 0 sign-in, 1 account creation,
// 2 tour, 3 device name, 4 end of the first run, 5 main page.
class SyncManager
{
public:
    void setupUi(QMainWindow* window);
    // Every translatable text again, in the "SyncManager" context; fixed
    // texts, pictures and the current pages stay.
    void retranslateUi(QMainWindow* window);
    // The device-name page's explanation, which a failed name check replaces
    // until the page opens again.
    static QString nameDescriptionText();

    // Frame
    QWidget* centralWidget = nullptr;
    QHBoxLayout* centralLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* appHeaderWidget = nullptr;
    QGridLayout* headerLayout = nullptr;
    QWidget* popMessageWidget = nullptr;
    QVBoxLayout* verticalLayout_35 = nullptr;
    QWidget* popMessageWidget2 = nullptr;
    QLabel* lblPopMessageRecieved = nullptr;
    QPushButton* btnPopMessage = nullptr;
    QStackedWidget* stackedWidget = nullptr;

    // Page 0: sign-in
    QWidget* pageLogin = nullptr;
    QLabel* lblLoginStatus = nullptr;
    QLabel* lblLoginInfo = nullptr;
    QLabel* lblLoginError = nullptr;
    QLabel* labelLgnUser = nullptr;
    QLineEdit* txtUser = nullptr;
    QLabel* labelLgnPassword = nullptr;
    QLineEdit* txtPass = nullptr;
    QCheckBox* chbHideAfterLogin = nullptr;
    QPushButton* recoverPassword = nullptr;
    QPushButton* btnLogin = nullptr;
    QWidget* rightLoginWidget = nullptr;
    ClickableWidgets* bottomLoginWidget = nullptr;
    QToolButton* signupLabel = nullptr;
    QToolButton* undersignupLabel = nullptr;

    // Page 1: account creation
    QWidget* pageCreateAccount = nullptr;
    QLabel* lblSignUp = nullptr;
    QLabel* lblSignUpInfomative = nullptr;
    QLabel* lblCAFullNameError = nullptr;
    QLineEdit* txtCAFirstName = nullptr;
    QLineEdit* txtCALastName = nullptr;
    QLabel* lblCAUsernameError = nullptr;
    QLineEdit* txtCAUsername = nullptr;
    QLabel* lblCAPasswordError = nullptr;
    QLineEdit* txtCAPassword = nullptr;
    QLabel* lblCAPasswordRepeatError = nullptr;
    QLineEdit* txtCARepeatPassword = nullptr;
    QLabel* lblCAEmailError = nullptr;
    QLineEdit* txtCAEmail = nullptr;
    QLabel* label_12 = nullptr;
    QComboBox* cmbCACountry = nullptr;
    QCheckBox* chbCAAcceptAgreement = nullptr;
    QLabel* lblCAAcceptAgreement = nullptr;
    QLabel* lblCreateAccountText = nullptr;
    QLabel* label_11 = nullptr;
    QPushButton* btnCreateAccountNow = nullptr;
    QPushButton* btnBackToLogin = nullptr;

    // Page 2: tour
    QWidget* pageWizard = nullptr;
    QWidget* wizardMiddleWidget = nullptr;
    QVBoxLayout* wizardMiddleWidgetLayout = nullptr;
    QPushButton* btnWizardBack = nullptr;
    QLabel* lblWizardSteps = nullptr;
    QPushButton* btnWizardNext = nullptr;
    QPushButton* btnWizardSkip = nullptr;

    // Page 3: device name
    QWidget* pageNameComputer = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* wizLabelNameDesc = nullptr;
    QLabel* wizLabelCompName = nullptr;
    QLineEdit* txtComputerName = nullptr;
    QLabel* lblcompNameError = nullptr;
    QPushButton* btnCompNameCancel = nullptr;
    QPushButton* btnPage2Next = nullptr;
    QWidget* rightcompNameWidget = nullptr;
    QWidget* bottomWidget = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;

    // Page 4: end of the first run
    QWidget* pageWizardFinished = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_8 = nullptr;
    QCheckBox* chbInactivateBlueFolder = nullptr;
    QPushButton* btnFinishWizard = nullptr;
    QWidget* rightWizWidget = nullptr;
    QWidget* bottomWidgetWiz_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;

    // Page 5: main page
    QWidget* pageMain = nullptr;
    QTabWidget* mainPageTab = nullptr;
    QWidget* homePage = nullptr;
    QPushButton* btnSyncNow = nullptr;
    QPushButton* btnPauseSync = nullptr;
    QPushButton* btnResumeSync = nullptr;
    QLabel* label_15 = nullptr;
    QToolButton* btnOpenQuorvel = nullptr;
    QLabel* label_7 = nullptr;
    QToolButton* btnShareFolder = nullptr;
    QLabel* label_9 = nullptr;
    QToolButton* btnAddFolder = nullptr;
    QLabel* labe_19 = nullptr;
    QToolButton* btnFollowWebShare = nullptr;
    QLabel* label_10 = nullptr;
    QToolButton* btnViewSyncFolders = nullptr;
    QLabel* label_13 = nullptr;
    QToolButton* btnOnlineHelp = nullptr;
    DragAndDropWidget* rightSideWidget = nullptr;
    QLabel* syncIconStatus = nullptr;
    QLabel* syncTextLabel = nullptr;
    QToolButton* btnCompName = nullptr;
    QToolButton* btnAbortSync = nullptr;
    QWidget* syncedPage = nullptr;
    DragAndDropWidget* syncDropWidget = nullptr;
    ClickableTableView* tbvSyncFolders = nullptr;
    QWidget* followPage = nullptr;
    QWidget* favDropWidget = nullptr;
    ClickableTableView* tbvFollowingFolders = nullptr;
    QWidget* gridStatusNormal = nullptr;
    QGridLayout* gridStatusNormalLayout = nullptr;
    QWidget* gridStatusProgress = nullptr;
    QGridLayout* gridStatusProgressLayout = nullptr;

private:
    void setupFrame(QMainWindow* window);
    void setupLoginPage();
    void setupAccountPage();
    void setupWizardPage();
    void setupNamePage();
    void setupFinishedPage();
    void setupMainPage();
    void setupHomeTab();
    void setupFolderTabs();
};

} // namespace Ui

#endif // SYNCMANAGERFORM_H
