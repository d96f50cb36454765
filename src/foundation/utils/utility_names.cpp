/*
 * Checks the texts a user or the service supplies, cleans file names, keeps a stored client id and
 * maps language codes to native names and back. The file name check and the replacement share one
 * illegalChars set. Both language lookups read the maps that initLanguages fills, so it has to run
 * before them; an unknown code or name gives an empty string.
 */
#include "foundation/utils/utility.h"

#include <QSettings>
#include <QUuid>

bool Utility::isValidEmail(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Anchored on the whole text: a "$" alone would also accept a trailing
    // line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "^[_a-z0-9-]+(\\.[_a-z0-9-]+)*@[a-z0-9-]+(\\.[a-z0-9-]+)*(\\.[a-z]{2,4})$")));
    return pattern.match(text).hasMatch();
}

bool Utility::isValidUsername(const QString &text)
{
    // Whether the name is free and acceptable is the service's decision.
    return !text.isEmpty();
}

bool Utility::isValidFileName(const QString &name)
{
    return !name.contains(illegalChars);
}

QString Utility::replaceIllegalChars(const QString &name)
{
    if (isValidFileName(name))
        return name;
    QString result = name;
    result.replace(illegalChars, QStringLiteral("_"));
    return result;
}

QString Utility::clientId(const QString &group)
{
    QSettings settings;
    // The same key that the group and setValue below write, so a later call finds the stored id
    // and makes no new one.
    QString id = settings.value(group + QLatin1String("/_xClientId"), QString()).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString();
        settings.beginGroup(group);
        settings.setValue(QStringLiteral("_xClientId"), id);
        settings.endGroup();
        // Written out at once, so the new id does not wait for a later flush of the settings.
        settings.sync();
    }
    return id;
}

void Utility::initLanguages()
{
    static const char *const table[][2] = {
        {"sv", "Svenska"},
        {"en", "English"},
        {"da", "Dansk"},
        {"de", "Deutsch"},
        {"pt", "Português"},
        {"cs", "Ceština"},
        {"no", "Norsk - Bokmål"},
        {"es", "Español"},
        {"fr", "Français"},
        {"it", "Italiano"},
        {"fi", "Suomi"},
        {"ja", "日本語"},
        {"ko", "한국의"},
        {"zh", "中文"},
        {"tw", "正體字"},
    };
    for (const auto &row : table)
        languageNames.insert(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
    // The reverse map is built from the first, so a new table row reaches both lookups; two codes
    // with one name would leave a single code for it.
    for (auto it = languageNames.cbegin(); it != languageNames.cend(); ++it)
        languageCodes.insert(it.value(), it.key());
}

QString Utility::languageName(const QString &code)
{
    return languageNames.value(code);
}

QString Utility::languageCode(const QString &name)
{
    return languageCodes.value(name);
}

QString Utility::execCommand(const QString &command)
{
    // Running shell text is deliberately not supported.
    Q_UNUSED(command)
    return QString();
}
