/*
 * Lays two sibling layers over each other: a half-transparent black one, and one that holds a
 * white box with the spinner and the texts. The constructor builds everything once; showLoading()
 * and hideLoading() then only change texts, switch the spinner's timer and toggle visibility.
 */
#include "gui/widgets/loadingwidget.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "gui/widgets/progressspinner.h"

namespace {

const int kNoMaximum = 16777215;

QSpacerItem* expandingSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void setExpanding(QWidget* w, int minWidth, int minHeight)
{
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w->setMinimumSize(minWidth, minHeight);
    w->setMaximumSize(kNoMaximum, kNoMaximum);
}

QLabel* label(QWidget* parent, const QString& text, const QString& style)
{
    QLabel* l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

} // namespace

LoadingWidget::LoadingWidget(QWidget* parent)
    : QWidget(parent)
{
    setExpanding(this, 630, 482);

    QVBoxLayout* mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    m_dimLayer = new QWidget(this);
    setExpanding(m_dimLayer, 0, 0);
    m_dimLayer->setStyleSheet(QStringLiteral("QWidget { background-color: black; }"));
    // The effect fades the whole widget with its children. The box therefore sits in a sibling
    // layer, where it stays opaque.
    QGraphicsOpacityEffect* dim = new QGraphicsOpacityEffect(m_dimLayer);
    dim->setOpacity(0.5);
    m_dimLayer->setGraphicsEffect(dim);
    new QHBoxLayout(m_dimLayer);
    mainLayout->addWidget(m_dimLayer);

    // Above the dim layer, outside the layout: the white box, centred.
    m_contentLayer = new QWidget(this);
    // Siblings created later are stacked on top, so this layer must be made after the dim layer.
    setExpanding(m_contentLayer, 630, 482);
    m_contentLayer->setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    QHBoxLayout* contentLayout = new QHBoxLayout(m_contentLayer);

    m_box = new QWidget(m_contentLayer);
    setExpanding(m_box, 0, 0);
    m_box->setStyleSheet(
        QStringLiteral("QWidget { background-color: white; border-radius: 10px; border: 1px solid #fff; }"));
    QGraphicsDropShadowEffect* shadow = new QGraphicsDropShadowEffect(m_box);
    shadow->setOffset(4.0, 4.0);
    m_box->setGraphicsEffect(shadow);
    contentLayout->addItem(expandingSpacer());
    // The alignment holds the box to its size hint; without it the expanding policy would stretch
    // it over the space it is given. The equal spacers on both sides keep it in the middle.
    contentLayout->addWidget(m_box, 0, Qt::AlignCenter);
    contentLayout->addItem(expandingSpacer());

    m_spinner = new ProgressSpinner(m_box);
    m_spinner->setSize(50, 50);
    m_spinner->setColor(QColor(0, 0, 0, 255));
    // This text and the next two are placeholders that showLoading() replaces before it shows the
    // overlay.
    m_text = label(m_box, QStringLiteral("Text label"),
                   QStringLiteral("QLabel { color: black; font-size: 12px; font-weight: bold;}"));
    m_info = label(m_box, QStringLiteral("Info Label"), QStringLiteral("QLabel { color: black; font-size: 11px; }"));
    m_moreInfo = label(m_box, QStringLiteral("More info label"),
                       QStringLiteral("QLabel { color: black; font-size: 11px; }"));

    QVBoxLayout* boxLayout = new QVBoxLayout(m_box);
    boxLayout->addItem(expandingSpacer());
    // The casts give the list one element type, which the loop needs to deduce it from a braced
    // list.
    for (QWidget* w : {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_text),
                       static_cast<QWidget*>(m_info), static_cast<QWidget*>(m_moreInfo)})
        boxLayout->addWidget(w, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    boxLayout->addItem(expandingSpacer());
}

LoadingWidget::~LoadingWidget()
{
    // Deleting a child takes it off its parent's list, so QWidget's destructor does not delete it
    // again. The box, spinner and labels go with the content layer.
    delete m_dimLayer;
    delete m_contentLayer;
}

void LoadingWidget::showLoading(const QString& text, const QString& info, const QString& moreInfo)
{
    m_text->setText(text);
    m_info->setText(info);
    m_moreInfo->setText(moreInfo);
    // A call while the overlay is already up replaces the texts and restarts the turn from angle
    // 0, on the same timer.
    m_spinner->startAnimation();
    show();
}

void LoadingWidget::hideLoading()
{
    // Without this the timer would go on firing behind a hidden overlay.
    m_spinner->stopAnimation();
    hide();
}
