#ifndef DEVICENAMEDIALOG_H
#define DEVICENAMEDIALOG_H

#include <QDialog>
#include <QString>

class User;
namespace Ui { class DeviceNameDialog; }

// Asks for a name for this computer and stores it as the user's device name.
class DeviceNameDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceNameDialog(User* user, bool showCancel, QWidget* parent = nullptr);
    ~DeviceNameDialog() override;

    QString deviceName() const;
    void setDeviceName(const QString& name);
    void setInformationText(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onOk();

private:
    Ui::DeviceNameDialog* ui;
    User* m_user;
};

#endif // DEVICENAMEDIALOG_H
