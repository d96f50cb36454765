#ifndef WIZARDWIDGET_H
#define WIZARDWIDGET_H

#include <QObject>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class User;

// A page of the first-run tour: kind 0 names the device and picks the
// language, kinds 1 to 3 offer the pictures, music and movies folders. Its
// texts are fixed English texts.
class WizardWidget : public QWidget
{
    Q_OBJECT

public:
    WizardWidget(int kind, QLabel* title, QLabel* text, QLabel* note, QAbstractButton* button,
                 QWidget* parent);
    WizardWidget(int kind, QLabel* title, QLabel* text, QLabel* note, QWidget* parent);

    void retranslate();
    int kind() const { return pageKind; }

private:
    int pageKind;
    QLabel* title;
    QLabel* text;
    QLabel* note;
    QAbstractButton* button;
};

// Builds the five tour pages, keeps the controls it needs later and turns
// their clicks into requests to the window (create a media sync folder,
// next page, change the language).
class WizardWidgetHelper : public QObject
{
    Q_OBJECT

public:
    WizardWidgetHelper(User* user, const QString& appFolder, QObject* parent = nullptr);

    WizardWidget* createDevicePage(QWidget* parent);
    QWidget* createBlueFolderPage(QWidget* parent);
    WizardWidget* createPhotosPage(QWidget* parent);
    WizardWidget* createMusicPage(QWidget* parent);
    WizardWidget* createMoviesPage(QWidget* parent);

    // The controls, null until their page is built.
    QLabel* lblFolderPath = nullptr;
    QLabel* lblPhotos = nullptr;
    QLabel* lblMusic = nullptr;
    QLabel* lblMovies = nullptr;
    QToolButton* btnPhotosPath = nullptr;
    QToolButton* btnMusicPath = nullptr;
    QToolButton* btnMoviesPath = nullptr;
    QPushButton* btnMusic = nullptr;
    QPushButton* btnPhotos = nullptr;
    QPushButton* btnMovies = nullptr;
    QLineEdit* txtDeviceName = nullptr;
    QComboBox* cmbLanguage = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QCheckBox* chbInactivateBlueFolder = nullptr;

    // The language files offered besides English: two-letter names with
    // ".qm" (a regional file such as sv_SE.qm is left out).
    static QStringList languageFiles(const QString& localeFolder);

signals:
    void createPhotosFolder(QString path);
    void createMusicFolder(QString path);
    void createMoviesFolder(QString path);
    void pageNext();
    void localeChanged(QString locale);

public slots:
    void onCreatedPhotosFolder();
    void onCreatedMusicFolder();
    void onCreatedMoviesFolder();

protected slots:
    void onBtnPhotosClicked();
    void onBtnPhotosPathClicked();
    void onBtnMusicPathClicked();
    void onBtnMoviesPathClicked();
    void onBtnMusicClicked();
    void onBtnMoviesClicked();
    void onLocaleChange(int currentIndex);
    void onOpenQuorvelFolder();
    void onDeviceBtn();
    void onInactivateBlueFolder(bool checked);

private:
    struct MediaControls {
        QPushButton** upload;
        QToolButton** path;
        QLabel** status;
    };
    WizardWidget* createMediaPage(QWidget* parent, int kind, const QString& location,
                                  MediaControls controls, void (WizardWidgetHelper::*clicked)(),
                                  void (WizardWidgetHelper::*pathClicked)());
    void choosePath(QToolButton* button);
    void confirmCreated(QLabel* status, QPushButton* upload, const QString& text);

    User* user;
    QString appFolder;
};

#endif // WIZARDWIDGET_H
