/*
 * Shows the configuration manager's questions as modal dialogs. Once a prompts object is
 * connected, emitting a question runs the matching handler inside the emit. The handler blocks in
 * exec() and writes the outcome through the bool pointers the signal carried, so the asker can
 * read it as soon as the emit returns.
 */
#include "gui/dialogs/configurationdialogs.h"

#include "gui/dialogs/remotedialog.h"
#include "gui/widgets/uiutility.h"

#include <QMessageBox>

#include <memory>

// Each call connects anew, so a second call for the same object would show each question twice.
void ConfigurationDialogs::answer(ConfigurationPrompts* prompts)
{
    if (!prompts)
        return;
    // Direct, because the handler must fill the asker's pointers before the emit returns. It
    // therefore runs in the emitting thread, which has to be the GUI thread.
    QObject::connect(prompts, &ConfigurationPrompts::remoteQuestion, prompts, &ConfigurationDialogs::answerRemote,
                     Qt::DirectConnection);
    QObject::connect(prompts, &ConfigurationPrompts::messageQuestion, prompts, &ConfigurationDialogs::answerMessage,
                     Qt::DirectConnection);
}

RemoteDialog* ConfigurationDialogs::buildRemoteDialog(const ConfigurationPrompts::Remote& question)
{
    return new RemoteDialog(nullptr, question.message, question.heading, question.path, question.kind != 0,
                            question.titleArg, question.showCheckBox);
}

void ConfigurationDialogs::answerRemote(const ConfigurationPrompts::Remote& question, bool* accepted,
                                        bool* syncChecked)
{
    // Kept alive past exec(), since the check box is read afterwards.
    std::unique_ptr<RemoteDialog> dialog(buildRemoteDialog(question));
    *accepted = dialog->exec() == QDialog::Accepted;
    *syncChecked = question.showCheckBox && dialog->syncChecked();
}

void ConfigurationDialogs::answerMessage(const QString& title, const QString& text, const QString& informativeText,
                                         bool okCancel, bool* accepted)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    box.setStandardButtons(okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    UiUtility::setMessageBoxStyle(&box);
    // With Ok as the only button, *accepted stays false even after Ok is pressed.
    const int answer = box.exec();
    *accepted = okCancel && answer == QMessageBox::Ok;
}
