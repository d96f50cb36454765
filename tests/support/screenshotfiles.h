#pragma once
// What every screenshot test shares: where the pictures go and the check that
// something was drawn at all.
#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>

inline QString shotPath(const QString& name)
{
    const QString dir = QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Distinct colours on every second pixel of every second row: a flat or
// empty picture has only a few.
inline int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
