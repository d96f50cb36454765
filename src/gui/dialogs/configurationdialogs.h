#ifndef CONFIGURATIONDIALOGS_H
#define CONFIGURATIONDIALOGS_H

#include "device/configurationprompts.h"

class RemoteDialog;

// The window's answers to the configuration manager's questions: the remote
// change dialog and a message box, run modally.
class ConfigurationDialogs
{
public:
    // Answers every question `prompts` asks from now on.
    static void answer(ConfigurationPrompts* prompts);

    // The dialog of a remote change, built and not shown; the caller owns it.
    static RemoteDialog* buildRemoteDialog(const ConfigurationPrompts::Remote& question);
    static void answerRemote(const ConfigurationPrompts::Remote& question, bool* accepted, bool* syncChecked);
    // With okCancel: *accepted is true exactly when Ok was pressed;
    // otherwise the only button is Ok.
    static void answerMessage(const QString& title, const QString& text, const QString& informativeText,
                              bool okCancel, bool* accepted);
};

#endif // CONFIGURATIONDIALOGS_H
