#include "network/configurationprompts.h"

#include "utils/utility.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

#include <memory>

ConfigurationPrompts::~ConfigurationPrompts() = default;

QMessageBox* ConfigurationPrompts::remoteBox(const Remote& question)
{
    // A plain question box until the window hands over its own dialog.
    auto* box = new QMessageBox;
    box->setWindowTitle(QCoreApplication::translate("RemoteDialog", "Sync %1").arg(question.titleArg));
    box->setText(question.heading);
    box->setInformativeText(question.message);
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    if (question.showCheckBox) {
        auto* check = new QCheckBox(QCoreApplication::translate("RemoteDialog",
                                                                "Make the pictures folder bidirectional."));
        check->setObjectName(QStringLiteral("chbSync"));
        // The shared style sizes labels only; the box's one option matches them.
        check->setStyleSheet(QStringLiteral("QCheckBox {color:#444;font-family:Tahoma;font-size: 12px;}"));
        box->setCheckBox(check);
    }
    Utility::setMessageBoxStyle(box);
    // Long headings wrap instead of stretching the box across the screen.
    box->setStyleSheet(box->styleSheet() + QStringLiteral("QMessageBox QLabel {min-width: 360px;}"));
    return box;
}

bool ConfigurationPrompts::remoteDialog(const Remote& question, bool* syncChecked)
{
    std::unique_ptr<QMessageBox> box(remoteBox(question));
    const bool accepted = box->exec() == QMessageBox::Ok;
    if (syncChecked)
        *syncChecked = box->checkBox() && box->checkBox()->isChecked();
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
