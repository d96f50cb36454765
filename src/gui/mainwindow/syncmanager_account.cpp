// The account-creation page: opening it, the field checks, the user-name
// check with the service, the request and its answers.
#include "gui/mainwindow/syncmanager.h"
#include "gui/widgets/linkopener.h"

#include "gui/mainwindow/syncmanagerform.h"
#include "foundation/utils/constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Takes a new user from an empty form to a logged-in session. Each field check marks its own field
// and then lets the agreement box decide the Create button, so the button does not show whether
// the form is valid; onCreateAccountNow runs the checks again before anything is sent. The answer
// about the user name arrives later and is kept in usernameVerified, which the final check reads.
// While createAccountRequest is set, no second request starts. Success, failure and cancelling a
// running request each drop the two answer connections, clear that pointer and unlock the fields.
const char* const usernameRed = "QLabel { color: red; font-size: 10px;margin-left:2px;background:none; }";
const char* const usernameGreen = "QLabel { color: green; font-size: 10px;margin-left:2px;background:none; }";

// The text fields that are cleared, locked and unlocked together. The country list and the
// agreement box are not among them, so they stay usable during a request.
QList<QLineEdit*> accountFields(Ui::SyncManager* ui)
{
    return {ui->txtCAEmail, ui->txtCAFirstName, ui->txtCALastName, ui->txtCAPassword,
            ui->txtCARepeatPassword, ui->txtCAUsername};
}

void setFieldsEnabled(const QList<QLineEdit*>& fields, bool enabled)
{
    for (QLineEdit* field : fields)
        field->setEnabled(enabled);
}

// Lower-case letters, digits and hyphens, then any number of parts made of
// a dot and lower-case letters, digits, underscores and hyphens.
bool accountNameAllowed(const QString& name)
{
    // Static, so the expression is built once. The anchors make the whole name count: "anna-1.b_c"
    // passes, while "a_b" fails because an underscore may come only after a dot, and "a..b" fails
    // because a dot needs at least one character after it.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9_-]+)*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

// The red frame of a field that fails its check (removed with an empty
// style sheet).
void SyncManager::markFieldError(QLineEdit* field, bool error)
{
    // The width is read when the check fails and reduced by the one-pixel border on both sides: a
    // field 200 pixels wide gets 198.
    field->setStyleSheet(error ? QStringLiteral("QLineEdit { border: 1px solid red; width:%1px; border-radius: 2px; }")
                                     .arg(field->width() - 2)
                               : QString());
}

void SyncManager::onSignup()
{
    // The page does not open while a login request is pending.
    if (loginRequest)
        return;
    showCreateAccount();
}

void SyncManager::showCreateAccount()
{
    // The page can be opened repeatedly and addItems appends, so without this the countries would
    // be listed twice.
    ui->cmbCACountry->clear();
    ui->cmbCACountry->addItems(Utility::countryNames());
    // countryToString gives the English country name, so a match needs the same spelling in the
    // list. findText returns -1 when there is none; if the fallback is missing as well, -1 leaves
    // no country selected.
    int index = ui->cmbCACountry->findText(QLocale::countryToString(QLocale().country()));
    if (index < 0)
        index = ui->cmbCACountry->findText(QStringLiteral("Sweden"));
    ui->cmbCACountry->setCurrentIndex(index);

    resetCAErrorLabels();
    ui->btnBackToLogin->setEnabled(true);
    // A field may still be locked, filled or framed in red from an earlier visit.
    for (QLineEdit* field : accountFields(ui)) {
        field->setEnabled(true);
        field->clear();
        field->setStyleSheet(QString());
    }
    ui->btnCreateAccountNow->setFocus();
    ui->btnCreateAccountNow->setEnabled(false);
    ui->lblCreateAccountText->clear();
    // "eula" is appended directly, so QV_WEB_ROOT has to end with its own slash.
    ui->lblCAAcceptAgreement->setText(QStringLiteral("(<a href=\"%1eula\">").arg(QV_WEB_ROOT) + tr("View")
                                      + QStringLiteral("</a>)"));
    setCurrentPage(PageCreateAccount);
}

void SyncManager::resetCAErrorLabels()
{
    for (QLabel* label : {ui->lblCAEmailError, ui->lblCAFullNameError, ui->lblCAPasswordError,
                          ui->lblCAPasswordRepeatError, ui->lblCAUsernameError})
        label->clear();
}

bool SyncManager::onCAAgreement()
{
    // Looks at the agreement box alone. The checks call this for its effect on the button and
    // ignore the result.
    const bool accepted = ui->chbCAAcceptAgreement->isChecked();
    ui->btnCreateAccountNow->setEnabled(accepted);
    return accepted;
}

void SyncManager::onCAShowAgreement(QString link)
{
    LinkOpener::open(QUrl(link), this);
}

// One field check: the frame and the label follow the outcome, and the
// Create button the agreement.
static bool checkField(SyncManager* window, QLineEdit* field, QLabel* label, bool valid, const QString& error,
                       bool (SyncManager::*agreement)(), void (*mark)(QLineEdit*, bool), bool agreementOnError = true)
{
    // The marker is a plain function pointer, so markFieldError has to remain a static member; the
    // agreement handler is an ordinary member and needs the window to be called on.
    mark(field, !valid);
    if (valid)
        label->clear();
    else
        label->setText(error);
    // With agreementOnError false, a failed check leaves the Create button as it was.
    if (valid || agreementOnError)
        (window->*agreement)();
    return valid;
}

bool SyncManager::onCAFEditingFinished()
{
    return checkField(this, ui->txtCAFirstName, ui->lblCAFullNameError, !ui->txtCAFirstName->text().isEmpty(),
                      tr("Required fields"), &SyncManager::onCAAgreement, &SyncManager::markFieldError);
}

bool SyncManager::onCALEditingFinished()
{
    // The first name is checked again because both names share one error label. Its result is
    // dropped: the return value speaks for the last name only, so onCreateAccountNow asks for
    // both.
    onCAFEditingFinished();
    return checkField(this, ui->txtCALastName, ui->lblCAFullNameError, !ui->txtCALastName->text().isEmpty(),
                      tr("Required fields"), &SyncManager::onCAAgreement, &SyncManager::markFieldError);
}

bool SyncManager::onCAPEditingFinished()
{
    // Four characters fail, five pass.
    return checkField(this, ui->txtCAPassword, ui->lblCAPasswordError, ui->txtCAPassword->text().size() > 4,
                      tr("At least 5 characters"), &SyncManager::onCAAgreement, &SyncManager::markFieldError);
}

bool SyncManager::onCARPEditingFinished()
{
    // Two empty passwords count as equal here; the length check on the first one rejects them.
    return checkField(this, ui->txtCARepeatPassword, ui->lblCAPasswordRepeatError,
                      ui->txtCARepeatPassword->text() == ui->txtCAPassword->text(),
                      tr("The passwords doesn't match"), &SyncManager::onCAAgreement, &SyncManager::markFieldError);
}

bool SyncManager::onCAEEditingFinished()
{
    // The final false keeps a malformed address from touching the Create button.
    return checkField(this, ui->txtCAEmail, ui->lblCAEmailError, Utility::isValidEmail(ui->txtCAEmail->text()),
                      tr("Wrong email format"), &SyncManager::onCAAgreement, &SyncManager::markFieldError, false);
}

bool SyncManager::onCAUEditingFinished(bool sendReq)
{
    // The result depends on sendReq. With true it means only that the name is well formed and the
    // service has been asked; with false nothing is sent and the result is the last known answer,
    // usernameVerified.
    const QString name = ui->txtCAUsername->text();
    QString problem;
    if (name.isEmpty())
        problem = tr("Required field");
    else if (!accountNameAllowed(name))
        problem = tr("Invalid characters");
    if (!problem.isEmpty()) {
        ui->lblCAUsernameError->setStyleSheet(QLatin1String(usernameRed));
        ui->lblCAUsernameError->setText(problem);
        markFieldError(ui->txtCAUsername, true);
        // A malformed name also cancels an earlier good answer, so the final check cannot pass on
        // it.
        usernameVerified = false;
        onCAAgreement();
        return false;
    }
    markFieldError(ui->txtCAUsername, false);
    if (sendReq) {
        ui->lblCAUsernameError->clear();
        api.verifyUsername(name);
        onCAAgreement();
        return true;
    }
    onCAAgreement();
    return usernameVerified;
}

void SyncManager::onVerifyUsernameSuccess()
{
    ui->lblCAUsernameError->setStyleSheet(QLatin1String(usernameGreen));
    ui->lblCAUsernameError->setText(tr("%1 is available").arg(ui->txtCAUsername->text()));
    markFieldError(ui->txtCAUsername, false);
    usernameVerified = true;
}

void SyncManager::onVerifyUsernameFailed(bool iclost, bool occupied)
{
    // Only a definite "occupied" blocks the name. For other failures iclost merely selects the log
    // text, and the name is let through.
    if (occupied) {
        ui->lblCAUsernameError->setStyleSheet(QLatin1String(usernameRed));
        ui->lblCAUsernameError->setText(tr("%1 is occupied").arg(ui->txtCAUsername->text()));
        markFieldError(ui->txtCAUsername, true);
        usernameVerified = false;
        return;
    }
    markFieldError(ui->txtCAUsername, false);
    qDebug() << (iclost ? "onVerifyUsernameFailed: InternetConnectionLost"
                        : "onVerifyUsernameFailed: Unknown reason, check when trying to create again.");
    // Unknown here; the account request will find out.
    usernameVerified = true;
}

void SyncManager::onCreateAccountNow()
{
    if (createAccountRequest)
        return;
    if (!ui->chbCAAcceptAgreement->isChecked()) {
        ui->chbCAAcceptAgreement->setStyleSheet(QStringLiteral("QCheckBox { background-color: red; }"));
        return;
    }
    // Each check stands to the left of && so that it runs even after an earlier one failed, and
    // the user sees all the errors at once. Written as "valid && check()", the first failure would
    // skip the rest.
    bool valid = onCAFEditingFinished();
    if (!valid)
        qDebug() << "onCreateAccountNow: Something is not correct!";
    valid = onCALEditingFinished() && valid;
    // False, so pressing Create sends no further name query and relies on the answer already
    // received.
    valid = onCAUEditingFinished(false) && valid;
    valid = onCAPEditingFinished() && valid;
    valid = onCARPEditingFinished() && valid;
    const bool emailValid = onCAEEditingFinished();
    if (!emailValid || !valid)
        return;

    // Connected before the request is made, so that no answer can be missed. UniqueConnection
    // keeps a repeated connect from having the handler run twice for one answer.
    connect(&api, &QuorvelUnthreaded::createAccountSuccess, this, &SyncManager::onCreateAccountSuccess,
            Qt::UniqueConnection);
    connect(&api, &QuorvelUnthreaded::createAccountFailed, this, &SyncManager::onCreateAccountFailed,
            Qt::UniqueConnection);
    createAccountRequest = api.createAccount(ui->txtCAFirstName->text(), ui->txtCALastName->text(),
                                             ui->txtCAUsername->text(), ui->txtCAPassword->text(),
                                             ui->txtCAEmail->text(),
                                             Utility::countryCode(ui->cmbCACountry->currentText()));
    // Locked until the answer comes, because onCreateAccountSuccess reads the user name and
    // password back from these fields and they must still be the ones sent.
    setFieldsEnabled(accountFields(ui), false);
    ui->btnBackToLogin->setEnabled(false);
    ui->lblCreateAccountText->setText(tr("Creating account..."));
    ui->btnCreateAccountNow->setEnabled(false);
}

void SyncManager::onCreateAccountSuccess()
{
    disconnect(&api, &QuorvelUnthreaded::createAccountSuccess, this, &SyncManager::onCreateAccountSuccess);
    disconnect(&api, &QuorvelUnthreaded::createAccountFailed, this, &SyncManager::onCreateAccountFailed);
    ui->lblCreateAccountText->clear();
    ui->btnCreateAccountNow->setEnabled(true);
    ui->btnBackToLogin->setEnabled(true);
    setFieldsEnabled(accountFields(ui), true);
    // Cleared before the login starts, so the page is free for another request whatever the login
    // does.
    createAccountRequest = nullptr;
    // The login fields are filled before onLoginRequest is called, which logs the new user in
    // without typing the details again.
    ui->txtUser->setText(ui->txtCAUsername->text());
    ui->txtPass->setText(ui->txtCAPassword->text());
    setCurrentPage(PageLogin);
    onLoginRequest();
}

void SyncManager::onCreateAccountFailed(bool iclost, bool usernameExists, bool emailNotUnique)
{
    disconnect(&api, &QuorvelUnthreaded::createAccountSuccess, this, &SyncManager::onCreateAccountSuccess);
    disconnect(&api, &QuorvelUnthreaded::createAccountFailed, this, &SyncManager::onCreateAccountFailed);
    ui->lblCreateAccountText->setText(tr("Failed, please try again..."));
    ui->btnCreateAccountNow->setEnabled(true);
    ui->btnBackToLogin->setEnabled(true);
    setFieldsEnabled(accountFields(ui), true);
    createAccountRequest = nullptr;
    // Comes after the button was enabled above and has the last word: without the agreement ticked
    // it is disabled again.
    onCAAgreement();
    setCurrentPage(PageCreateAccount);
    // One cause is shown, the first that applies: a taken name, then a lost connection, then a
    // used email address. A lost connection borrows the user name's label. With none of them set,
    // only the general text above remains.
    if (usernameExists) {
        ui->lblCAUsernameError->setStyleSheet(QLatin1String(usernameRed));
        ui->lblCAUsernameError->setText(tr("Username already exists"));
        ui->txtCAUsername->setFocus();
    } else if (iclost) {
        ui->lblCAUsernameError->setStyleSheet(QLatin1String(usernameRed));
        ui->lblCAUsernameError->setText(tr("Connection lost with server, please try again..."));
        ui->txtCAUsername->setFocus();
    } else if (emailNotUnique) {
        ui->lblCAEmailError->setText(tr("Email not unique"));
        ui->txtCAEmail->setFocus();
    }
}

void SyncManager::onCreateAccountCancel()
{
    ui->lblCreateAccountText->clear();
    QuorvelRequest* request = createAccountRequest;
    // Cancel has two meanings. With a reply still running it aborts the request and stays on the
    // page with the entries intact; otherwise it returns to the login page. The reply is tested
    // for null before it is asked whether it runs.
    if (request && request->reply() && request->reply()->isRunning()) {
        api.abortRequest(request);
        createAccountRequest = nullptr;
        // Nothing from the aborted request should reach the page after this point, so the state
        // the answer handlers would restore is restored here.
        disconnect(&api, &QuorvelUnthreaded::createAccountSuccess, this, &SyncManager::onCreateAccountSuccess);
        disconnect(&api, &QuorvelUnthreaded::createAccountFailed, this, &SyncManager::onCreateAccountFailed);
        setFieldsEnabled(accountFields(ui), true);
        ui->btnBackToLogin->setEnabled(true);
        onCAAgreement();
        // Set last, so it replaces any text written while the request was being aborted.
        ui->lblCreateAccountText->setText(tr("Cancelled..."));
        return;
    }
    setFieldsEnabled(accountFields(ui), true);
    showLoginPage();
}
