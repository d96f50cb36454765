#ifndef ANSWERPARTS_H
#define ANSWERPARTS_H

#include <QDomDocument>
#include <QDomElement>
#include <QNetworkReply>
#include <QString>

// Readings of the service's XML answers shared by the answer handlers.
namespace AnswerParts {

// The whole body, parsed; an unreadable body gives an empty document.
inline QDomDocument parseBody(QNetworkReply* reply)
{
    QDomDocument document;
    document.setContent(reply->readAll(), false);
    return document;
}

// The number in the text of the first element of that name below root, or
// the default when there is none; text that is no number reads as 0.
inline int firstNumber(const QDomElement& root, const QString& tagName, int fallback)
{
    const QDomNodeList nodes = root.elementsByTagName(tagName);
    if (nodes.isEmpty())
        return fallback;
    return nodes.at(0).toElement().text().trimmed().toInt();
}

} // namespace AnswerParts

#endif // ANSWERPARTS_H
