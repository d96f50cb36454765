/*
 * Paints columns side by side, each scaled against the largest value held. The chart owns its Bar
 * records through raw pointers: addBar creates them, clear and the destructor delete them. Adding
 * a bar, setting a value or retranslating stores the data and requests a repaint; paintEvent then
 * works out heights and positions afresh, so a new maximum rescales the other bars too. barHeight
 * and label need an index from 0 to barCount() - 1.
 */
#include "gui/widgets/barchart.h"

#include <QCoreApplication>
#include <QPainter>

#include "foundation/utils/utility.h"

namespace {

// The category words get a translated label; any other name is shown as is.
const char* const kCategoryWords[] = {
    QT_TRANSLATE_NOOP("QObject", "Documents"), QT_TRANSLATE_NOOP("QObject", "Pictures"),
    QT_TRANSLATE_NOOP("QObject", "Music"), QT_TRANSLATE_NOOP("QObject", "Video"),
    QT_TRANSLATE_NOOP("QObject", "Other")};

} // namespace

BarChart::BarChart(int width, int height)
    : m_width(width)
    , m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(width, height);
}

BarChart::~BarChart()
{
    qDeleteAll(m_bars);
}

QString BarChart::labelFor(const QString& name)
{
    for (const char* word : kCategoryWords)
        if (name == QLatin1String(word))
            return QCoreApplication::translate("QObject", word);
    return name;
}

void BarChart::addBar(const QString& name, const QString& barImage, const QString& topImage,
                      const QString& icon, qint64 value)
{
    Bar* bar = new Bar;
    bar->name = name;
    bar->label = labelFor(name);
    bar->bar = Utility::cachedPixmap(barImage);
    bar->top = Utility::cachedPixmap(topImage);
    bar->icon = Utility::cachedPixmap(icon);
    bar->value = value;
    // The first picture with a width sets the column width for the whole chart; later pictures are
    // stretched or squeezed to it.
    if (m_barWidth == 0)
        m_barWidth = bar->bar.width();
    m_bars.append(bar);
    update();
}

// Changes every bar of that name, while value() reads the first match; an unknown name changes
// nothing.
void BarChart::setValue(const QString& name, qint64 value)
{
    for (Bar* bar : qAsConst(m_bars))
        if (bar->name == name)
            bar->value = value;
    update();
}

qint64 BarChart::value(const QString& name) const
{
    for (const Bar* bar : m_bars)
        if (bar->name == name)
            return bar->value;
    return -1;
}

bool BarChart::contains(const QString& name) const
{
    for (const Bar* bar : m_bars)
        if (bar->name == name)
            return true;
    return false;
}

void BarChart::clear()
{
    qDeleteAll(m_bars);
    m_bars.clear();
}

// Labels are rebuilt from the untranslated name, which is also the lookup key, so setValue and
// value keep working after a language switch.
void BarChart::retranslate()
{
    for (Bar* bar : qAsConst(m_bars))
        bar->label = labelFor(bar->name);
    update();
}

QSize BarChart::minimumSizeHint() const
{
    return QSize(40, 100);
}

// Starting from 0 makes an empty chart or one with only negative values give 0, which barHeight
// catches before it divides.
qint64 BarChart::largestValue() const
{
    qint64 largest = 0;
    for (const Bar* bar : m_bars)
        largest = qMax(largest, bar->value);
    return largest;
}

int BarChart::barHeight(int index) const
{
    const qint64 value = m_bars.at(index)->value;
    const qint64 largest = largestValue();
    if (value <= 0 || largest <= 0)
        return 0;
    // The 52 pixels are the 40 below the baseline plus 12 above the tallest column for its size
    // text. At height 152, values 50 and 200 give columns of 25 and 100 pixels.
    return static_cast<int>(static_cast<double>(value) / static_cast<double>(largest) * (m_height - 52));
}

int BarChart::barLeft(int index) const
{
    const int n = m_bars.size();
    // One or two bars are centred on equal fractions of the width: at width 300 and bar width 24,
    // a single bar starts at 138.
    if (n <= 2)
        return static_cast<int>(static_cast<double>(index + 1) / (n + 1) * m_width - m_barWidth / 2);
    if (index == n - 1)
        return m_width - 12 - m_barWidth;
    // From three bars on, 12 pixels stay free at each side and the left edges are spread evenly:
    // with the same sizes, five bars start at 12, 75, 138, 201 and 264.
    return 12 + static_cast<int>(static_cast<double>(index) / (n - 1) * (m_width - 24 - m_barWidth));
}

QString BarChart::label(int index) const
{
    return m_bars.at(index)->label;
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int base = m_height - 40;
    painter.setPen(QColor(66, 66, 66));
    painter.drawLine(0, base, m_width, base);
    painter.setPen(QPen());

    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    for (int i = 0; i < m_bars.size(); ++i) {
        const Bar* bar = m_bars.at(i);
        const int x = barLeft(i);
        const int h = barHeight(i);
        painter.drawPixmap(QRect(x, base - h, m_barWidth, h), bar->bar);
        if (h > 1)
            painter.drawPixmap(QRect(x, base - h, m_barWidth, 2), bar->top);
        painter.drawPixmap(QRect(x, m_height - 35, 24, 24), bar->icon);
        painter.drawText(QRect(QPoint(x - 15, m_height - 12), QPoint(x + m_barWidth + 14, m_height + 2)),
                         Qt::AlignHCenter | Qt::AlignTop, bar->label);
        // For the tallest column h is m_height - 52, so its text box starts at y = 0 and still
        // fits in the widget.
        if (bar->value > 0)
            painter.drawText(QRect(QPoint(x - 15, m_height - 52 - h), QPoint(x + m_barWidth + 14, m_height - 38 - h)),
                             Qt::AlignHCenter | Qt::AlignTop, Utility::readableFileSize(bar->value));
    }
}
