#ifndef SHARINGPROMPTS_H
#define SHARINGPROMPTS_H

#include <QString>
#include <QUrl>

class QWidget;

// What the share and follow dialogs ask of the user and of the desktop
// outside their own window: message boxes, the folder chooser and the web
// browser. The dialogs hold this interface so that tests can answer for the
// user; the default answers through real modal boxes.
class SharingPrompts
{
public:
    virtual ~SharingPrompts() = default;

    // The styled box: true only for OK in a box with Cancel.
    virtual bool message(const QString& title, const QString& text, bool okCancel);
    // An information box with OK on the parent.
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // A styled Yes/No question; true for Yes.
    virtual bool question(const QString& title, const QString& text);
    // A styled warning in rich text.
    virtual void warning(const QString& title, const QString& richText);
    // A directory chooser (links not resolved); "" when cancelled.
    virtual QString chooseDirectory(QWidget* parent, const QString& title, const QString& start);
    // Opens the address in the desktop's browser.
    virtual void openUrl(const QUrl& url);

    // The process-wide default.
    static SharingPrompts* standard();
};

#endif // SHARINGPROMPTS_H
