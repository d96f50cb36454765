#include "api/md5state.h"

#include <openssl/evp.h>

namespace {

// A context begun with the built-in method looks its implementation up in
// the providers anew at every start, and a download begins six (four
// states and two restarts) for every file: the method is looked up once.
const EVP_MD* md5Method()
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (fetched)
        return fetched;
#endif
    return EVP_md5();
}

} // namespace

Md5State::Md5State()
    : m_context(EVP_MD_CTX_new())
{
    reset();
}

Md5State::Md5State(const Md5State& other)
    : m_context(EVP_MD_CTX_new())
{
    EVP_MD_CTX_copy_ex(m_context, other.m_context);
}

Md5State& Md5State::operator=(const Md5State& other)
{
    if (this != &other)
        EVP_MD_CTX_copy_ex(m_context, other.m_context);
    return *this;
}

Md5State::~Md5State()
{
    EVP_MD_CTX_free(m_context);
}

void Md5State::reset()
{
    EVP_DigestInit_ex(m_context, md5Method(), nullptr);
}

void Md5State::addData(const QByteArray& bytes)
{
    addData(bytes.constData(), bytes.size());
}

void Md5State::addData(const char* data, qint64 size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context, data, size_t(size));
}

QString Md5State::hex() const
{
    // Finishing consumes a context: finish a copy.
    Md5State copy(*this);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(copy.m_context, digest, &length);
    return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
