#include "testcertificates.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using BioPtr = std::unique_ptr<BIO, BioFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

KeyPtr makeKey()
{
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool setRandomSerial(X509* cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bytes[0] &= 0x7f; // keep the serial positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn)
        return false;
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

CertPtr makeCertificate(EVP_PKEY* subjectKey, const char* commonName,
                        X509* issuerCert, EVP_PKEY* issuerKey, bool isCa)
{
    CertPtr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()))
        return nullptr;
    // A day of slack on both sides covers clocks that disagree a little.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Quorvel emulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));

    bool ok = addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    if (isCa) {
        ok = ok && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
                && addExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always")
                && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE")
                && addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature")
                && addExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth")
                && addExtension(cert.get(), issuer, NID_subject_alt_name,
                                "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(len));
}

QByteArray certificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QByteArray();
    return bioBytes(bio.get());
}

} // namespace

TestCertificates TestCertificates::generate()
{
    TestCertificates result;
    KeyPtr caKey = makeKey();
    KeyPtr serverKey = makeKey();
    if (!caKey || !serverKey) {
        qWarning("TestCertificates: key generation failed");
        return result;
    }
    CertPtr ca = makeCertificate(caKey.get(), "Quorvel emulator test CA", nullptr, caKey.get(), true);
    if (!ca) {
        qWarning("TestCertificates: CA certificate failed");
        return result;
    }
    CertPtr server = makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
    if (!server) {
        qWarning("TestCertificates: server certificate failed");
        return result;
    }
    result.caCertificate = QSslCertificate(certificatePem(ca.get()), QSsl::Pem);
    result.serverCertificate = QSslCertificate(certificatePem(server.get()), QSsl::Pem);
    result.serverKey = QSslKey(keyPem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    if (!result.isValid())
        qWarning("TestCertificates: Qt could not read the generated PEM");
    return result;
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // The key is readable by its owner alone, before it holds anything.
    file.setPermissions(permissions);
    return file.commit();
}

} // namespace

TestCertificates TestCertificates::loadOrGenerate(const QString& folder)
{
    const QDir dir(folder);
    TestCertificates kept;
    kept.caCertificate = QSslCertificate(readAll(dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    kept.serverCertificate = QSslCertificate(readAll(dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
    kept.serverKey = QSslKey(readAll(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    if (kept.isValid() && kept.serverCertificate.issuerInfo(QSslCertificate::CommonName)
                                  == kept.caCertificate.subjectInfo(QSslCertificate::CommonName))
        return kept;

    TestCertificates made = generate();
    if (!made.isValid())
        return made;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QDir().mkpath(folder)
        || !writeAll(dir.filePath(QStringLiteral("server.key")), made.serverKey.toPem(), ownerOnly)
        || !writeAll(dir.filePath(QStringLiteral("server.pem")), made.serverCertificate.toPem(),
                     ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther)
        || !writeAll(dir.filePath(QStringLiteral("ca.pem")), made.caCertificate.toPem(),
                     ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        qWarning() << "TestCertificates: cannot keep the certificates in" << folder;
    return made;
}
