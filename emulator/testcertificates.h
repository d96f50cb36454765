#ifndef TESTCERTIFICATES_H
#define TESTCERTIFICATES_H

#include <QSslCertificate>
#include <QSslKey>

// A throw-away certificate authority and one server certificate signed by it,
// made in memory when the emulator starts. EC P-256 keys keep this fast
// enough to do once per test. The server certificate names localhost,
// 127.0.0.1 and ::1, so clients verify it normally once they trust the CA.
struct TestCertificates
{
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    bool isValid() const { return !caCertificate.isNull() && !serverCertificate.isNull() && !serverKey.isNull(); }

    // Empty members on failure (the reason goes to the warning log).
    static TestCertificates generate();

    // The set kept in the folder ("ca.pem", "server.pem", "server.key"),
    // or a new one made and kept there when the folder holds none that
    // reads whole: a service started again on the same data keeps the
    // certificate its clients already trust.
    static TestCertificates loadOrGenerate(const QString& folder);
};

#endif // TESTCERTIFICATES_H
