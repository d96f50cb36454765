#ifndef REMOTEDIALOG_H
#define REMOTEDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui { class RemoteDialog; }

// Confirmation of a change that this device's configuration document asks
// for. The caller gives every text; the dialog reports OK or Cancel and
// whether its optional check box was left ticked.
class RemoteDialog : public QDialog
{
    Q_OBJECT

public:
    // context, text and flag are accepted for the callers' sake and unused.
    RemoteDialog(const void* context, const QString& message, const QString& heading,
                 const QString& text, bool flag, const QString& name, bool showCheckBox,
                 QWidget* parent = nullptr);
    ~RemoteDialog() override;

    bool syncChecked() const;

private slots:
    void on_folderLinkBtn_clicked();

private:
    Ui::RemoteDialog* ui;
};

#endif // REMOTEDIALOG_H
