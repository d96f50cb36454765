/*
 * Builds the web addresses the window opens from a configurable root and a table of fixed paths,
 * and wraps addresses into HTML links. Roots are accepted with or without a slash at the end.
 */
#include "gui/mainwindow/weblinks.h"

namespace {

struct PageAddress
{
    WebLinks::Page page;
    bool withLanguage;
    const char* path;
};

// A path used with a language starts with a slash, which separates it from the language folder.
// Pricing carries its own folder and so needs none.
const PageAddress pageAddresses[] = {
    {WebLinks::Help, true, "/sync/help"},
    {WebLinks::BuyStorage, true, "/getmorespace?o=cs_m_b"},
    {WebLinks::DriveFullStorage, true, "/getmorespace"},
    {WebLinks::RenewStorage, true, "/getmorespace?o=cs_df_b"},
    {WebLinks::Pricing, false, "en/pricing"},
};

QString withoutTrailingSlash(QString root)
{
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

} // namespace

QUrl WebLinks::page(const QString& webSiteRoot, const QString& language, Page page)
{
    QString root = webSiteRoot;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    for (const PageAddress& address : pageAddresses) {
        if (address.page != page)
            continue;
        QString text = root;
        QString path = QLatin1String(address.path);
        if (address.withLanguage && !language.isEmpty())
            text += QString::fromLatin1(QUrl::toPercentEncoding(language));
        else if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1); // no empty folder in the address
        text += path;
        return QUrl(text, QUrl::StrictMode);
    }
    return QUrl();
}

QUrl WebLinks::passwordRecovery(const QString& recoveryRoot)
{
    return QUrl(withoutTrailingSlash(recoveryRoot) + QStringLiteral("/recover"));
}

QUrl WebLinks::forgotPassword(const QString& recoveryRoot)
{
    return QUrl(withoutTrailingSlash(recoveryRoot) + QStringLiteral("/recover/?"));
}

QString WebLinks::anchor(const QUrl& url, const QString& text)
{
    // Escaping comes after encoding, so an "&" in a query becomes "&amp;" inside the attribute.
    return QStringLiteral("<a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped()
           + QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
}
