#ifndef UPDATEOFFER_H
#define UPDATEOFFER_H

#include <QByteArray>
#include <QString>

// The newest release named by the service's version document: the last
// "revision" element (its "version" attribute, its text the package's
// address, its "sha256" attribute the package's checksum) and the
// "description" element at the same position.
struct UpdateOffer
{
    QString version;
    QString downloadUrl;
    QString sha256;
    QString description;

    bool isValid() const { return !version.isEmpty(); }

    static UpdateOffer fromVersionDocument(const QByteArray& document);
    // Whether version (three numbers joined by ".") is newer than running;
    // false unless both have three parts.
    static bool isNewer(const QString& version, const QString& running);
};

#endif // UPDATEOFFER_H
