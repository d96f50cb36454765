#ifndef BARCHART_H
#define BARCHART_H

#include <QList>
#include <QPixmap>
#include <QWidget>

// A painted column chart: one bar per named category, scaled to the largest
// value, with its picture and label under the baseline and its size above.
class BarChart : public QWidget
{
public:
    BarChart(int width, int height);
    ~BarChart() override;

    void addBar(const QString& name, const QString& barImage, const QString& topImage,
                const QString& icon, qint64 value);
    void setValue(const QString& name, qint64 value);
    // The value of the bar of that name; -1 when there is none.
    qint64 value(const QString& name) const;
    bool contains(const QString& name) const;
    void clear();
    void retranslate();

    // Geometry of the bars as painted, for the owner and for checks.
    int barCount() const { return m_bars.size(); }
    int barHeight(int index) const;
    int barLeft(int index) const;
    QString label(int index) const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Bar {
        QString name;
        QString label;
        QPixmap bar;
        QPixmap top;
        QPixmap icon;
        qint64 value = 0;
    };
    static QString labelFor(const QString& name);
    qint64 largestValue() const;

    QList<Bar*> m_bars;
    int m_barWidth = 0;
    int m_width;
    int m_height;
};

#endif // BARCHART_H
