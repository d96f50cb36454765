#ifndef URLCATCHER_H
#define URLCATCHER_H

#include <QList>
#include <QObject>
#include <QUrl>

// Catches the pages a test's code opens instead of starting a browser:
// register it with QDesktopServices::setUrlHandler for the schemes.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

#endif // URLCATCHER_H
