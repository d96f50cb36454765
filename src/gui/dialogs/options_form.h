/*
 * Builds the widgets and layouts of the options dialog in code and keeps pointers to them for the
 * dialog class. setupUi() makes the outer column, then the header, the middle row with settings on
 * the left and a second column on the right, and the bottom bar; after that it sets the texts and
 * connects the dialog's slots by object name. The widgets belong to their Qt parents, so nothing
 * is deleted here. retranslateUi() can run again after a language change, while setupUi() is for a
 * single call on a dialog without a layout.
 */
#ifndef OPTIONS_FORM_H
#define OPTIONS_FORM_H

// The form of the options dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ui {

// The pointers have no initial value, so none may be read before setupUi() has run. Destroying
// this object leaves the widgets alive.
class Options
{
public:
    // Outer column of the dialog. setupHeader() and setupBottom() add their bars to it, so it has
    // to exist before either is called.
    QVBoxLayout* verticalLayout_8;
    QWidget* headerLayoutWidget;
    QHBoxLayout* headerLayout;
    QLabel* headerLabel;
    QComboBox* localeCombo;
    QWidget* settingsWidget;
    QFrame* speedOptionsContainer;
    QLabel* labelMax;
    QRadioButton* defaultSpeedRadio;
    QRadioButton* maxSpeedRadio;
    QRadioButton* customSpeedRadio;
    QLineEdit* customSpeedEdit;
    QLabel* labelKbps;
    QFrame* schedulerContainer;
    QLabel* labelScheduler;
    QLabel* labelSchedulerDesc;
    QCheckBox* useSchedulerCheckbox;
    QRadioButton* dailyRadio;
    QComboBox* dailyTimeCombo;
    QRadioButton* weeklyRadio;
    QComboBox* weeklyDayCombo;
    QComboBox* weeklyTimeCombo;
    QFrame* autoupdateoption;
    QLabel* lblAutomaticUpdates;
    QRadioButton* automaticRadio;
    QRadioButton* notifyRadio;
    QFrame* frame;
    QLabel* labelAutostart;
    QCheckBox* autostartCheck;
    QLabel* labelNotification;
    QCheckBox* balloonHiddenCheckbox;
    QWidget* statWidget;
    QLabel* statisticsLabel;
    QGridLayout* fileTypesLayout;
    QLabel* driveSpaceLabel;
    // Left empty by the form; the dialog's constructor puts its quota bar into it.
    QGridLayout* driveSpaceProgressLayout;
    QLabel* computernumberLabel;
    QWidget* bottomLayoutWidget;
    QToolButton* btnAddStorage;
    QPushButton* applyButton;
    // Built and styled here, then hidden by the dialog's constructor.
    QPushButton* cancelButton;

    // The object name has a function: connectSlotsByName() finds on_applyButton_clicked through
    // the name "applyButton", and the style sheet selector #headerLayoutWidget matches on it too.
    // A name that no longer fits its slot leaves the slot unconnected without a compile error. The
    // parent owns the new widget.
    template<typename Widget>
    static Widget* make(QWidget* parent, const char* name)
    {
        auto* widget = new Widget(parent);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    // A widget passed as parent gets the layout installed as its own. For a nested layout the
    // parent is nullptr, and Parent must then be named explicitly, because it cannot be deduced
    // from nullptr. Such a layout gets its owner when it is added to another one.
    template<typename Layout, typename Parent>
    static Layout* box(Parent* parent, const char* name, int spacing, int l, int t, int r, int b)
    {
        auto* layout = new Layout(parent);
        layout->setObjectName(QString::fromLatin1(name));
        // Negative values stand for Qt's defaults. With the arguments 6, 0, 5, -1, -1 the spacing
        // is 6, the left margin 0 and the top margin 5, while right and bottom keep the default.
        if (spacing >= 0)
            layout->setSpacing(spacing);
        layout->setContentsMargins(l, t, r, b);
        return layout;
    }

    // Without points the size stays at the application's default, as setPointSize() accepts
    // positive sizes only.
    static QFont tahoma(int points = -1, bool bold = false)
    {
        QFont font(QStringLiteral("Tahoma"));
        if (points > 0)
            font.setPointSize(points);
        font.setBold(bold);
        return font;
    }

    // Takes up the free width of a row and so pushes what follows to the right edge; w is the
    // preferred width, not a limit.
    static QSpacerItem* hSpacer(int w = 40) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }
    static QSpacerItem* fixedHeight(int h) { return new QSpacerItem(20, h, QSizePolicy::Minimum, QSizePolicy::Fixed); }

    // Adds 24 entries so that the index equals the hour: 7 is padded to two digits and becomes
    // "07:00" at index 7, and the last entry is "23:00" at index 23. The dialog's
    // scheduleTimeIndex() returns this index, so another order or step would change its meaning.
    static void fillHours(QComboBox* combo)
    {
        for (int hour = 0; hour < 24; ++hour)
            combo->addItem(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    }

    void setupHeader(QDialog* dialog)
    {
        headerLayoutWidget = make<QWidget>(dialog, "headerLayoutWidget");
        headerLayoutWidget->setMinimumHeight(56);
        headerLayoutWidget->setMaximumHeight(56);
        headerLayoutWidget->setFont(tahoma());
        headerLayout = box<QHBoxLayout>(headerLayoutWidget, "headerLayout", 0, 11, 0, 11, -1);
        headerLabel = make<QLabel>(headerLayoutWidget, "headerLabel");
        headerLabel->setMinimumHeight(56);
        headerLabel->setFont(tahoma(10));
        headerLayout->addWidget(headerLabel);
        headerLayout->addItem(hSpacer());
        auto* verticalLayout_5 = box<QVBoxLayout, QWidget>(nullptr, "verticalLayout_5", -1, -1, -1, -1, -1);
        // Stays empty here: the dialog fills it from the translation folder. retranslateUi() does
        // not touch it, so a language change keeps the selection.
        localeCombo = make<QComboBox>(headerLayoutWidget, "localeCombo");
        localeCombo->setFont(tahoma());
        verticalLayout_5->addWidget(localeCombo);
        headerLayout->addLayout(verticalLayout_5);
        verticalLayout_8->addWidget(headerLayoutWidget);
    }

    // Builds the left column and returns it for setupUi() to place. The separate frames matter for
    // the radios: Qt makes radio buttons with the same parent exclusive, so the speed choice and
    // the daily or weekly choice do not disturb each other.
    QWidget* setupSettings(QWidget* parent)
    {
        settingsWidget = make<QWidget>(parent, "settingsWidget");
        settingsWidget->setMaximumHeight(378);
        auto* settingsAreaWidget = box<QVBoxLayout>(settingsWidget, "settingsAreaWidget", 2, 2, 0, 1, 0);

        speedOptionsContainer = make<QFrame>(settingsWidget, "speedOptionsContainer");
        speedOptionsContainer->setLineWidth(1);
        auto* verticalLayout_3 = box<QVBoxLayout>(speedOptionsContainer, "verticalLayout_3", 0, -1, 9, -1, 6);
        auto* verticalLayout = box<QVBoxLayout, QWidget>(nullptr, "verticalLayout", 7, 0, -1, -1, -1);
        labelMax = make<QLabel>(speedOptionsContainer, "labelMax");
        labelMax->setFont(tahoma(9, true));
        // None of the three speed radios is checked here; the dialog's setSpeedLimit() does that.
        defaultSpeedRadio = make<QRadioButton>(speedOptionsContainer, "defaultSpeedRadio");
        maxSpeedRadio = make<QRadioButton>(speedOptionsContainer, "maxSpeedRadio");
        verticalLayout->addWidget(labelMax);
        verticalLayout->addWidget(defaultSpeedRadio);
        verticalLayout->addWidget(maxSpeedRadio);
        verticalLayout_3->addLayout(verticalLayout);
        auto* horizontalLayout_2 = box<QHBoxLayout, QWidget>(nullptr, "horizontalLayout_2", 6, 0, 5, -1, -1);
        customSpeedRadio = make<QRadioButton>(speedOptionsContainer, "customSpeedRadio");
        customSpeedRadio->setStyleSheet(QStringLiteral("margin-left:0px;"));
        customSpeedEdit = make<QLineEdit>(speedOptionsContainer, "customSpeedEdit");
        customSpeedEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        customSpeedEdit->setMaximumWidth(50);
        // A valid speed from the start, so that choosing Custom can report it at once.
        customSpeedEdit->setText(QStringLiteral("250"));
        // Six characters fit the largest accepted speed, 100000, and cap typed numbers at 999999.
        // That is well within the range of int, so the dialog's toInt() cannot overflow on them.
        customSpeedEdit->setMaxLength(6);
        labelKbps = make<QLabel>(speedOptionsContainer, "labelKbps");
        horizontalLayout_2->addWidget(customSpeedRadio);
        horizontalLayout_2->addWidget(customSpeedEdit);
        horizontalLayout_2->addWidget(labelKbps);
        horizontalLayout_2->addItem(hSpacer());
        verticalLayout_3->addLayout(horizontalLayout_2);
        settingsAreaWidget->addWidget(speedOptionsContainer);
        settingsAreaWidget->addItem(fixedHeight(20));

        schedulerContainer = make<QFrame>(settingsWidget, "schedulerContainer");
        auto* verticalLayout_2 = box<QVBoxLayout>(schedulerContainer, "verticalLayout_2", 6, 9, 0, -1, 6);
        labelScheduler = make<QLabel>(schedulerContainer, "labelScheduler");
        labelScheduler->setFont(tahoma(9, true));
        labelSchedulerDesc = make<QLabel>(schedulerContainer, "labelSchedulerDesc");
        labelSchedulerDesc->setWordWrap(true);
        useSchedulerCheckbox = make<QCheckBox>(schedulerContainer, "useSchedulerCheckbox");
        verticalLayout_2->addWidget(labelScheduler);
        verticalLayout_2->addWidget(labelSchedulerDesc);
        verticalLayout_2->addWidget(useSchedulerCheckbox);
        auto* horizontalLayout_9 = box<QHBoxLayout, QWidget>(nullptr, "horizontalLayout_9", -1, -1, -1, -1, -1);
        dailyRadio = make<QRadioButton>(schedulerContainer, "dailyRadio");
        // Daily is the starting choice, and the two weekly combos start disabled to match it.
        dailyRadio->setChecked(true);
        dailyTimeCombo = make<QComboBox>(schedulerContainer, "dailyTimeCombo");
        fillHours(dailyTimeCombo);
        horizontalLayout_9->addWidget(dailyRadio);
        horizontalLayout_9->addWidget(dailyTimeCombo);
        horizontalLayout_9->addItem(hSpacer());
        verticalLayout_2->addLayout(horizontalLayout_9);
        auto* horizontalLayout_10 = box<QHBoxLayout, QWidget>(nullptr, "horizontalLayout_10", -1, -1, -1, -1, -1);
        // Exclusive with dailyRadio although it sits in another row, because the shared parent
        // counts and not the layout.
        weeklyRadio = make<QRadioButton>(schedulerContainer, "weeklyRadio");
        // The weekday names are added by retranslateUi(), since they have to be translated.
        weeklyDayCombo = make<QComboBox>(schedulerContainer, "weeklyDayCombo");
        weeklyDayCombo->setEnabled(false);
        weeklyTimeCombo = make<QComboBox>(schedulerContainer, "weeklyTimeCombo");
        fillHours(weeklyTimeCombo);
        weeklyTimeCombo->setEnabled(false);
        horizontalLayout_10->addWidget(weeklyRadio);
        horizontalLayout_10->addWidget(weeklyDayCombo);
        horizontalLayout_10->addWidget(weeklyTimeCombo);
        horizontalLayout_10->addItem(hSpacer());
        verticalLayout_2->addLayout(horizontalLayout_10);
        settingsAreaWidget->addWidget(schedulerContainer);
        // Takes the height left over, so the groups above stay together at the top.
        settingsAreaWidget->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        return settingsWidget;
    }

    // Fills a column that setupUi() attaches to the middle row afterwards. The widgets get the
    // dialog as parent when they are created, so their ownership does not depend on that later
    // step.
    void setupRightColumn(QWidget* parent, QVBoxLayout* verticalLayout_9)
    {
        autoupdateoption = make<QFrame>(parent, "autoupdateoption");
        auto* verticalLayout_6 = box<QVBoxLayout>(autoupdateoption, "verticalLayout_6", 7, -1, 0, -1, -1);
        verticalLayout_6->addItem(fixedHeight(10));
        lblAutomaticUpdates = make<QLabel>(autoupdateoption, "lblAutomaticUpdates");
        lblAutomaticUpdates->setFont(tahoma(9, true));
        automaticRadio = make<QRadioButton>(autoupdateoption, "automaticRadio");
        QFont normal = tahoma();
        normal.setWeight(QFont::Normal);
        automaticRadio->setFont(normal);
        notifyRadio = make<QRadioButton>(autoupdateoption, "notifyRadio");
        verticalLayout_6->addWidget(lblAutomaticUpdates);
        verticalLayout_6->addWidget(automaticRadio);
        verticalLayout_6->addWidget(notifyRadio);
        verticalLayout_6->addItem(fixedHeight(20));
        verticalLayout_9->addWidget(autoupdateoption);

        frame = make<QFrame>(parent, "frame");
        frame->setMaximumHeight(50);
        auto* verticalLayout_4 = box<QVBoxLayout>(frame, "verticalLayout_4", 0, -1, 0, 0, 10);
        labelAutostart = make<QLabel>(frame, "labelAutostart");
        labelAutostart->setMaximumHeight(25);
        labelAutostart->setFont(tahoma(9, true));
        autostartCheck = make<QCheckBox>(frame, "autostartCheck");
        verticalLayout_4->addWidget(labelAutostart);
        verticalLayout_4->addItem(fixedHeight(5));
        verticalLayout_4->addWidget(autostartCheck);
        verticalLayout_9->addWidget(frame);
        verticalLayout_9->addItem(fixedHeight(20));
        // This label and the check box below it have the dialog itself as parent, without a frame;
        // the margin-left in their style sheets gives them their indent.
        labelNotification = make<QLabel>(parent, "labelNotification");
        labelNotification->setFont(tahoma(9, true));
        labelNotification->setStyleSheet(QStringLiteral("margin-left:6px;"));
        verticalLayout_9->addWidget(labelNotification);
        verticalLayout_9->addItem(fixedHeight(7));
        balloonHiddenCheckbox = make<QCheckBox>(parent, "balloonHiddenCheckbox");
        balloonHiddenCheckbox->setStyleSheet(QStringLiteral("margin-left:9px;"));
        verticalLayout_9->addWidget(balloonHiddenCheckbox);
        verticalLayout_9->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        statWidget = make<QWidget>(parent, "statWidget");
        statWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        statWidget->setMaximumHeight(378);
        // The gradient runs from light blue at the bottom (y1:1) to white at the top (y2:0).
        // Having no selector, it applies to child widgets as well, which is why the labels inside
        // set a transparent background; a new child without that would draw the gradient again.
        statWidget->setStyleSheet(QStringLiteral(
            "background:qlineargradient(spread:pad, x1:1, y1:1, x2:1, y2:0, stop:0 rgba(145, 193, "
            "229, 255), stop:1 rgba(255, 255, 255, 255))"));
        auto* statisticsLayout = box<QVBoxLayout>(statWidget, "statisticsLayout", 6, 0, 15, 0, 0);
        statisticsLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Minimum));
        statisticsLabel = make<QLabel>(statWidget, "statisticsLabel");
        statisticsLabel->setFont(tahoma(9, true));
        statisticsLabel->setStyleSheet(QStringLiteral("background:transparent; margin-left:5px;"));
        statisticsLayout->addWidget(statisticsLabel);
        auto* driveSpaceLayout = box<QVBoxLayout, QWidget>(nullptr, "driveSpaceLayout", 0, 7, 10, 0, -1);
        driveSpaceLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Minimum));
        fileTypesLayout = box<QGridLayout, QWidget>(nullptr, "fileTypesLayout", 0, -1, -1, -1, -1);
        driveSpaceLayout->addLayout(fileTypesLayout);
        driveSpaceLabel = make<QLabel>(statWidget, "driveSpaceLabel");
        driveSpaceLabel->setFont(tahoma(8));
        driveSpaceLabel->setStyleSheet(QStringLiteral("background:transparent; margin-bottom:4px;"));
        driveSpaceLabel->setIndent(8);
        // Shown until the dialog's setUsage() writes real figures. retranslateUi() does not set
        // this label, so a language change leaves the figures in place.
        driveSpaceLabel->setText(QStringLiteral("Space left label"));
        driveSpaceLabel->setAccessibleDescription(QString());
        driveSpaceLayout->addWidget(driveSpaceLabel);
        driveSpaceProgressLayout = box<QGridLayout, QWidget>(nullptr, "driveSpaceProgressLayout", -1, 8, -1, 16, -1);
        driveSpaceLayout->addLayout(driveSpaceProgressLayout);
        statisticsLayout->addLayout(driveSpaceLayout);
        computernumberLabel = make<QLabel>(statWidget, "computernumberLabel");
        computernumberLabel->setFont(tahoma(9));
        computernumberLabel->setStyleSheet(QStringLiteral("background:transparent; margin-bottom:10px;"));
        computernumberLabel->setIndent(15);
        statisticsLayout->addWidget(computernumberLabel);
        verticalLayout_9->addWidget(statWidget);
    }

    void setupBottom(QDialog* dialog)
    {
        bottomLayoutWidget = make<QWidget>(dialog, "bottomLayoutWidget");
        bottomLayoutWidget->setMinimumHeight(36);
        bottomLayoutWidget->setFont(tahoma());
        // The QWidget selector also matches the buttons inside the bar, so they set backgrounds of
        // their own.
        bottomLayoutWidget->setStyleSheet(
            QStringLiteral("QWidget {\nbackground-color: rgba(0,0,0,0.7); position: absolute;}"));
        auto* bottomLayout = box<QHBoxLayout>(bottomLayoutWidget, "bottomLayout", 0, 0, 0, 0, 0);
        auto* horizontalLayout = box<QHBoxLayout, QWidget>(nullptr, "horizontalLayout", 6, 6, -1, 6, -1);
        btnAddStorage = make<QToolButton>(bottomLayoutWidget, "btnAddStorage");
        btnAddStorage->setFont(tahoma(8));
        btnAddStorage->setCursor(Qt::PointingHandCursor);
        // Needed for the text to show, as a tool button with an icon displays just the icon by
        // default.
        btnAddStorage->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        btnAddStorage->setAccessibleDescription(QString());
        btnAddStorage->setStyleSheet(QStringLiteral(
            "QToolButton {border:none;background:transparent;color:white;}\nQToolButton:pressed "
            "{border:none;}\nQToolButton:hover { text-decoration: underline;}\n"));
        horizontalLayout->addWidget(btnAddStorage);
        horizontalLayout->addItem(hSpacer());
        // Captioned "Close" by retranslateUi(). Its slot checks a custom speed before it lets the
        // dialog close.
        applyButton = make<QPushButton>(bottomLayoutWidget, "applyButton");
        applyButton->setMinimumWidth(90);
        applyButton->setCursor(Qt::PointingHandCursor);
        applyButton->setFlat(true);
        applyButton->setStyleSheet(QStringLiteral(
            "QPushButton {\nbackground-color:#408BE7;\nborder-radius:2px;\ncolor:#fff;\npadding:3px "
            "15px 4px 15px;}\nQPushButton::hover {\nbackground-color:#63A0EB;\n}"));
        horizontalLayout->addWidget(applyButton);
        cancelButton = make<QPushButton>(bottomLayoutWidget, "cancelButton");
        cancelButton->setFlat(true);
        cancelButton->setStyleSheet(QStringLiteral(
            "QPushButton {background-color: qlineargradient(spread:pad, x1:1, y1:0.989, x2:1, y2:0, "
            "stop:0 rgba(207, 144, 64, 255), stop:1 rgba(244, 233, 121, 255));border-radius:2px;"
            "color:black;font-family:Tahoma;font-size:12px;font-weight:bold;padding:6px 24px;"
            "text-decoration:none;}\nQPushButton:hover {background-color: qlineargradient("
            "spread:pad, x1:1, y1:0.989, x2:1, y2:0, stop:0 rgba(244, 233, 121, 255), stop:1 "
            "rgba(207, 144, 64, 255));}\nQPushButton:active {position:relative;top:1px;}"));
        horizontalLayout->addWidget(cancelButton);
        bottomLayout->addLayout(horizontalLayout);
        verticalLayout_8->addWidget(bottomLayoutWidget);
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("Options"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->resize(635, 490);
        // Minimum and maximum are equal, so the user cannot resize the dialog.
        dialog->setMinimumSize(635, 490);
        dialog->setMaximumSize(635, 490);
        dialog->setFont(tahoma());
        dialog->setCursor(Qt::ArrowCursor);
        dialog->setFocusPolicy(Qt::NoFocus);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: white;}"));
        // With the dialog as parent this becomes its top-level layout. Rows stack in the order
        // they are added, so the calls below have to keep to header, middle, bottom.
        verticalLayout_8 = box<QVBoxLayout>(dialog, "verticalLayout_8", 0, 0, 0, 0, 0);
        setupHeader(dialog);
        auto* middleLayout = box<QHBoxLayout, QWidget>(nullptr, "middleLayout", 0, -1, 0, 0, 0);
        middleLayout->addWidget(setupSettings(dialog));
        middleLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
        auto* verticalLayout_9 = box<QVBoxLayout, QWidget>(nullptr, "verticalLayout_9", 0, 0, -1, 0, -1);
        setupRightColumn(dialog, verticalLayout_9);
        middleLayout->addLayout(verticalLayout_9);
        verticalLayout_8->addLayout(middleLayout);
        setupBottom(dialog);
        // Has to follow the four builder methods, because it writes to widgets from each of them.
        retranslateUi(dialog);
        dailyTimeCombo->setCurrentIndex(0);
        weeklyTimeCombo->setCurrentIndex(0);
        // Comes last, so that the index changes raised while the combos were filled reach no slot.
        // It pairs the named children with the dialog's slots of the form on_name_signal, which
        // works once the children exist and have their names.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Runs from setupUi() and again when the dialog handles a language change. It also overwrites
    // captions that the dialog has replaced, so after a second call the dialog must restore its
    // icon captions, the chosen weekday and the device count.
    void retranslateUi(QDialog* dialog)
    {
        // The translation context. It has to match the one in the translation files, and tr() in
        // the dialog class uses the same name.
        const char* c = "Options";
        dialog->setWindowTitle(QCoreApplication::translate(c, "Application Settings"));
        headerLabel->setText(QCoreApplication::translate(c, "Configure Quorvel\n- Changes are updated automatically"));
        labelMax->setText(QCoreApplication::translate(c, "Max upload speed"));
        defaultSpeedRadio->setText(QCoreApplication::translate(c, "Min (250 kB/s)"));
        maxSpeedRadio->setText(QCoreApplication::translate(c, "Max (Default no limit) "));
        customSpeedRadio->setText(QCoreApplication::translate(c, "Custom"));
        labelKbps->setText(QCoreApplication::translate(c, "kB/s"));
        labelScheduler->setText(QCoreApplication::translate(c, "Scheduler"));
        labelSchedulerDesc->setText(QCoreApplication::translate(
            c, "Decide how often the application should check for new files to sync."));
        useSchedulerCheckbox->setText(QCoreApplication::translate(c, "Use scheduler"));
        dailyRadio->setText(QCoreApplication::translate(c, "Daily"));
        weeklyRadio->setText(QCoreApplication::translate(c, "Weekly"));
        // Clearing drops the selection, and the first day added becomes current, so the index goes
        // to -1 and then to 0. The order gives the index its meaning: Monday is 0 and Sunday 6, as
        // scheduleDayIndex() returns it.
        weeklyDayCombo->clear();
        for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            weeklyDayCombo->addItem(QCoreApplication::translate(c, day));
        // The dialog's relabelUpdateGroup() puts a choice of menu icon in place of these captions.
        lblAutomaticUpdates->setText(QCoreApplication::translate(c, "Automatic Updates"));
        automaticRadio->setText(QCoreApplication::translate(c, "Automatic (recommended)"));
        notifyRadio->setText(QCoreApplication::translate(c, "Notify me when an update is available."));
        labelAutostart->setText(QCoreApplication::translate(c, "Autostart"));
        autostartCheck->setText(QCoreApplication::translate(c, "Start Quorvel when I login to the computer"));
        labelNotification->setText(QCoreApplication::translate(c, "Notification Balloon"));
        balloonHiddenCheckbox->setText(QCoreApplication::translate(c, "Don't show tray balloon"));
        statisticsLabel->setText(QCoreApplication::translate(c, "Usage"));
        // Empty until the dialog's setDeviceCount() writes a text.
        computernumberLabel->setText(QString());
        btnAddStorage->setText(QCoreApplication::translate(c, "Add more storage space"));
        applyButton->setText(QCoreApplication::translate(c, "Close"));
        cancelButton->setText(QCoreApplication::translate(c, "Cancel"));
    }
};

} // namespace Ui

#endif // OPTIONS_FORM_H
