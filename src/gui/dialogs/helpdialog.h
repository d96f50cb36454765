#ifndef HELPDIALOG_H
#define HELPDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui { class HelpDialog; }

// The about box and the notice of a completed update, with a link to the
// help pages.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    // Mode 0 is the about box, mode 1 (or true) the notice "Successful
    // update". In mode 0 a non-empty text makes a notice of the caller's own
    // with that heading and window title.
    enum Mode { AboutMode = 0, UpdatedMode = 1 };

    HelpDialog(int mode, const QString& text, const QString& heading, const QString& title,
               QWidget* parent = nullptr);
    ~HelpDialog() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::HelpDialog* ui;
};

#endif // HELPDIALOG_H
