#ifndef WEBLINKS_H
#define WEBLINKS_H

#include <QString>
#include <QUrl>

// Addresses of the service's web site that the main window opens or links
// to: the site's root ("https://host/"), the interface language's folder
// (the setting "language", percent-encoded, empty when absent) and a fixed
// path with its query.
class WebLinks
{
public:
    enum Page {
        Help,             // "/sync/help"
        BuyStorage,       // "/getmorespace?o=cs_m_b"
        DriveFullStorage, // "/getmorespace" (the drive-full box's link)
        RenewStorage,     // "/getmorespace?o=cs_df_b"
        Pricing           // "/en/pricing" (always English)
    };
    static QUrl page(const QString& webSiteRoot, const QString& language, Page page);

    // The password-recovery site (its host is ours to choose) and its pages.
    static QString passwordRecoverySite() { return QStringLiteral("https://account.quorvel.example"); }
    static QUrl passwordRecovery(const QString& recoveryRoot);
    static QUrl forgotPassword(const QString& recoveryRoot);

    // An HTML anchor, its target and its text escaped.
    static QString anchor(const QUrl& url, const QString& text);
};

#endif // WEBLINKS_H
