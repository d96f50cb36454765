#include "engine/controllers/syncanalyzer.h"

#include "foundation/encryption/encryption.h"
#include "engine/controllers/analyzerpaths.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QTemporaryFile>

// The cloud keeps an encrypted document's digest of the cipher text. The
// encryption is the same in every client and has no random part, so the
// local file encrypted here gives the same cipher text when, and only when,
// its content is the cloud's.

QString SyncAnalyzer::cipherDigestOfLocal(SyncFolder* folder, SyncEvent* local)
{
    const QString path = AnalyzerPaths::checkedJoin(folder->localPath(), local->path());
    if (path.isEmpty() || stopRightNow(folder->snapshot()))
        return QString();
    QTemporaryFile cipher;
    if (!cipher.open())
        return QString();
    cipher.close();
    Crypto crypto(0);
    const QByteArray key = Crypto::passphrase().toUtf8();
    if (crypto.encrypt_file(key.constData(), QFile::encodeName(path).constData(),
                            QFile::encodeName(cipher.fileName()).constData(), 0, nullptr) < 0) {
        qWarning().noquote() << "resolveConflict: cannot encrypt for comparison: " + path;
        return QString();
    }
    QFile encrypted(cipher.fileName());
    QCryptographicHash digest(QCryptographicHash::Md5);
    if (!encrypted.open(QIODevice::ReadOnly) || !digest.addData(&encrypted))
        return QString();
    return QString::fromLatin1(digest.result().toHex());
}
