#ifndef IMAGEGEN_CATALOGUE_H
#define IMAGEGEN_CATALOGUE_H

#include <QImage>
#include <QList>
#include <QString>
#include <functional>

// One picture of the client: the resource path the code loads it by, its
// size in pixels and the function that paints it onto a transparent image.
struct Picture {
    QString path;
    int width;
    int height;
    std::function<void(QImage&)> draw;
};

QList<Picture> catalogue();

#endif // IMAGEGEN_CATALOGUE_H
