#ifndef SHARINGLINKS_H
#define SHARINGLINKS_H

#include <QString>

// Addresses built from share data for the share and follow dialogs. Every
// value that goes into an address (owner, share name, post text) is
// percent-encoded here and nowhere else, so a name holding "&", "#", "?" or
// "/" can neither add a parameter nor move to another page.
namespace SharingLinks {

// The hosts of the two social sites (configuration).
QString facebookRoot();
QString twitterRoot();

// The share name of a file: its name without the last extension
// ("archive.tar.gz" -> "archive.tar", "README" stays).
QString fileShareName(const QString& fileName);

// Every byte outside the unreserved set is encoded ("a b" -> "a%20b").
QString encode(const QString& value);

// The web front end's base URL + owner + "/" + share name.
QString shareLink(const QString& owner, const QString& shareName);
// Facebook's share page for the link with its description.
QString facebookPost(const QString& link, const QString& description);
// Twitter's tweet page with the message.
QString twitterPost(const QString& message);

// A rich-text link whose target and text are escaped.
QString richLink(const QString& url, const QString& text);
// Plain text for a rich-text label: escaped, line breaks kept as <br>.
QString richText(const QString& text);

} // namespace SharingLinks

#endif // SHARINGLINKS_H
