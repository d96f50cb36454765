#ifndef ENCRYPTION_H
#define ENCRYPTION_H

#include <QObject>

// AES-256-CBC of files before upload and after download. Only the shape the
// request objects rely on is here so far: a download request owns its
// decrypter and destroys it with itself.
class Crypto : public QObject
{
    Q_OBJECT

public:
    explicit Crypto(int mode, QObject* parent = nullptr);
    ~Crypto() override;

private:
    int mode;
};

#endif // ENCRYPTION_H
