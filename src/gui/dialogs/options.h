#ifndef OPTIONS_H
#define OPTIONS_H

#include <QDialog>
#include <QDomElement>
#include <QString>

#include "gui/dialogs/dialogrequests.h"
#include "gui/widgets/transferprogress.h"

class FiletypeRatio;
class QuorvelUnthreaded;
class SnapshotEntry;
namespace Ui { class Options; }

// The settings window of the signed-in user. It stores nothing: each change
// is reported at once by a signal and the main window reads the getters.
class Options : public QDialog
{
    Q_OBJECT

public:
    // Bounds of a custom upload speed in kB/s that the Close check accepts.
    static const int minCustomSpeed = 1;
    static const int maxCustomSpeed = 100000;

    Options(QuorvelUnthreaded* api, FiletypeRatio* fileTypeRatio, const QString& appFolderPath,
            QWidget* parent = nullptr);
    ~Options() override;

    void setScheduleSettings(bool useScheduler, bool daily, int timeIndex, int dayIndex);
    void setSpeedLimit(int type, int customSpeed);
    void setAutostart(bool autostart);
    void setLocale(const QString& locale);
    void setUpdateSetting(int value);
    void setBalloonHidden(bool hidden);
    void setUsage(qint64 total, qint64 free, qint64 used, int deviceCount);
    void setDeviceCount(int count);

    bool useScheduler() const;
    bool isDaily() const;
    int scheduleTimeIndex() const;
    int scheduleDayIndex() const;
    int speedLimitType() const;
    int customSpeedLimit() const;
    int updateSetting() const;
    bool autostart() const;
    bool balloonHidden() const;
    QString selectedLocale() const;

    // Counts the account's devices from the library drive's "Devices" folder.
    void requestDeviceCount();

    // Folder of the translation files offered as languages.
    static QString localeFolder;

signals:
    void updateSpeedLimit();
    void updateScheduleSettings();
    void updateLocaleSettings();
    void updateAutoUpdateSetting();
    void updateSettings();
    void updateBalloonSettings();

protected:
    void changeEvent(QEvent* event) override;

public slots:
    void onAddStorage();
    void onFolderFolderList(QDomElement elem, SnapshotEntry* tmp, QString folderId);
    void onFolderList(QDomElement elem, SnapshotEntry* tmp, int totalResult, int startIndex,
                      int itemsPerPage, QString folderId);
    void onFolderListFailed(bool internetConnectionLost, bool driveNotFound,
                            bool authenticationfailure);

private slots:
    void on_defaultSpeedRadio_clicked();
    void on_maxSpeedRadio_clicked();
    void on_customSpeedRadio_clicked();
    void on_customSpeedEdit_editingFinished();
    void on_useSchedulerCheckbox_toggled(bool checked);
    void on_dailyRadio_clicked();
    void on_weeklyRadio_clicked();
    void on_dailyTimeCombo_currentIndexChanged(int index);
    void on_weeklyTimeCombo_currentIndexChanged(int index);
    void on_weeklyDayCombo_currentIndexChanged(int index);
    void on_localeCombo_currentIndexChanged(int index);
    void on_automaticRadio_clicked();
    void on_notifyRadio_clicked();
    void on_autostartCheck_clicked();
    void on_balloonHiddenCheckbox_clicked();
    void on_applyButton_clicked();
    void on_cancelButton_clicked();

private:
    void buildLanguageList();
    void relabelUpdateGroup();
    void setScheduleWidgetsEnabled(bool enabled);
    // The custom speed typed, when it lies within the accepted bounds.
    bool customSpeedValid() const;
    void reportSpeedLimit();
    void endDeviceListing(int count);

    Ui::Options* ui;
    QuorvelUnthreaded* m_api;
    TransferProgress m_quotaBar;
    FiletypeRatio* m_fileTypeRatio;
    QString m_devicesPath;
    QString m_appFolderPath;
    SnapshotEntry* m_deviceEntry = nullptr;
    int m_deviceCount = -1;
    DialogRequests m_requests;
};

#endif // OPTIONS_H
