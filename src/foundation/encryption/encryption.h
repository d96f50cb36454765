#ifndef ENCRYPTION_H
#define ENCRYPTION_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QString>

#include <cstdio>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// AES-256-CBC of files before upload and after download.
//
// The encrypted layout is what every client reads, so it never changes: the
// plaintext is cut into pieces of 512 bytes, each piece is encrypted alone
// (CBC restarted from the same IV, PKCS#7 padding), so a full piece becomes
// 528 bytes and the last one 16 * (k / 16 + 1) bytes. There is no header.
// Key and IV come from EVP_BytesToKey (SHA-1, 5 rounds, a fixed salt) over
// the passphrase, which is a setting (passphrase()) whose default every
// client shares.
//
// One object serves one operation (mode 0: encryption of a file) or one
// download (mode 1: streaming decryption) on one thread. No key, IV or
// passphrase byte is ever logged.
class Crypto : public QObject
{
    Q_OBJECT

public:
    explicit Crypto(int mode, QObject* parent = nullptr);
    ~Crypto() override;

    // The passphrase of client-side encryption: the setting
    // "encryption/passphrase" when set, else the default all clients share.
    static QString passphrase();
    static QString defaultPassphrase();
    // The ending that marks an encrypted document's name in the cloud.
    static QString encryptedSuffix();
    // Size of the encrypted form of a plaintext of `plainSize` bytes.
    static qint64 cipherSize(qint64 plainSize);

    // Encrypts input from byte `offset` on into output (created or
    // truncated). Bytes written, -1 when the cipher cannot be set up, -2 on
    // a file error (output short, read error, seek failure). The checksum,
    // when given, gets the MD5 of the plaintext read (of no data when offset
    // is not 0).
    qint64 encrypt_file(const char* passphrase, const char* input, const char* output,
                     unsigned long offset, QString* checksum);
    // Whole-file decryption: plaintext bytes written, -2 on any failure (a
    // piece that does not decrypt included).
    qint64 decrypt_file(const char* passphrase, const char* input, const char* output);

    bool initiate_decrypt(const QString& passphrase);
    bool initiate_encrypt(const QString& passphrase);

    // Streaming decryption: appends the plaintext of every whole piece of
    // (held-back bytes + in) to out; the bytes of an unfinished piece wait
    // for the next call; last = true decrypts them too. False when there
    // was nothing to decrypt. A piece that fails its padding check marks
    // the stream failed (hasFailed()).
    bool decrypt_data(QByteArray& in, QByteArray& out, bool last);
    bool hasFailed() const { return failed; }
    // Forgets held-back bytes and a failure: the stream restarts.
    void resetStream();

    // 0 when the context is ready, -1 when the derived key is not 32 bytes.
    int aes_encrypt_init(unsigned char* keyData, int keyDataLength, unsigned char* salt,
                         EVP_CIPHER_CTX* context);
    int aes_decrypt_init(unsigned char* keyData, int keyDataLength, unsigned char* salt,
                         EVP_CIPHER_CTX* context);
    // One piece; a new buffer (the caller frees it with free()), length
    // replaced by the output's. Null when the cipher step failed.
    unsigned char* aes_encrypt(EVP_CIPHER_CTX* context, unsigned char* plaintext, int* length);
    unsigned char* aes_decrypt(EVP_CIPHER_CTX* context, unsigned char* ciphertext, int* length);

    static constexpr int kPlainPiece = 512;
    static constexpr int kCipherPiece = 528;

private:
    bool initiate(bool encrypt, const QString& passphrase);
    bool openFiles(const char* input, const char* output, unsigned long offset);
    // Runs the open input through the cipher into the open output, piece
    // by piece, and closes both; false on any failure.
    bool transformFile(bool encrypt, QCryptographicHash* digest, qint64* rounds);
    bool decryptPiece(const char* data, int size, QByteArray& out);

    qint64 bytesRead = 0;
    qint64 bytesWritten = 0;
    bool initialised = false;
    bool failed = false;
    EVP_CIPHER_CTX* encryptContext = nullptr;
    EVP_CIPHER_CTX* decryptContext = nullptr;
    int mode;
    QByteArray storedData;
    FILE* fdIn = nullptr;
    FILE* fdOut = nullptr;
};

#endif // ENCRYPTION_H
