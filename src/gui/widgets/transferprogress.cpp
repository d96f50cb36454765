/*
 * Paints a horizontal bar from pictures: two end caps, a stretched background, the overall fill
 * and the current item's strip, with a line of text on top. The constructor picks the picture set
 * and takes the bar's measures from it. The setters only store values, and paintEvent() works out
 * the widths from them on every paint, so a resize needs no extra handling. The text and the
 * choice of fill come from text() and percentage(), which callers can read too.
 */
#include "gui/widgets/transferprogress.h"

#include <QPainter>

#include "foundation/utils/utility.h"

namespace {

// The nine pictures of one variant, in member order.
struct ImageSet {
    const char* background;
    const char* start;
    const char* stop;
    const char* fill;
    const char* fillEnd;
    const char* highFill;
    const char* highFillEnd;
    const char* current;
    const char* currentEnd;
};

// The normal and the high fill name the same pictures here, so high usage changes the colour only
// in the small variant.
const ImageSet kBig = {
    ":/resources/progress_big_gray.png", ":/resources/progress_big_gray_start.png",
    ":/resources/progress_big_gray_stop.png", ":/resources/progress_big_green.png",
    ":/resources/progress_big_green_stop.png", ":/resources/progress_big_green.png",
    ":/resources/progress_big_green_stop.png", ":/resources/progress_current_big_blue.png",
    ":/resources/progress_current_big_blue_stop.png"};

const ImageSet kSmall = {
    ":/resources/progress_small_gray.png", ":/resources/progress_small_gray_start.png",
    ":/resources/progress_small_gray_stop.png", ":/resources/progress_small_green.png",
    ":/resources/progress_small_green_stop.png", ":/resources/progress_small_red.png",
    ":/resources/progress_small_red_stop.png", ":/resources/progress_current_small_yellow.png",
    ":/resources/progress_current_small_yellow_stop.png"};

QPixmap load(const char* path)
{
    return Utility::cachedPixmap(QString::fromLatin1(path));
}

// Part of a width, in floating point and cut toward zero; 0 for a total of 0.
int portion(qint64 part, qint64 whole, int width)
{
    if (whole == 0)
        return 0;
    // 1 of 3 over a width of 100 gives 33. Dividing as integers would give 0 for any part smaller
    // than the whole.
    return static_cast<int>(static_cast<double>(part) / static_cast<double>(whole) * width);
}

} // namespace

TransferProgress::TransferProgress(bool showCompleted, bool big)
    : m_showCompleted(showCompleted)
    , m_big(big)
{
    const ImageSet& set = big ? kBig : kSmall;
    m_background = load(set.background);
    m_start = load(set.start);
    m_stop = load(set.stop);
    m_fill = load(set.fill);
    m_fillEnd = load(set.fillEnd);
    m_highFill = load(set.highFill);
    m_highFillEnd = load(set.highFillEnd);
    m_current = load(set.current);
    m_currentEnd = load(set.currentEnd);
    // The height and the cap widths are the pictures' own, so the caps are drawn without
    // stretching.
    m_barHeight = m_background.height();
    m_startWidth = m_start.width();
    m_stopWidth = m_stop.width();
    m_waitingText = tr("Waiting for server response...");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TransferProgress::setProgress(qint64 total, qint64 done)
{
    m_total = total;
    // Only the upper end is limited: 120 of 100 is stored as 100.
    m_done = done > total ? total : done;
    update();
}

void TransferProgress::setCurrentProgress(qint64 total, qint64 done)
{
    m_currentTotal = total;
    // Stored as given, unlike in setProgress(). The caller keeps done within total, or the strip
    // would run past the inner part of the bar.
    m_currentDone = done;
    update();
}

void TransferProgress::setActiveItems(int count)
{
    // Asks for no repaint; the new count shows at the next one, such as the one setProgress()
    // requests.
    m_activeItems = count;
}

void TransferProgress::setShowUsage(bool on)
{
    m_showUsage = on;
}

qint64 TransferProgress::percentage() const
{
    // Multiplied first, since m_done / m_total alone would be 0 until the end. The result is cut,
    // not rounded: 999 of 1000 gives 99, and 80.9 percent counts as 80, which is not yet high
    // usage.
    return m_total > 0 ? m_done * 100 / m_total : 0;
}

QSize TransferProgress::sizeHint() const
{
    // Four pixels taller than the bar. The width of 50 is also the minimum, and the expanding
    // policy lets the bar grow from there.
    return QSize(50, m_barHeight + 4);
}

QSize TransferProgress::minimumSizeHint() const
{
    return sizeHint();
}

QString TransferProgress::text() const
{
    const qint64 percent = percentage();
    // Usage mode comes first, so it shows its line even with showCompleted off, at 0 percent and
    // when full. The percentage is already whole, so its decimal is always 0, as in 45.0.
    if (m_showUsage)
        return tr("Using %1 of %2 (%3%)")
            .arg(Utility::readableFileSize(m_done), Utility::readableFileSize(m_total))
            .arg(static_cast<double>(percent), 0, 'f', 1);
    if (!m_showCompleted)
        return QString();
    if (m_total != 0 && m_done == m_total)
        return QString();
    // Below one full percent there is no line yet: 9 of 1000 gives 0.
    if (percent <= 0)
        return QString();
    // The prefix brings its own separator, so a single item leaves nothing in front of
    // "Completed".
    const QString prefix = m_activeItems > 1 ? tr("Active items: %1 | ").arg(m_activeItems) : QString();
    return tr("%3Completed: %1 of %2")
        .arg(Utility::readableFileSize(m_done), Utility::readableFileSize(m_total), prefix);
}

void TransferProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int inner = w - m_startWidth - m_stopWidth;
    // The inset counts top and bottom together. A 21 pixel bar has a fill of 17 that starts at 2,
    // which leaves 2 pixels free on either side.
    const int fillHeight = m_barHeight - m_fillInset;

    painter.drawPixmap(QRect(0, 0, m_startWidth, m_barHeight), m_start);
    painter.drawPixmap(QRect(m_startWidth, 0, inner, m_barHeight), m_background);
    painter.drawPixmap(QRect(w - m_stopWidth, 0, m_stopWidth, m_barHeight), m_stop);

    // The high-usage fill warns that storage is running out.
    const bool high = m_showUsage && percentage() > 80;
    const int fillWidth = portion(m_done, m_total, inner);
    painter.drawPixmap(QRect(m_startWidth, m_fillTop, fillWidth, fillHeight), high ? m_highFill : m_fill);
    // The end piece covers the fill's last pixel column instead of adding one, so a fill keeps its
    // computed width.
    painter.drawPixmap(QRect(m_startWidth + fillWidth - 1, m_fillTop, 1, fillHeight),
                       high ? m_highFillEnd : m_fillEnd);

    // The current item's fill is a strip along the bottom of the bar: drawn
    // over the whole height it hid the overall fill, and a finished small
    // file made the bar look full at the start of a long run. A sliver of
    // three pixels or less would only look like noise.
    const int currentWidth = portion(m_currentDone, m_currentTotal, inner);
    if (currentWidth > 3) {
        // A fill height of 17 gives a strip of 5 that starts at 14 and ends level with the fill.
        // The minimum of 2 keeps it visible on a very low bar.
        const int stripHeight = qMax(2, fillHeight / 3);
        const int stripTop = m_fillTop + fillHeight - stripHeight;
        painter.drawPixmap(QRect(m_startWidth, stripTop, currentWidth, stripHeight), m_current);
        painter.drawPixmap(QRect(m_startWidth + currentWidth - 1, stripTop, 1, stripHeight), m_currentEnd);
    }

    const QString line = text();
    if (line.isEmpty())
        return;
    painter.setPen(QColor(255, 255, 255));
    QFont font(QStringLiteral("Tahoma"));
    font.setItalic(true);
    font.setPixelSize(m_big ? 9 : 7);
    painter.setFont(font);
    const int top = m_big ? 6 : 2;
    // The text area runs to the bottom of the widget, not of the bar, so it includes the extra
    // pixels from sizeHint().
    const QRect textRect(0, top, w, height() - top);
    const int align = m_showUsage ? Qt::AlignCenter : (Qt::AlignHCenter | Qt::AlignTop);
    painter.drawText(textRect, align, line);
}
