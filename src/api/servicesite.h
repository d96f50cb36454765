#ifndef SERVICESITE_H
#define SERVICESITE_H

#include <QString>
#include <QUrl>

// Where the service's web site is for a given API root. The service's own
// API roots (the public one and the test and development servers) go with
// the public web site. Any other API root (a server named with "-host")
// serves the web site itself, at its own scheme, host and port: the
// client's web-site requests and its reachability check must reach the
// server it really talks to, or it would call a working server unreachable.
namespace ServiceSite {

// "scheme://host[:port]/": registration, user-name check, alert text,
// release list and the pages of the web front end.
QString webSiteRoot(const QString& apiRoot);

// The reachability check ("/v1/alive"): over plain HTTP on the public web
// site; on another server over the scheme its API uses (a server reached
// over HTTPS may not speak plain HTTP at all).
QUrl aliveUrl(const QString& apiRoot);

} // namespace ServiceSite

#endif // SERVICESITE_H
