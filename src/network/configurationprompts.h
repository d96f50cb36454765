#ifndef CONFIGURATIONPROMPTS_H
#define CONFIGURATIONPROMPTS_H

#include <QString>

class RemoteDialog;

// The questions and notices that remote configuration changes put to the
// user. The configuration manager asks through this object, so that the
// window can give it the application's own dialogs and tests can answer
// without a screen.
class ConfigurationPrompts
{
public:
    // One question about a remote change: a heading, a message, and an
    // optional check box ("Make the pictures folder bidirectional.").
    struct Remote
    {
        QString language;
        QString message;
        QString heading;
        QString path;       // kept for the dialog, not shown
        int kind = 0;
        QString titleArg;   // window title "Sync %1"
        bool showCheckBox = false;
    };

    virtual ~ConfigurationPrompts();

    // Runs modally; true when accepted. *syncChecked (when given) is true
    // only when the check box was shown and left ticked.
    virtual bool remoteDialog(const Remote& question, bool* syncChecked);
    // A message box with the title, the text and, when not empty, the
    // informative text. With okCancel: true exactly when Ok was pressed;
    // otherwise the only button is Ok and the answer is false.
    virtual bool messageBox(const QString& title, const QString& text,
                            const QString& informativeText, bool okCancel);

    // The dialog remoteDialog runs, built and not shown; the caller owns it.
    static RemoteDialog* buildRemoteDialog(const Remote& question);
};

#endif // CONFIGURATIONPROMPTS_H
