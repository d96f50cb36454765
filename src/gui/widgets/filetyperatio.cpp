/*
 * Builds a fixed-size frame around a bar chart and decides how a category looks in it. Sizes
 * arrive through setCategorySize, which updates an existing bar or hands a new category to
 * addCategory; that picks the next colour pair and the icon. The chart is given the values, while
 * the frame itself keeps only its position in the colour cycle.
 */
#include "gui/widgets/filetyperatio.h"

#include <QCoreApplication>

#include "foundation/utils/utility.h"

namespace {

// The cycle of bar colours a new category takes, in order.
const struct {
    const char* bar;
    const char* top;
} kColors[] = {
    {":/resources/bar_blue.png", ":/resources/bar_blue_top.png"},
    {":/resources/bar_lightblue.png", ":/resources/bar_lightblue_top.png"},
    {":/resources/bar_red.png", ":/resources/bar_red_top.png"},
    {":/resources/bar_green.png", ":/resources/bar_green_top.png"},
    {":/resources/bar_purple.png", ":/resources/bar_purple_top.png"},
};
const int kColorCount = int(sizeof(kColors) / sizeof(kColors[0]));

const struct {
    const char* category;
    const char* icon;
} kIcons[] = {
    {"Documents", ":/resources/document.png"},
    {"Pictures", ":/resources/photos.png"},
    {"Music", ":/resources/music.png"},
    {"Video", ":/resources/movie.png"},
};

} // namespace

// A panel of 300 by 200 gives the chart 280 by 153; the rest is left for margins, spacing and the
// spacer.
FiletypeRatio::FiletypeRatio(int width, int height)
    : m_chart(width - 20, height - 47)
    , m_spacer(new QSpacerItem(1, 4, QSizePolicy::Fixed, QSizePolicy::Fixed))
{
    setContentsMargins(0, 0, 0, 0);
    setMinimumSize(width, height);
    setMaximumSize(width, height);
    // The name must match the selector in the sheet below. It limits the rule to this frame, since
    // QLabel is a QFrame too and a plain QFrame rule would match the labels.
    setObjectName(QStringLiteral("topFrame"));
    setStyleSheet(QStringLiteral("QFrame#topFrame {border-width: 0px; border-style: inset; border-color: #999999; "
                                 "border-radius: 7px;background:transparent;")
                  + QStringLiteral("image-position: center") + QStringLiteral("}"));

    QFont font;
    font.setPixelSize(12);
    m_titleLabel.setText(QCoreApplication::translate("QObject", "Total synced files"));
    m_titleLabel.setStyleSheet(QStringLiteral("background:transparent;"));
    m_titleLabel.setFont(font);
    m_titleLayout.addWidget(&m_titleLabel);
    m_sizeLabel.setText(Utility::readableFileSize(0));
    m_sizeLabel.setFont(font);
    m_sizeLabel.setStyleSheet(QStringLiteral("background:transparent;"));
    // The title and size labels stay out of the layout: the panel shows the
    // chart alone, as the window around it has its own caption.
    m_titleLabel.hide();
    m_sizeLabel.hide();

    m_lowerLayout.setSpacing(2);
    m_chart.setStyleSheet(QStringLiteral("background:transparent;"));

    m_mainLayout.setContentsMargins(7, 4, 10, 2);
    m_mainLayout.setSpacing(6);
    m_mainLayout.addWidget(&m_chart);
    m_mainLayout.addLayout(&m_lowerLayout);
    // The layout owns the spacer from here on, so the class must not delete it.
    m_mainLayout.addItem(m_spacer);
    setLayout(&m_mainLayout);
}

QString FiletypeRatio::categoryIcon(const QString& category)
{
    // The match is exact and case-sensitive: "Music" finds its icon, while "music" gets the folder
    // icon like any unlisted category.
    for (const auto& entry : kIcons)
        if (category == QLatin1String(entry.category))
            return QString::fromLatin1(entry.icon);
    return QStringLiteral(":/resources/folder2.png");
}

void FiletypeRatio::setCategorySize(const QString& category, qint64 size)
{
    if (m_chart.contains(category))
        m_chart.setValue(category, size);
    else
        addCategory(category, size);
}

// Does not look for an existing bar, so setCategorySize is the call to use when the category may
// already be there.
void FiletypeRatio::addCategory(const QString& category, qint64 size)
{
    const auto& color = kColors[m_colorCounter];
    m_chart.addBar(category, QString::fromLatin1(color.bar), QString::fromLatin1(color.top),
                   categoryIcon(category), size);
    // Wraps after the last colour: with five pairs the index runs from 0 to 4, and the sixth
    // category is blue again.
    m_colorCounter = (m_colorCounter + 1) % kColorCount;
}

void FiletypeRatio::retranslate()
{
    // The context is named by hand because the class has no Q_OBJECT of its own. Context and text
    // must stay the same as in the constructor.
    m_titleLabel.setText(QCoreApplication::translate("QObject", "Total synced files"));
    m_chart.retranslate();
}
