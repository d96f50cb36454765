/*
 * Turns each question into a signal carrying pointers to local variables of the asking method, so
 * a receiver must write its answer before emit returns and must not keep the pointers.
 */
#include "device/configurationprompts.h"

ConfigurationPrompts::~ConfigurationPrompts() = default;

bool ConfigurationPrompts::remoteDialog(const Remote& question, bool* syncChecked)
{
    bool accepted = false;
    bool checked = false;
    emit remoteQuestion(question, &accepted, &checked);
    // A tick reported for a hidden box is dropped.
    if (syncChecked)
        *syncChecked = question.showCheckBox && checked;
    return accepted;
}

bool ConfigurationPrompts::messageBox(const QString& title, const QString& text,
                                      const QString& informativeText, bool okCancel)
{
    bool accepted = false;
    emit messageQuestion(title, text, informativeText, okCancel, &accepted);
    return okCancel && accepted;
}
