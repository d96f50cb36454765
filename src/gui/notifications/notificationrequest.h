#ifndef NOTIFICATIONREQUEST_H
#define NOTIFICATIONREQUEST_H

#include <QList>
#include <QObject>
#include <QString>

// One balloon worth telling the user: its title, message, what it is about
// (requests of one type and key merge while they wait) and the folder a
// click opens. Owns the requests merged into it.
class NotificationRequest : public QObject
{
    Q_OBJECT

public:
    enum Type { WsInvite = 0, NewContentInFav = 1, NewContentInSf = 2 };

    explicit NotificationRequest(int type, QObject* parent = nullptr);
    ~NotificationRequest() override;

    virtual QString key() const { return QString(); }
    virtual QString target() const { return QString(); }
    virtual bool merge(NotificationRequest* other);
    virtual void buildMessage() {}

    int type() const { return requestType; }
    QString title() const { return requestTitle; }
    QString message() const { return requestMessage; }
    bool isClicked() const { return clicked; }
    void setClicked(bool on) { clicked = on; }
    int mergedCount() const { return merged.size(); }

    // The text after the last "/" (else after the last "\\", else all).
    static QString lastPart(const QString& path);
    // The text before the last "/" (all of it without one).
    static QString folderPart(const QString& path);

protected:
    bool clicked = false;
    int requestType;
    QString requestTitle;
    QString requestMessage;
    QList<NotificationRequest*> merged;
};

class NotificationRequestWsInvite : public NotificationRequest
{
public:
    NotificationRequestWsInvite(int webShareType, QString webShareId, QString webShareName,
                                QString sharingUserName, QString sharingFirstName,
                                QString sharingLastName, QObject* parent = nullptr);
    QString key() const override { return webShareId; }
    bool merge(NotificationRequest*) override { return false; }
    void buildMessage() override;
    QString webShareTypeText() const;

    int webShareType;
    QString webShareId, webShareName, sharingUserName, sharingFirstName, sharingLastName;
};

class NotificationRequestNewContentInFav : public NotificationRequest
{
public:
    NotificationRequestNewContentInFav(QString favoriteId, QString favoriteName, QString addingUser,
                                       QString fileName, QString fileAction,
                                       QObject* parent = nullptr);
    QString key() const override { return favoriteId; }
    QString target() const override { return folderPart(fileName); }
    void buildMessage() override;

    QString favoriteId, favoriteName, addingUser, fileName, fileAction, filePart;
};

class NotificationRequestNewContentInSF : public NotificationRequest
{
public:
    NotificationRequestNewContentInSF(QString rootId, QString syncFolderPath, QString filePath,
                                      QString fileActionStr, QObject* parent = nullptr);
    QString key() const override { return rootId; }
    QString target() const override { return folderPart(filePath); }
    void buildMessage() override;

    QString rootId, syncFolderPath, filePath, fileAction, folderName, filePart;
};

#endif // NOTIFICATIONREQUEST_H
