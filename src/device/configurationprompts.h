#ifndef CONFIGURATIONPROMPTS_H
#define CONFIGURATIONPROMPTS_H

#include <QObject>
#include <QString>

// The questions and notices that remote configuration changes put to the
// user. The configuration manager asks through this object; it has no
// screen of its own: it emits each question, and the window (connected
// directly, so the answer is there when the signal returns) answers with its
// dialogs. A question nobody answers is declined. Tests replace the object
// to answer without a screen.
class ConfigurationPrompts : public QObject
{
    Q_OBJECT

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

    ~ConfigurationPrompts() override;

    // Asks modally; true when accepted. *syncChecked (when given) is true
    // only when the check box was shown and left ticked.
    virtual bool remoteDialog(const Remote& question, bool* syncChecked);
    // A message box with the title, the text and, when not empty, the
    // informative text. With okCancel: true exactly when Ok was pressed;
    // otherwise the only button is Ok and the answer is false.
    virtual bool messageBox(const QString& title, const QString& text,
                            const QString& informativeText, bool okCancel);

signals:
    // *accepted and *syncChecked come in false; the answerer sets them.
    void remoteQuestion(const ConfigurationPrompts::Remote& question, bool* accepted, bool* syncChecked);
    void messageQuestion(const QString& title, const QString& text, const QString& informativeText,
                         bool okCancel, bool* accepted);
};

#endif // CONFIGURATIONPROMPTS_H
