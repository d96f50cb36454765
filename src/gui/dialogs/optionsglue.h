#ifndef OPTIONSGLUE_H
#define OPTIONSGLUE_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Options;
class QSettings;
class Scheduler;
class User;

// The main window's side of the options dialog: it fills the dialog from
// what is stored and stores each change the dialog reports, at once. The
// window hands it the places values go to; the two that leave this object
// (the upload limit of both API clients, the interface language) are
// callbacks, so that the rules here can be checked without the window.
class OptionsGlue : public QObject
{
    Q_OBJECT

public:
    // One row of the speed table: what a choice of the dialog stores in the
    // user record and applies to the transfers.
    struct SpeedLimit
    {
        bool apply = false; // false: the choice is not valid and changes nothing
        QString type;       // "DEFAULT", "MAX" or "CUSTOM"
        int customSpeed = 0;
        qint64 kiloBytesPerSecond = 0;
        bool unlimited = false;
        bool useDefault = false;
    };
    static SpeedLimit speedLimitFor(int dialogType, int customSpeed);
    // The dialog's number of a stored speed-limit type.
    static int dialogSpeedType(const QString& storedType);
    // The menu-icon choice: dialog value of the stored text and back.
    static int menuIconValue(const QString& stored);
    static QString menuIconSetting(int dialogValue); // null for no valid choice
    // The language code the dialog is shown with for a stored setting: a full
    // locale such as "de_DE" is shown by its language.
    static QString dialogLocale(const QString& stored);

    // Pixel sizes of the home page's three large buttons (Sync now, Pause,
    // Resume) for an interface language: longer languages get smaller ones.
    struct HomeButtonSizes
    {
        int syncNow;
        int pause;
        int resume;
    };
    static HomeButtonSizes homeButtonSizes(const QString& language);

    using ApplySpeedLimit = std::function<void(qint64 kiloBytesPerSecond, bool unlimited, bool useDefault)>;
    using SwitchLanguage = std::function<void(const QString& code)>;
    using SaveUser = std::function<void(User* user)>;

    OptionsGlue(QSettings* settings, User* user, Scheduler* scheduler, QObject* parent = nullptr);

    void setApplySpeedLimit(ApplySpeedLimit apply) { applySpeedLimit = std::move(apply); }
    void setSwitchLanguage(SwitchLanguage change) { switchLanguage = std::move(change); }
    void setSaveUser(SaveUser save) { saveUser = std::move(save); }
    // Told the menu-icon choice (true: black and white) when it changes.
    void setMenuIconChanged(std::function<void(bool monochrome)> changed) { menuIconChanged = std::move(changed); }

    // Connects the dialog's change reports to this object (once per dialog).
    void attach(Options* dialog);
    // Fills the dialog from the stored values. The dialog's reports while it
    // is filled are not taken as the user's choices.
    void fill();

    // Stored on acceptance of the dialog.
    void storeAccepted();
    // The window's copy of "balloonHidden".
    void saveBalloonHidden(bool hidden);

public slots:
    void onSetAutoUpdate();
    void onSetLocale();
    void onSetSpeedLimit();
    void onSetAutoStart();
    void onSetBalloonHidden();
    void onSetScheduler();

private:
    bool active() const { return dialog && !filling; }

    QSettings* settings;
    User* user;
    Scheduler* scheduler;
    QPointer<Options> dialog;
    ApplySpeedLimit applySpeedLimit;
    SwitchLanguage switchLanguage;
    SaveUser saveUser;
    std::function<void(bool monochrome)> menuIconChanged;
    bool filling = false;
};

#endif // OPTIONSGLUE_H
