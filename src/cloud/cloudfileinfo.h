/*
 * Declares the record that carries a cloud document's metadata from the XML parsers to the code
 * that lists or transfers it. It is a plain value holder: the setters store what they are given
 * without checking it, and the static parsers are the usual way to fill one. Name and id live in
 * the base class, the remaining fields here. CloudFolder keeps such records by pointer and may
 * merge one into another.
 */
#ifndef CLOUDFILEINFO_H
#define CLOUDFILEINFO_H

#include <QDateTime>
#include <QString>

#include "cloud/cloudobject.h"

// Forward declarations suffice because the parsers take these types by reference, so users of this
// header need not include the Qt XML headers.
class QDomElement;
class QDomNode;

// What the service reports about one document (file). The name inherited
// from CloudFileObject is untrusted cloud data.
class CloudFileInfo : public CloudFileObject
{
public:
    CloudFileInfo();
    ~CloudFileInfo() override = default;

    // Records are handled by pointer, and CloudFolder tells them apart by address when it merges,
    // so copies are ruled out.
    CloudFileInfo(const CloudFileInfo&) = delete;
    CloudFileInfo& operator=(const CloudFileInfo&) = delete;

    // The getters return references into the record; they dangle once it is deleted, which
    // CloudFolder::addFileInfo may do to the record passed in.
    const QDateTime& created() const { return m_created; }
    void setCreated(const QDateTime& created) { m_created = created; }
    const QDateTime& modified() const { return m_modified; }
    void setModified(const QDateTime& modified) { m_modified = modified; }
    const QString& contentType() const { return m_contentType; }
    void setContentType(const QString& contentType) { m_contentType = contentType; }
    const QString& href() const { return m_href; }
    void setHref(const QString& href) { m_href = href; }
    const QString& folderId() const { return m_folderId; }
    void setFolderId(const QString& folderId) { m_folderId = folderId; }
    const QString& md5() const { return m_md5; }
    void setMd5(const QString& md5) { m_md5 = md5; }
    const QString& checksum() const { return m_checksum; }
    void setChecksum(const QString& checksum) { m_checksum = checksum; }
    const QString& mainChecksum() const { return m_mainChecksum; }
    void setMainChecksum(const QString& mainChecksum) { m_mainChecksum = mainChecksum; }
    const QString& client() const { return m_client; }
    void setClient(const QString& client) { m_client = client; }
    qint64 nrStreams() const { return m_nrStreams; }
    // Takes an int although the getter returns qint64, so copying the value from one record to
    // another needs a cast.
    void setNrStreams(int nrStreams) { m_nrStreams = nrStreams; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    const QString& action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    bool isFavorite() const { return m_favorite; }
    void setFavorite(bool favorite) { m_favorite = favorite; }
    bool isResumeUpload() const { return m_resumeUpload; }
    void setResumeUpload(bool resumeUpload) { m_resumeUpload = resumeUpload; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }
    bool isCompressed() const { return m_compressed; }
    void setCompressed(bool compressed) { m_compressed = compressed; }
    const QString& favoriteId() const { return m_favoriteId; }
    void setFavoriteId(const QString& favoriteId) { m_favoriteId = favoriteId; }

    // ---- Parsers; each returns a new record that the caller owns ----
    static CloudFileInfo* fromPortsXML(const QDomElement& element);
    static CloudFileInfo* fromFavoritePortsXML(const QDomElement& element);
    static CloudFileInfo* fromStreamXML(const QDomNode& node);
    static CloudFileInfo* fromAtomEntry(const QDomElement& entry);
    static CloudFileInfo* fromAtomEntryClientTimes(const QDomElement& entry);

    // Applies the naming rule of encrypted documents to a title: a title
    // ending in ".cse" loses that ending and marks the record encrypted.
    void setNameFromTitle(const QString& title);

private:
    // Both times are invalid QDateTime values until a parser finds one.
    QDateTime m_created;
    QDateTime m_modified;
    QString m_contentType;
    QString m_href;
    QString m_folderId;
    QString m_md5;
    QString m_checksum;
    QString m_mainChecksum;
    QString m_client;
    // A document without dc:nrStreams counts as having one stream; text that is not a number gives
    // 0.
    qint64 m_nrStreams = 1;
    qint64 m_size = 0;
    QString m_action;
    bool m_favorite = false;
    bool m_resumeUpload = false;
    // Tells apart two documents with the same name: "x" and "x.cse" are both named "x", and only
    // this flag differs.
    bool m_encrypted = false;
    bool m_compressed = false;
    QString m_favoriteId;
};

#endif // CLOUDFILEINFO_H
