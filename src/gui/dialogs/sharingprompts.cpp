/*
 * Puts each question to the user through a Qt box or a helper and hands the answer back as a plain
 * value. The boxes built here live on the stack and are gone once exec() has returned. No method
 * keeps state, so one shared object can serve its callers.
 */
#include "gui/dialogs/sharingprompts.h"
#include "gui/widgets/linkopener.h"

#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

bool SharingPrompts::message(const QString& title, const QString& text, bool okCancel)
{
    return UiUtility::showMessageBox(title, text, QString(), okCancel);
}

void SharingPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool SharingPrompts::question(const QString& title, const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    UiUtility::setMessageBoxStyle(&box);
    // Escape gives No, so only a press on Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

void SharingPrompts::warning(const QString& title, const QString& richText)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setIcon(QMessageBox::Warning);
    UiUtility::setMessageBoxStyle(&box);
    box.setTextFormat(Qt::RichText);
    // Read as HTML: the caller must escape plain values first, as SharingLinks::richText does.
    box.setText(richText);
    box.exec();
}

QString SharingPrompts::chooseDirectory(QWidget* parent, const QString& title, const QString& start)
{
    QFileDialog chooser(parent);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    chooser.setWindowTitle(title);
    chooser.setDirectory(UiUtility::existingStartFolder(start));
    // An accepted but empty selection counts as cancelled, so first() has an entry to return.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return chooser.selectedFiles().first();
}

void SharingPrompts::openUrl(const QUrl& url)
{
    LinkOpener::open(url, QApplication::activeWindow());
}

SharingPrompts* SharingPrompts::standard()
{
    // Built on the first call and kept until the program exits; callers must not delete it.
    static SharingPrompts prompts;
    return &prompts;
}
