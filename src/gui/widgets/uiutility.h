#ifndef UIUTILITY_H
#define UIUTILITY_H

#include <QString>
#include <QStringList>

class QAbstractScrollArea;
class QColor;
class QComboBox;
class QMessageBox;
class QPushButton;
class QToolButton;
class QWidget;

// The widget helpers of the window and its dialogs: the shared styles, the
// message boxes and the folder choosers. Kept apart from Utility, which the
// code without a screen uses too.
class UiUtility
{
public:
    // --- Widget styles (uiutility_styles.cpp) ------------------------------
    // Appends the style-sheet rules of one of the button kinds 0 to 15 (a
    // higher kind appends nothing) and sets the pointing-hand cursor.
    static void setButtonStyle(QPushButton* button, unsigned kind);
    static void setDropShadow(QWidget* widget, const QColor& color);
    static void setCheckBoxStyle(QWidget* widget);
    // Kinds 0 and 1; any other kind leaves the button as it is.
    static void setToolButtonStyle(QToolButton* button, int kind);
    static void setComboBoxStyle(QComboBox* box);
    static void setListScrollBarStyle(QAbstractScrollArea* view, const QString& baseSheet);
    static void setMessageBoxStyle(QMessageBox* box);
    static void setScrollBarStyle(QWidget* widget);

    // --- Message boxes and folder choosers (uiutility_dialogs.cpp) ----------
    // Modal, without a parent window; they return once the user answered.
    // True only when OK was pressed in a box with Cancel.
    static bool showMessageBox(const QString& title, const QString& text,
                               const QString& informativeText, bool withCancel);
    // The standard button pressed: Yes or No.
    static int showSyncFolderAddedMessage(const QString& folderName);
    // The chosen folder, or the empty text; links are not resolved.
    static QString chooseDirectory(const QString& startFolder);
    // The folder a chooser opens on: the given one, else its nearest
    // existing parent, else the home folder.
    static QString existingStartFolder(const QString& folder);
    static QStringList selectDirectory(const QString& startFolder);
};

#endif // UIUTILITY_H
