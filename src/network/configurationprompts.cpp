#include "network/configurationprompts.h"

#include "utils/utility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

ConfigurationPrompts::~ConfigurationPrompts() = default;

bool ConfigurationPrompts::remoteDialog(const Remote& question, bool* syncChecked)
{
    // A plain question box until the window hands over its own dialog.
    QMessageBox box;
    box.setWindowTitle(QCoreApplication::translate("RemoteDialog", "Sync %1").arg(question.titleArg));
    box.setText(question.heading);
    box.setInformativeText(question.message);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QCheckBox* check = nullptr;
    if (question.showCheckBox) {
        check = new QCheckBox(QCoreApplication::translate("RemoteDialog",
                                                          "Make the pictures folder bidirectional."));
        check->setObjectName(QStringLiteral("chbSync"));
        box.setCheckBox(check);
    }
    Utility::setMessageBoxStyle(&box);
    const bool accepted = box.exec() == QMessageBox::Ok;
    if (syncChecked)
        *syncChecked = check && check->isChecked();
    return accepted;
}

bool ConfigurationPrompts::messageBox(const QString& title, const QString& text,
                                      const QString& informativeText, bool okCancel)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    box.setStandardButtons(okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    Utility::setMessageBoxStyle(&box);
    const int answer = box.exec();
    return okCancel && answer == QMessageBox::Ok;
}
