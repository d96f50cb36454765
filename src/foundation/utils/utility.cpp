/*
 * Defines static data that the Utility helpers share, and looks up the documents folder once for
 * all later calls.
 */
#include "foundation/utils/utility.h"
#include "foundation/utils/constants.h"

#include <QStandardPaths>

QString Utility::appFolderPath;
GuardedText Utility::xClientId;
// Unescaped, the backslash would merely quote the "/" after it and not be matched itself.
const QRegularExpression Utility::illegalChars(
    QLatin1Char('[') + QRegularExpression::escape(QStringLiteral("\\/*?\"<>|:")) + QLatin1Char(']'));
QMap<QString, QString> Utility::languageNames;
QMap<QString, QString> Utility::languageCodes;

QString qvUserDocumentsPath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path;
}
