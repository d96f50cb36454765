/*
 * Builds the band across the top of a window: a picture with controls laid over it, either the
 * user name, quota bar and link buttons of the main window or the title and optional icon of a
 * dialog. The constructor picks one set by kind, so the pointers of the other set stay null; the
 * setters test them and do nothing in a header that lacks the control. The user controls start
 * hidden until showUserControls() is called. Button clicks are passed on as the header's own
 * signals, and dragging with the left button moves the whole window.
 */
#include "gui/mainwindow/appheader.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "records/user/user.h"
#include "foundation/utils/utility.h"

namespace {

const char kLogo[] = ":/quorvel/resources/Icons for Quorvel/Quorvel_73756.png";
const char kBand[] = ":/quorvel/resources/Icons for Quorvel/BlueTopLine.png";

const char kBlueQuota[] =
    "QProgressBar::chunk{ background-color:qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(131, 175, 220, 255), stop:1 rgba(123, 205, 228, 255));} "
    "QProgressBar{background-color:#FFF;border:1px solid #C8C8C8; margin-left:6px;margin-right:6px;}";
const char kRedQuota[] =
    "QProgressBar::chunk{ background-color:qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(222, 95, 95, 255), stop:1 rgba(218, 58, 58, 255));} "
    "QProgressBar{background-color:#FFF;border:1px solid #C8C8C8; margin-left:6px;margin-right:6px;}";
// The style the bar has before any quota is known.
const char kInitialQuota[] =
    "QProgressBar::chunk{ background-color:qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
    "stop:0 rgba(131, 175, 220, 255), stop:1 rgba(123, 205, 228, 255));} "
    "QProgressBar{background-color:#FFF; border:1px solid #C8C8C8; margin-left:6px;margin-right:6px;}";

const char kLinkButtonStyle[] =
    "QToolButton {border: none;padding-left:1px;}QToolButton:pressed {border:none;padding-bottom:0px;}"
    "QToolButton:hover {text-decoration:underline;} QToolButton {color: white; font-family:\"Tahoma\"; "
    "font-size:10px;}";
// Differs from kLinkButtonStyle only in the font family, so a change of size or colour has to be
// made in both.
const char kLogoutButtonStyle[] =
    "QToolButton {border: none; padding-left:1px;}QToolButton:pressed {border:none;padding-bottom:0px;}"
    "QToolButton:hover {text-decoration:underline;} QToolButton {color: white; font-family:\"Lucida Grande\"; "
    "font-size:10px;}";
const char kUserButtonStyle[] =
    "QToolButton {border: none; padding-left:1px; padding-bottom: 1px;} QToolButton {color: white; "
    "font-family:\"Tahoma\"; font-size:12px; font-weight: bold;} QToolButton:pressed "
    "{border:none;padding-bottom:0px;}QToolButton:hover {text-decoration:underline;}";

// Width limit of the picture by header kind; kinds above 4 have none.
int pictureMaximumWidth(unsigned int kind)
{
    switch (kind) {
    case 0: return 660;
    case 1:
    case 2: return 630;
    case 3: return 737;
    case 4: return 550;
    default: return QWIDGETSIZE_MAX;
    }
}

// The button comes back hidden and without text: showUserControls() reveals it, and its label is
// set later by buildUserControls() or retranslate(). The parent owns it.
QToolButton* linkButton(QWidget* parent, const char* style)
{
    QToolButton* b = new QToolButton(parent);
    b->setStyleSheet(QString::fromLatin1(style));
    b->setCursor(Qt::PointingHandCursor);
    b->hide();
    return b;
}

// Stretches sideways in every use; only the vertical policy differs. The layout that receives the
// item takes ownership of it.
QSpacerItem* spacer(int w, int h, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, vertical);
}

} // namespace

// A null user is accepted: the tooltip then carries an empty name. The pointer is kept and read
// again on each retranslate(), so the user has to outlive those calls.
AppHeader::AppHeader(unsigned int kind, User* user, const QString& title, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_pictureLabel(new QLabel(this))
    , m_iconLabel(new QLabel(this))
    , m_user(user)
{
    Q_UNUSED(compact)
    m_iconLabel->hide();
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(56);
    setStyleSheet(QStringLiteral("QWidget {background:none;}"));

    // The title decides the picture, not the kind: an empty title gives the logo at its own size,
    // any other the band stretched to 737 x 56, which is the width limit of kind 3 and the fixed
    // height of the header.
    if (title.isEmpty())
        m_pictureLabel->setPixmap(Utility::cachedPixmap(QString::fromLatin1(kLogo)));
    else
        m_pictureLabel->setPixmap(Utility::cachedPixmap(QString::fromLatin1(kBand))
                                      .scaled(737, 56, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_grid.setContentsMargins(0, 0, 0, 0);
    m_spacerRow.setContentsMargins(0, 0, 0, 0);
    m_spacerRow.addItem(spacer(20, 20, QSizePolicy::Minimum));
    // The picture, the spacer row and the controls row share cell (0, 0), so they overlap instead
    // of lying side by side. The picture label is the first child created, which keeps it beneath
    // the labels and buttons made after it; created last, it would cover them.
    m_grid.addWidget(m_pictureLabel, 0, 0);
    m_grid.addLayout(&m_spacerRow, 0, 0);

    m_pictureLabel->setMaximumWidth(pictureMaximumWidth(kind));
    // The header fits whatever width its window gives it (the main window is
    // narrower than the logo): the picture is cut at the right instead of
    // widening the window.
    m_pictureLabel->setMinimumWidth(1);
    // The follow dialog's width follows its pages and fonts: its band takes
    // all of it, to the right edge, and asks for none itself.
    if (kind == 3)
        m_pictureLabel->setSizePolicy(QSizePolicy::Ignored, m_pictureLabel->sizePolicy().verticalPolicy());
    // Kinds above 4 get neither set of controls, only the picture, and setTitle() and setIcon()
    // then have no effect.
    if (kind == 0)
        buildUserControls();
    else if (kind <= 4)
        buildTitle(title);
    m_grid.addLayout(&m_controlsRow, 0, 0, Qt::AlignVCenter);

    // Gives Logout, Settings and Upgrade their first text, so it has to come after the controls
    // are built.
    retranslate();
    setLayout(&m_grid);
}

void AppHeader::buildTitle(const QString& title)
{
    m_titleLabel = new QLabel(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    m_titleLabel->setFont(font);
    m_titleLabel->setText(title);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel {margin-left: 10px;color:white; background:transparent;}"));
    m_titleLabel->setAlignment(Qt::AlignLeft);
    m_controlsRow.addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

// The row runs from the About button over a stretch to a column at the right, which stacks the
// user name, the quota bar and the three link buttons.
void AppHeader::buildUserControls()
{
    m_logoutButton = linkButton(this, kLogoutButtonStyle);
    m_upgradeButton = linkButton(this, kLinkButtonStyle);
    m_settingsButton = linkButton(this, kLinkButtonStyle);
    m_userButton = linkButton(this, kUserButtonStyle);
    m_userButton->setText(QStringLiteral("Username"));

    m_quotaBar = new QProgressBar(this);
    m_quotaBar->setAlignment(Qt::AlignCenter);
    QFont quotaFont(QStringLiteral("sans-serif"));
    quotaFont.setPixelSize(9);
    m_quotaBar->setFont(quotaFont);
    m_quotaBar->setFixedHeight(14);
    // setQuota() hands over a percentage, so the scale ends at 100. The value below is just a
    // starting one.
    m_quotaBar->setMaximum(100);
    m_quotaBar->setValue(40);
    m_quotaBar->setStyleSheet(QString::fromLatin1(kInitialQuota));
    m_quotaBar->hide();

    // Invisible, over the logo: a click on the logo opens About.
    m_aboutButton = new QPushButton(this);
    // This button is not part of userControls(), so it stays visible and clickable while the
    // others are hidden. It also takes the mouse presses in its 280 x 50 area, so a drag cannot
    // begin there.
    m_aboutButton->setFlat(true);
    m_aboutButton->setFixedSize(280, 50);
    m_aboutButton->setStyleSheet(QStringLiteral(
        "QPushButton {margin-left:10px;background:transparent;} QPushButton::focus { border:none;outline:none; } "));
    m_aboutButton->setToolTip(tr("About Quorvel Sync"));
    m_aboutButton->setCursor(Qt::PointingHandCursor);

    for (QBoxLayout* l : {static_cast<QBoxLayout*>(&m_controlsRow), static_cast<QBoxLayout*>(&m_userColumn),
                          static_cast<QBoxLayout*>(&m_buttonsRow), static_cast<QBoxLayout*>(&m_userRow),
                          static_cast<QBoxLayout*>(&m_quotaRow)})
        l->setSpacing(0);
    m_controlsRow.addWidget(m_aboutButton);
    m_controlsRow.addItem(spacer(2, 2, QSizePolicy::Minimum));
    m_controlsRow.addLayout(&m_userColumn);
    m_controlsRow.setContentsMargins(0, 0, 8, 0);

    m_userRow.addWidget(m_userButton);
    m_userRow.addItem(spacer(2, 5, QSizePolicy::Fixed));
    m_quotaRow.addWidget(m_quotaBar);
    m_buttonsRow.addWidget(m_upgradeButton);
    m_buttonsRow.addItem(spacer(2, 2, QSizePolicy::Minimum));
    m_buttonsRow.addWidget(m_settingsButton);
    m_buttonsRow.addItem(spacer(2, 2, QSizePolicy::Minimum));
    m_buttonsRow.addWidget(m_logoutButton);

    m_userColumn.addItem(spacer(1, 8, QSizePolicy::Maximum));
    m_userColumn.addLayout(&m_userRow);
    m_userColumn.addItem(spacer(2, 2, QSizePolicy::Maximum));
    m_userColumn.addLayout(&m_quotaRow);
    m_userColumn.addLayout(&m_buttonsRow);
    m_userColumn.addItem(spacer(2, 8, QSizePolicy::Maximum));

    // The targets are signals of the header in spite of their names: each click is emitted again
    // for the window to handle.
    connect(m_aboutButton, &QPushButton::clicked, this, &AppHeader::onAboutClicked);
    connect(m_settingsButton, &QToolButton::clicked, this, &AppHeader::onOptionsClicked);
    connect(m_userButton, &QToolButton::clicked, this, &AppHeader::onUsernameClicked);
    connect(m_logoutButton, &QToolButton::clicked, this, &AppHeader::onLogoutClicked);
    connect(m_upgradeButton, &QToolButton::clicked, this, &AppHeader::onMoreSpaceClicked);
}

void AppHeader::setTitle(const QString& title)
{
    if (m_titleLabel)
        m_titleLabel->setText(title);
}

// Puts the icon to the left of the title. It can be called again: the first call finds the title
// alone in the row, a later one finds icon, title and spacer, and both empty the row before
// filling it anew.
void AppHeader::setIcon(const QPixmap& pixmap)
{
    if (!m_titleLabel)
        return;
    // Take the row apart up to the first item without a widget; the widgets
    // stay children of the header and are put back below.
    while (m_controlsRow.count() > 0) {
        QLayoutItem* item = m_controlsRow.takeAt(0);
        const bool hadWidget = item->widget() != nullptr;
        // Deletes the layout's item, not the widget in it. This suits a title row, which holds
        // just widgets and a spacer; the row of kind 0 also holds the member layout m_userColumn,
        // which must not be deleted, and the check for m_titleLabel keeps that row out of here.
        delete item;
        if (!hadWidget)
            break;
    }
    m_iconLabel->setPixmap(pixmap);
    m_iconLabel->setStyleSheet(QStringLiteral("margin-left:5px;"));
    m_iconLabel->show();
    m_titleLabel->setAlignment(Qt::AlignLeft);
    m_controlsRow.addWidget(m_iconLabel, 0, Qt::AlignLeft);
    m_titleLabel->setStyleSheet(QStringLiteral("margin-top:15px;color:#FFF;"));
    m_controlsRow.addWidget(m_titleLabel, 0, Qt::AlignLeft);
    m_controlsRow.addItem(new QSpacerItem(20, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Only the button shows the given name. The tooltip is rebuilt from m_user, so the user object
// should already carry the new name when this is called.
void AppHeader::setUserName(const QString& name)
{
    if (m_userButton)
        m_userButton->setText(tr("%1").arg(name));
    retranslate();
}

// Sets the translated texts again after a change of language. The dialog title is not touched,
// because its text comes from the caller through setTitle().
void AppHeader::retranslate()
{
    if (m_userButton)
        m_userButton->setToolTip(
            tr("Logged in as %1. Click to open Quorvel Web Access and be able to manage your files online.")
                .arg(m_user ? m_user->userName() : QString()));
    if (m_logoutButton)
        m_logoutButton->setText(tr("Logout"));
    if (m_settingsButton)
        m_settingsButton->setText(tr("Settings"));
    if (m_upgradeButton)
        m_upgradeButton->setText(tr("Upgrade"));
}

void AppHeader::setQuota(qint64 total, qint64 used)
{
    if (!m_quotaBar)
        return;
    // Without a known total there is nothing to divide by, so the bar is shown empty and blue.
    if (total <= 0) {
        m_quotaBar->setValue(0);
        m_quotaBar->setStyleSheet(QString::fromLatin1(kBlueQuota));
        return;
    }
    // The bar gets the percentage cut to a whole number, but the colour is chosen from the exact
    // one: 45 of 50 is 90.0 and stays blue, while 181 of 200 is 90.5, shows as 90 and turns red.
    const double percent = static_cast<double>(used) * 100.0 / static_cast<double>(total);
    m_quotaBar->setValue(static_cast<int>(percent));
    m_quotaBar->setStyleSheet(QString::fromLatin1(percent > 90 ? kRedQuota : kBlueQuota));
}

void AppHeader::setQuotaFormat(const QString& format)
{
    if (m_quotaBar)
        m_quotaBar->setFormat(format);
}

// Leaves out controls that were not built, so showing or hiding them does nothing in a dialog's
// header.
QList<QWidget*> AppHeader::userControls() const
{
    QList<QWidget*> controls;
    for (QWidget* w : {static_cast<QWidget*>(m_userButton), static_cast<QWidget*>(m_logoutButton),
                       static_cast<QWidget*>(m_settingsButton), static_cast<QWidget*>(m_upgradeButton),
                       static_cast<QWidget*>(m_quotaBar)})
        if (w)
            controls << w;
    return controls;
}

void AppHeader::showUserControls()
{
    for (QWidget* w : userControls())
        w->show();
}

void AppHeader::hideUserControls()
{
    for (QWidget* w : userControls())
        w->hide();
}

void AppHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window()) {
        m_dragging = true;
        // Positions are kept in screen coordinates. The header moves along with its window, so
        // positions relative to it would shift during the drag.
        m_dragPoint = event->globalPos();
    }
}

void AppHeader::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_dragging && window()) {
        const QPoint delta = event->globalPos() - m_dragPoint;
        window()->move(window()->pos() + delta);
        // The next step is measured from here. A press at (100, 100) and a move to (110, 105)
        // shift the window by (10, 5); without this line the following move would add that
        // distance a second time.
        m_dragPoint = event->globalPos();
    }
}

void AppHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window())
        m_dragging = false;
}
