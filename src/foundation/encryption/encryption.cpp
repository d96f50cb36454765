/*
 * Encrypts and decrypts files, or a stream arriving in parts, as a row of pieces that are each a
 * complete CBC message. A setup call must come first: it derives key and IV from the passphrase
 * and loads them into the context for that direction, which the object owns and reuses. File work
 * then runs set-up, opening, and a read, cipher and write loop that closes both files. Streaming
 * keeps its unfinished tail and a failure flag between calls, and both ways end in the same
 * one-piece routine.
 */
#include "foundation/encryption/encryption.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSettings>

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

namespace {

// Two fixed 32-bit constants, least significant byte first: every client
// derives the same key from the same passphrase.
const quint32 kSaltWords[2] = { 0x51c0a7e5u, 0x9e3d27b1u };

// Shifting the bytes out gives the same salt on little- and big-endian machines, which a plain
// memory copy would not.
void fixedSalt(unsigned char salt[8])
{
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            salt[w * 4 + b] = static_cast<unsigned char>((kSaltWords[w] >> (8 * b)) & 0xff);
}

// The passphrase bytes up to the first NUL.
QByteArray passphraseBytes(const QString& passphrase)
{
    QByteArray bytes = passphrase.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

// Derives key and IV; false unless the key has 32 bytes.
bool deriveKey(const unsigned char* keyData, int keyDataLength, const unsigned char* salt,
               unsigned char key[32], unsigned char iv[16])
{
    // The return value is the derived key's length in bytes; the IV is filled by the same call.
    const int length = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), salt, keyData, keyDataLength,
                                      5, key, iv);
    if (length != 32) {
        qDebug("Key size is %d bits - should be 256 bits\n", length);
        return false;
    }
    return true;
}

// Takes the pointer by reference and nulls it, so the destructor can call this again without
// closing a file twice.
void closeFile(FILE*& file)
{
    if (file)
        fclose(file);
    file = nullptr;
}

} // namespace

Crypto::Crypto(int mode, QObject* parent)
    : QObject(parent), mode(mode)
{
}

Crypto::~Crypto()
{
    closeFile(fdIn);
    closeFile(fdOut);
    if (encryptContext)
        EVP_CIPHER_CTX_free(encryptContext);
    if (decryptContext)
        EVP_CIPHER_CTX_free(decryptContext);
}

QString Crypto::defaultPassphrase()
{
    return QStringLiteral("quorvel_files");
}

QString Crypto::passphrase()
{
    // A setting, so that a site may choose its own; every client that
    // shares files must use the same value, so the default never changes.
    const QString value = QSettings().value(QStringLiteral("encryption/passphrase")).toString();
    return value.isEmpty() ? defaultPassphrase() : value;
}

QString Crypto::encryptedSuffix()
{
    return QStringLiteral(".cse");
}

// Must agree with what transformFile() writes. For 1000 bytes: one whole piece gives 528, the
// remaining 488 give 16 * (30 + 1) = 496, together 1024. For 512 the rest is 0 and the result is
// 528; an empty file stays empty.
qint64 Crypto::cipherSize(qint64 plainSize)
{
    const qint64 whole = plainSize / kPlainPiece;
    const qint64 rest = plainSize % kPlainPiece;
    return whole * kCipherPiece + (rest ? 16 * (rest / 16 + 1) : 0);
}

namespace {

// Sets a context up for one direction with the key and IV derived from the
// passphrase: 0, or -1 when the key is not 32 bytes or the cipher refuses.
int initContext(bool encrypt, const unsigned char* keyData, int keyDataLength, const unsigned char* salt,
                EVP_CIPHER_CTX* context)
{
    unsigned char key[32];
    unsigned char iv[16];
    if (!deriveKey(keyData, keyDataLength, salt, key, iv))
        return -1;
    // Nothing of the key or IV is logged.
    qDebug() << (encrypt ? "Encryption key: derived | IV: derived" : "Decryption key: derived | IV: derived");
    // The context may hold an earlier set-up, so it is cleared before the new key goes in.
    EVP_CIPHER_CTX_reset(context);
    const int ok = EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    // The context has its own copy by now, so the stack copies are wiped whether or not the set-up
    // worked.
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    return ok == 1 ? 0 : -1;
}

// One piece through a context: a new buffer (free() it), the length
// replaced by the output's; null when the cipher fails (on decryption: a
// piece cut short or with wrong padding, which is never plaintext).
unsigned char* runPiece(EVP_CIPHER_CTX* context, const unsigned char* input, int* length)
{
    // Padding adds at most one 16-byte block: 512 bytes of plaintext need 528 of output.
    int outLength = *length + 16;
    int finalLength = 0;
    auto* out = static_cast<unsigned char*>(malloc(size_t(outLength)));
    // No cipher, key or IV: CBC restarts from the IV given at set-up.
    if (!out || EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, nullptr, -1) != 1
            || EVP_CipherUpdate(context, out, &outLength, input, *length) != 1
            || EVP_CipherFinal_ex(context, out + outLength, &finalLength) != 1) {
        free(out);
        return nullptr;
    }
    *length = outLength + finalLength;
    return out;
}

} // namespace

int Crypto::aes_encrypt_init(unsigned char* keyData, int keyDataLength, unsigned char* salt,
                             EVP_CIPHER_CTX* context)
{
    return initContext(true, keyData, keyDataLength, salt, context);
}

int Crypto::aes_decrypt_init(unsigned char* keyData, int keyDataLength, unsigned char* salt,
                             EVP_CIPHER_CTX* context)
{
    return initContext(false, keyData, keyDataLength, salt, context);
}

unsigned char* Crypto::aes_encrypt(EVP_CIPHER_CTX* context, unsigned char* plaintext, int* length)
{
    return runPiece(context, plaintext, length);
}

unsigned char* Crypto::aes_decrypt(EVP_CIPHER_CTX* context, unsigned char* ciphertext, int* length)
{
    return runPiece(context, ciphertext, length);
}

bool Crypto::initiate(bool encrypt, const QString& passphrase)
{
    QByteArray bytes = passphraseBytes(passphrase);
    qDebug() << (encrypt ? "Initiating encryption" : "Initiating decryption");
    unsigned char salt[8];
    fixedSalt(salt);
    // A reference to the member, so that a context created here is kept for later calls and freed
    // by the destructor.
    EVP_CIPHER_CTX*& context = encrypt ? encryptContext : decryptContext;
    if (!context)
        context = EVP_CIPHER_CTX_new();
    const bool ok = context
                    && initContext(encrypt, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                                   salt, context) == 0;
    // Wiped before the result is checked, so the failure path is covered too.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    if (!ok) {
        qDebug() << "Couldn't initialize AES cipher";
        return false;
    }
    initialised = true;
    return true;
}

bool Crypto::initiate_encrypt(const QString& passphrase)
{
    return initiate(true, passphrase);
}

bool Crypto::initiate_decrypt(const QString& passphrase)
{
    return initiate(false, passphrase);
}

// The input is opened first because "wb" truncates the output: a missing input or a failed seek
// leaves an existing output as it was. On failure no file stays open.
bool Crypto::openFiles(const char* input, const char* output, unsigned long offset)
{
    fdIn = fopen(input, "rb");
    if (!fdIn) {
        qDebug() << "Can't open input for reading";
        return false;
    }
    if (offset != 0) {
        const int result = fseeko(fdIn, off_t(offset), SEEK_SET);
        qDebug() << "fdin seek to: " << offset << " | result: " << result;
        if (result != 0) {
            closeFile(fdIn);
            return false;
        }
    }
    fdOut = fopen(output, "wb");
    if (!fdOut) {
        qDebug() << "Can't open output for writing";
        closeFile(fdIn);
        return false;
    }
    return true;
}

// Needs the context of this direction set up and both files open. The digest, when given, covers
// the bytes read, which are plaintext when encrypting.
bool Crypto::transformFile(bool encrypt, QCryptographicHash* digest, qint64* rounds)
{
    EVP_CIPHER_CTX* context = encrypt ? encryptContext : decryptContext;
    // Sized for the larger of the two piece kinds, so one buffer serves both directions.
    unsigned char piece[kCipherPiece];
    const size_t pieceSize = encrypt ? kPlainPiece : kCipherPiece;
    bool ok = true;
    for (;;) {
        const size_t got = fread(piece, 1, pieceSize, fdIn);
        if (got == 0) {
            // fread() returns 0 at the end of the file and on an error alike; ferror() tells them
            // apart.
            ok = !ferror(fdIn);
            break;
        }
        bytesRead += qint64(got);
        if (digest)
            digest->addData(reinterpret_cast<const char*>(piece), int(got));
        int length = int(got);
        unsigned char* out = runPiece(context, piece, &length);
        if (!out) {
            ok = false;
            break;
        }
        bytesWritten += length;
        const size_t put = fwrite(out, 1, size_t(length), fdOut);
        OPENSSL_cleanse(out, size_t(length));
        free(out);
        if (put != size_t(length)) {
            qDebug() << (encrypt ? "Error writing to output.\n" : "Error writing to file.");
            ok = false;
            break;
        }
        ++*rounds;
    }
    OPENSSL_cleanse(piece, sizeof piece);
    // A full disk may show only when the buffered rest is flushed.
    if (fclose(fdOut) != 0)
        ok = false;
    // fclose() releases the stream even when it reports an error, so the pointer must not be used
    // again.
    fdOut = nullptr;
    closeFile(fdIn);
    return ok;
}

// The cipher is set up before the files are opened, so a failure there doesn't truncate the
// output. An offset that is a multiple of 512 keeps the piece boundaries: starting at 1024 gives
// the same bytes as a full encryption from byte 1056 on.
qint64 Crypto::encrypt_file(const char* passphrase, const char* input, const char* output,
                            unsigned long offset, QString* checksum)
{
    bytesRead = 0;
    bytesWritten = 0;
    if (!initiate_encrypt(QString::fromUtf8(passphrase))) {
        fprintf(stdout, "Couldn't initialize AES cipher\n");
        return -1;
    }
    qDebug() << "Opening Files for encryption.\nInput:" << input << "\nOutput: " << output;
    if (!openFiles(input, output, offset))
        return -2;
    qDebug() << "Starting encryption";
    QCryptographicHash digest(QCryptographicHash::Md5);
    qint64 rounds = 0;
    const bool ok = transformFile(true, offset == 0 ? &digest : nullptr, &rounds);
    qDebug() << "Encryption complete, filesizeplain: " << bytesRead;
    qDebug() << "Encryption complete, filesizecipher: " << bytesWritten;
    qDebug() << "Encryption complete, rounds: " << rounds;
    // A failed run leaves the caller's checksum unchanged, though the output may already hold some
    // pieces.
    if (!ok)
        return -2;
    if (checksum)
        *checksum = QString::fromLatin1(digest.result().toHex());
    return bytesWritten;
}

qint64 Crypto::decrypt_file(const char* passphrase, const char* input, const char* output)
{
    bytesRead = 0;
    bytesWritten = 0;
    qDebug() << "Generating decrypt key";
    if (!initiate_decrypt(QString::fromUtf8(passphrase))) {
        fprintf(stdout, "Couldn't initialize AES cipher\n");
        return -2;
    }
    qDebug() << "Opening files for decryption" << output;
    if (!openFiles(input, output, 0))
        return -2;
    qDebug() << "Starting decryption";
    qint64 rounds = 0;
    const bool ok = transformFile(false, nullptr, &rounds);
    qDebug() << "Decryption complete, filesizecipher: " << bytesRead;
    qDebug() << "Decryption complete, filesizeplain: " << bytesWritten;
    qDebug() << "Decryption complete, rounds: " << rounds;
    return ok ? bytesWritten : -2;
}

bool Crypto::decryptPiece(const char* data, int size, QByteArray& out)
{
    int length = size;
    // The cast only satisfies the signature: runPiece() takes its input as const and does not
    // write to it.
    unsigned char* plain = aes_decrypt(decryptContext,
                                       reinterpret_cast<unsigned char*>(const_cast<char*>(data)),
                                       &length);
    if (!plain) {
        failed = true;
        return false;
    }
    out.append(reinterpret_cast<const char*>(plain), length);
    free(plain);
    return true;
}

// Say 1000 bytes arrive, then 584 with last set. The first call decrypts 528 and holds back 472;
// the second has 1056, takes 528 in the loop, and the remaining 528 as the final piece.
bool Crypto::decrypt_data(QByteArray& in, QByteArray& out, bool last)
{
    if (!storedData.isEmpty()) {
        // The held-back bytes go in front of the new ones in the caller's own buffer, so `in` is
        // changed by the call.
        in.prepend(storedData);
        storedData.clear();
    }
    qint64 n = in.size();
    if (n == 0)
        return false;
    // True means only that there was input; the caller learns of the failure from hasFailed().
    // Once failed, further input is dropped until resetStream().
    if (!decryptContext || failed) {
        failed = true;
        return true;
    }
    const char* data = in.constData();
    // A whole piece is taken only when more follows: the last piece of the
    // stream may be a full 528 bytes as well.
    while (n > kCipherPiece && !failed) {
        decryptPiece(data, kCipherPiece, out);
        data += kCipherPiece;
        n -= kCipherPiece;
    }
    if (last) {
        if (!failed)
            decryptPiece(data, int(n), out);
    } else {
        // A deep copy of 1 to 528 bytes, as the loop leaves at least one byte; after a failure in
        // the loop it can be longer.
        storedData = QByteArray(data, int(n));
    }
    return true;
}

// The decryption context is kept, so a restarted stream needs no new initiate_decrypt(): each
// piece starts again from the set-up IV.
void Crypto::resetStream()
{
    storedData.clear();
    failed = false;
}
