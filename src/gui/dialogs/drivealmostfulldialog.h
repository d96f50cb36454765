#ifndef DRIVEALMOSTFULLDIALOG_H
#define DRIVEALMOSTFULLDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui { class DriveAlmostFullDialog; }

// Tells that the cloud drive lacks room for what a folder wants to upload,
// with the caller's link to the storage page.
class DriveAlmostFullDialog : public QDialog
{
    Q_OBJECT

public:
    DriveAlmostFullDialog(QWidget* parent, const QString& title, const QString& message,
                          const QString& link);
    ~DriveAlmostFullDialog() override;

protected slots:
    void okClicked();

private:
    void fitToMessage();

    Ui::DriveAlmostFullDialog* ui;
};

#endif // DRIVEALMOSTFULLDIALOG_H
