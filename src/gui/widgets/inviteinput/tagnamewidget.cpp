/*
 * Builds a chip from a label and a small button, and turns a click on the button into a removeItem
 * signal with the chip's id. The constructor only stores the texts and creates the mapper and the
 * layout; createTag() makes the children and the connections, so button() and label() return null
 * until it has run. A click goes from the button to the mapper, on to onRemove() as a string, and
 * out as removeItem.
 */
#include "gui/widgets/inviteinput/tagnamewidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalMapper>

#include "gui/widgets/styledpaint.h"

TagNameButton::TagNameButton(const QString& text, const QString& name, QWidget* parent)
    : QPushButton(text, parent)
    , m_name(name)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

TagNameButton::~TagNameButton() = default;

TagNameWidget::TagNameWidget(const QString& name, const QString& removeId, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_removeId(removeId)
    , m_mapper(new QSignalMapper(this))
    , m_layout(new QHBoxLayout(this))
{
}

TagNameWidget::~TagNameWidget() = default;

// Call it once: a second call would add another label and button to the same layout.
void TagNameWidget::createTag()
{
    m_button = new TagNameButton(QStringLiteral("x"), m_name, this);
    m_label = new QLabel(m_name, this);
    m_label->setStyleSheet(QStringLiteral("border: 0px solid white; border-radius:0px;padding:2px;margin:0px;"
                                          "background:transparent;font-family:Tahoma;font-size:11px;"));
    m_button->setStyleSheet(QStringLiteral("border: 0px solid white; padding:2px;border-radius:0px;"
                                           "padding-bottom:4px;padding-right:4px; background:transparent;"
                                           "color:gray;font-weight:bold;"));
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_button);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);
    setObjectName(QStringLiteral("tagNameWidget"));
    qDebug() << "btn" << m_button->geometry() << m_button->geometry().left() << m_button->geometry().right();
    qDebug() << "lbl" << m_label->geometry() << m_label->geometry().left() << m_label->geometry().right();

    connect(m_button, &QPushButton::clicked, m_mapper, QOverload<>::of(&QSignalMapper::map));
    // clicked carries no id, so the mapper supplies the one stored here for this button.
    m_mapper->setMapping(m_button, m_removeId);
    connect(m_mapper, &QSignalMapper::mappedString, this, &TagNameWidget::onRemove);
}

void TagNameWidget::onRemove(QString removeId)
{
    // The chip neither hides nor deletes itself; that is left to whoever receives the signal.
    emit removeItem(removeId);
}

void TagNameWidget::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}
