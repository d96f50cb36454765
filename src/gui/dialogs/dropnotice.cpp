/*
 * Puts up a styled warning box about a drop that failed for lack of an answer, and returns at once
 * without waiting for the user.
 */
#include "gui/dialogs/dropnotice.h"

#include <QCoreApplication>
#include <QMessageBox>

void DropNotice::showServiceNotResponding()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("SyncModelDrop", "Drop to Quorvel"),
                                QCoreApplication::translate("SyncModelDrop",
                                                            "Service is not responding, please try again!"),
                                QMessageBox::Ok);
    // The box has no parent and its pointer is not kept, so it must delete itself when closed;
    // without this attribute each notice would leak.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setStyleSheet(QStringLiteral(
        "QMessageBox { background-color: qlineargradient(x1:0, y1:1, x2:0, y2:0, "
        "stop:0 rgba(165, 165, 165, 255), stop:1 rgba(255, 255, 255, 255)); }"
        "QPushButton { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(207, 144, 64, 255), stop:1 rgba(244, 233, 121, 255)); border-radius: 2px; "
        "color: black; font: bold 12px Tahoma; padding: 6px 24px; }"
        "QPushButton:hover { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(244, 233, 121, 255), stop:1 rgba(207, 144, 64, 255)); }"));
    box->show();
}
