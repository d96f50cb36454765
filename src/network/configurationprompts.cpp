/*
 * Shows the default dialogs modally and turns the button pressed into a bool.
 */
#include "network/configurationprompts.h"

#include "remotedialog.h"
#include "uiutility.h"
#include "utils/utility.h"

#include <QMessageBox>

#include <memory>

ConfigurationPrompts::~ConfigurationPrompts() = default;

RemoteDialog* ConfigurationPrompts::buildRemoteDialog(const Remote& question)
{
    // There is no parent to delete the dialog. Only zero or non-zero counts in kind, and language
    // is not passed on.
    return new RemoteDialog(nullptr, question.message, question.heading, question.path, question.kind != 0,
                            question.titleArg, question.showCheckBox);
}

bool ConfigurationPrompts::remoteDialog(const Remote& question, bool* syncChecked)
{
    std::unique_ptr<RemoteDialog> dialog(buildRemoteDialog(question));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // Also written after a cancel, so the caller's flag is set either way.
    if (syncChecked)
        *syncChecked = question.showCheckBox && dialog->syncChecked();
    return accepted;
}

bool ConfigurationPrompts::messageBox(const QString& title, const QString& text,
                                      const QString& informativeText, bool okCancel)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    box.setStandardButtons(okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    UiUtility::setMessageBoxStyle(&box);
    const int answer = box.exec();
    // Escape or closing the window counts as Cancel here, so it gives false too.
    return okCancel && answer == QMessageBox::Ok;
}
