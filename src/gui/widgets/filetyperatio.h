#ifndef FILETYPERATIO_H
#define FILETYPERATIO_H

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include "gui/widgets/barchart.h"

// The framed panel with one coloured bar per file category: how much of
// the user's synced data is documents, pictures, music, video and other.
class FiletypeRatio : public QFrame
{
public:
    FiletypeRatio(int width, int height);

    void setCategorySize(const QString& category, qint64 size);
    void addCategory(const QString& category, qint64 size);
    void retranslate();

    static QString categoryIcon(const QString& category);
    const BarChart& chart() const { return m_chart; }

private:
    QVBoxLayout m_mainLayout;
    QVBoxLayout m_lowerLayout;
    QHBoxLayout m_titleLayout;
    QLabel m_titleLabel;
    QLabel m_sizeLabel;
    BarChart m_chart;
    int m_colorCounter = 0;
    QSpacerItem* m_spacer;
};

#endif // FILETYPERATIO_H
