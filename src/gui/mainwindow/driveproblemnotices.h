#ifndef DRIVEPROBLEMNOTICES_H
#define DRIVEPROBLEMNOTICES_H

#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CloudDrive;
class SyncFolder;
class QWidget;

// The boxes that tell the user about a drive that cannot take uploads: own
// drive or a followed share's drive full, own subscription expired
// (write-locked), a file above the upload limit. The drive boxes share one
// box, so only one of them is on screen at a time; the size notice has its
// own and is also shown once at a time. The boxes are rich text for their
// links; every name and path put into them is escaped.
class DriveProblemNotices : public QObject
{
    Q_OBJECT

public:
    // The window the boxes belong to, shown before a box runs.
    explicit DriveProblemNotices(QWidget* window, QObject* parent = nullptr);
    ~DriveProblemNotices() override;

    void setWebSite(const QString& root) { webSiteRoot = root; }
    void setLanguage(const QString& code) { language = code; }
    // The pop-message bar of the window, and the quota displays' refresh.
    void setPopMessage(std::function<void(const QString&)> show) { popMessage = std::move(show); }
    void setQuotaRefresh(std::function<void()> refresh) { quotaRefresh = std::move(refresh); }
    // After the box of a write-locked own drive: the home page offers a
    // check instead of a sync and says why.
    void setWriteLockedLook(std::function<void()> show) { writeLockedLook = std::move(show); }
    // Opens a web page (the default browser).
    void setOpenUrl(std::function<void(const QUrl&)> open) { openUrl = std::move(open); }

    // The box on screen, for the window's tests; null when none.
    QMessageBox* driveBox() const { return driveProblemBox; }
    QMessageBox* sizeNotice() const { return sizeBox; }

    // The texts, escaped where they carry outside names.
    static QString shareDriveFullText(const QString& owner);
    static QString ownDriveFullText(const QString& driveName, const QString& storageLink);
    static QString shareWriteLockedText(const QString& shareName);
    static QString fileTooBigText(const QString& path, qint64 limit, qint64 size,
                                  const QString& pricingLink);

public slots:
    void onDriveIsFull(CloudDrive* drive, SyncFolder* folder);
    void onDriveIsWriteLocked(CloudDrive* drive, SyncFolder* folder);
    void onFileSizeToBig(CloudDrive* drive, QString path, qlonglong size);

private:
    bool driveBoxShown() const;
    QMessageBox* makeDriveBox(const QString& title, const QString& text);
    void runDriveBox(bool keepOnZero);
    CloudDrive* ownDrive(CloudDrive* drive) const;
    void showWindow();

    QWidget* window;
    QPointer<QMessageBox> driveProblemBox;
    QPointer<QMessageBox> sizeBox;
    QString webSiteRoot;
    QString language;
    std::function<void(const QString&)> popMessage;
    std::function<void()> quotaRefresh;
    std::function<void()> writeLockedLook;
    std::function<void(const QUrl&)> openUrl;
};

#endif // DRIVEPROBLEMNOTICES_H
