#ifndef APPHEADER_H
#define APPHEADER_H

#include <QBoxLayout>
#include <QGridLayout>
#include <QPoint>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class User;

// The 56-pixel band at the top of the main window (kind 0: logo, user name,
// quota bar, Upgrade / Settings / Logout) and of the dialogs (kinds 1-4: a
// blue band with the dialog's title). Dragging it moves its window.
class AppHeader : public QWidget
{
    Q_OBJECT

public:
    // The main window passes kind 0 and an empty title; the dialogs pass
    // their kind (3 follow, 4 share and add-folder) and title. `compact`
    // (called "frameless" by the dialogs) is accepted by every kind and
    // changes nothing: no window asks for the compact arrangement.
    AppHeader(unsigned int kind, User* user, const QString& title = QString(), bool compact = false,
              QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setIcon(const QPixmap& pixmap);
    void setUserName(const QString& name);
    void retranslate();
    void setQuota(qint64 total, qint64 used);
    void setQuotaFormat(const QString& format);
    void showUserControls();
    void hideUserControls();

    // For the window and for checks.
    QProgressBar* quotaBar() const { return m_quotaBar; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* pictureLabel() const { return m_pictureLabel; }
    QToolButton* userButton() const { return m_userButton; }
    QHBoxLayout* controlsRow() { return &m_controlsRow; }

signals:
    void onOptionsClicked();
    void onUsernameClicked();
    void onAboutClicked();
    void onLogoutClicked();
    void onMoreSpaceClicked();
    void onMinimizeClicked();
    void onCloseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildTitle(const QString& title);
    void buildUserControls();
    QList<QWidget*> userControls() const;

    QPoint m_dragPoint;
    bool m_dragging = false;
    QGridLayout m_grid;
    QHBoxLayout m_spacerRow;
    QLabel* m_pictureLabel;
    QHBoxLayout m_controlsRow;
    QVBoxLayout m_userColumn;
    QHBoxLayout m_buttonsRow;
    QHBoxLayout m_userRow;
    QHBoxLayout m_quotaRow;
    QLabel* m_iconLabel;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QToolButton* m_userButton = nullptr;
    QToolButton* m_logoutButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QToolButton* m_upgradeButton = nullptr;
    QProgressBar* m_quotaBar = nullptr;
    User* m_user;
};

#endif // APPHEADER_H
