#ifndef MD5STATE_H
#define MD5STATE_H

#include <QByteArray>
#include <QString>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// A running MD5 that can be copied: a download keeps the state at the start
// of each stream, so that a stream fetched again after a pause is hashed
// from where it began.
class Md5State
{
public:
    Md5State();
    Md5State(const Md5State& other);
    Md5State& operator=(const Md5State& other);
    ~Md5State();

    void reset();
    void addData(const QByteArray& bytes);
    void addData(const char* data, qint64 size);
    // Lower-case hex of everything added; the state goes on unchanged.
    QString hex() const;

private:
    EVP_MD_CTX* m_context;
};

#endif // MD5STATE_H
