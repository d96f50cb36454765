/*
 * Builds the five pages of the first-run tour and turns clicks on them into changes to the user or
 * into signals. WizardWidget holds the labels and button of a page and fills them by page kind;
 * WizardWidgetHelper creates the pages, keeps pointers to the controls it needs later and has the
 * slots behind them. On the photo, music and movie pages a click emits a request with the chosen
 * path, and the confirmation comes back through an onCreated slot, which shows a status line and
 * disables the button. The user may be null, and the slots that need it test for that.
 */
#include "gui/widgets/wizardwidget.h"
#include "gui/widgets/linkopener.h"

#include "records/user/user.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

namespace {

// One row holds the texts of one page; the position of a row in pageTexts is the page kind.
struct PageTexts {
    const char* title;
    const char* text;
    // On the device page this is the caption in front of the language box, on the other three a
    // footnote below the content.
    const char* note;
    // Null on the device page, whose Ok button gets its caption where it is created.
    const char* button;
};

// The tour's texts by page kind; fixed English, never looked up.
const PageTexts pageTexts[] = {
    {"Name your device",
     "Quorvel requires every device to have a name, this will make it possible to distinguish all synced devices.",
     "Choose your language:", nullptr},
    {"ALL YOUR LOCAL PHOTOS AVAILABLE EVERYWHERE!",
     "Now you can choose to have all your locally stored photos available in\nyour Quorvel account. Just click below and you are done.",
     "*Note: If you have created a lot of personal photo folders on your computer\nyou can always create synced folders manually after this introduction.",
     "Upload local photos now"},
    {"ALL YOUR LOCAL MUSIC AVAILABLE EVERYWHERE!",
     "Now you can choose to have all your locally stored music available in\nyour Quorvel account. Just click below and you are done.",
     "*Note: If you have created a lot of personal music folders on your computer\nyou can always create synced folders manually after this introduction.",
     "Upload local music now"},
    {"ALL YOUR LOCAL MOVIES AVAILABLE EVERYWHERE!",
     "Now you can choose to have all your locally stored movies available in\nyour Quorvel account. Just click below and you are done.",
     "*Note: If you have created a lot of personal movies folders on your computer\nyou can always create synced folders manually after this introduction.",
     "Upload local movies now"},
};

const char* const titleStyle = "QLabel {color:black;font-family:Tahoma;font-size: 20px;}";

// With a null parent the label has no owner until a layout set on the page or a setParent call
// adopts it.
QLabel* styledLabel(QWidget* parent, const char* style, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QLatin1String(style));
    label->setAlignment(alignment);
    return label;
}

// The layout that receives the spacer owns it. An Expanding policy soaks up spare room in that
// direction, while Fixed keeps the given size.
QSpacerItem* gap(int w, int h, QSizePolicy::Policy hp, QSizePolicy::Policy vp)
{
    return new QSpacerItem(w, h, hp, vp);
}

// An HBox that centres what it holds between two expanding spacers.
QHBoxLayout* centred(QLayoutItem* item)
{
    // The item may be a whole layout or a widget wrapped in a QWidgetItem. Such a wrapper does not
    // own its widget, which therefore needs a parent of its own.
    auto* row = new QHBoxLayout();
    row->addItem(gap(2, 2, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addItem(item);
    row->addItem(gap(2, 2, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

} // namespace

WizardWidget::WizardWidget(int kind, QLabel* title, QLabel* text, QLabel* note,
                           QAbstractButton* button, QWidget* parent)
    : QWidget(parent), pageKind(kind), title(title), text(text), note(note), button(button)
{
    // The texts are written during construction, so for kinds 0 to 3 the three labels must already
    // exist. The button may be null.
    retranslate();
}

// For a page without a button whose caption comes from pageTexts, such as the device page.
WizardWidget::WizardWidget(int kind, QLabel* title, QLabel* text, QLabel* note, QWidget* parent)
    : WizardWidget(kind, title, text, note, nullptr, parent)
{
}

void WizardWidget::retranslate()
{
    // The kind is used as an index into the four rows of pageTexts; with any other value the
    // labels stay as they are. A new row needs this range widened too.
    if (pageKind < 0 || pageKind > 3)
        return;
    const PageTexts& texts = pageTexts[pageKind];
    title->setText(QString::fromLatin1(texts.title));
    text->setText(QString::fromLatin1(texts.text));
    note->setText(QString::fromLatin1(texts.note));
    // Needs a button on the page as well as a caption in the row, as the device page has neither.
    if (button && texts.button)
        button->setText(QString::fromLatin1(texts.button));
}

WizardWidgetHelper::WizardWidgetHelper(User* user, const QString& appFolder, QObject* parent)
    : QObject(parent), user(user), appFolder(appFolder)
{
}

// Accepts only names made of two characters and ".qm": "sv.qm" gives "sv", while "app_sv.qm" fails
// the length test. The order is whatever the directory yields, and a folder that does not exist
// gives an empty list.
QStringList WizardWidgetHelper::languageFiles(const QString& localeFolder)
{
    QStringList codes;
    const QStringList entries = QDir(localeFolder).entryList(QDir::Files, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (entry.size() == 5 && entry.mid(2) == QLatin1String(".qm"))
            codes << entry.left(2);
    }
    return codes;
}

// Builds page kind 0. The language box is connected, filled, set to the system language and only
// then styled; the labels begin without a parent and are adopted when the layout is set at the
// end.
WizardWidget* WizardWidgetHelper::createDevicePage(QWidget* parent)
{
    QLabel* title = styledLabel(nullptr, titleStyle, Qt::AlignHCenter);
    QLabel* text = styledLabel(nullptr, "QLabel {background:none;color:black;font-family:Tahoma;font-size: 10px;}",
                               Qt::AlignLeft);
    text->setMaximumWidth(280);
    text->setWordWrap(true);
    QLabel* note = styledLabel(nullptr, "QLabel {color:#000;font-family:Tahoma;font-size: 12px;}", Qt::AlignCenter);
    auto* page = new WizardWidget(0, title, text, note, parent);

    txtDeviceName = new QLineEdit(page);
    // Only a suggestion: with USER set to "lab" the field shows "lab-QVSYNC", and without the
    // variable just "-QVSYNC". onDeviceBtn reads whatever the field holds when Ok is clicked.
    txtDeviceName->setText(qEnvironmentVariable("USER") + QStringLiteral("-QVSYNC"));
    txtDeviceName->setFocus();
    txtDeviceName->setMinimumWidth(200);
    UiUtility::setDropShadow(txtDeviceName, QColor(160, 160, 160, 150));
    txtDeviceName->setStyleSheet(QStringLiteral("QLineEdit {font-size: 13px; }"));
    auto* ok = new QPushButton(tr("Ok"), page);
    UiUtility::setButtonStyle(ok, 10);
    connect(ok, &QPushButton::clicked, this, &WizardWidgetHelper::onDeviceBtn);

    cmbLanguage = new QComboBox(page);
    // Connected before the box is filled, so the first addItem, which makes "English" the current
    // entry, already runs onLocaleChange. The setCurrentIndex below runs it again if it picks
    // another row.
    connect(cmbLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardWidgetHelper::onLocaleChange);
    cmbLanguage->addItem(QStringLiteral("English"));
    for (const QString& code : languageFiles(QV_TRANSLATION_FOLDER)) {
        const QString name = Utility::languageName(code);
        // A file whose code has no known language name gets no entry.
        if (!name.isEmpty())
            cmbLanguage->addItem(name);
    }
    // languageToString returns the English name of the language, whose first two letters serve as
    // the code: "French" gives "Fr". Swedish, German and Spanish would give "Sw", "Ge" and "Sp",
    // which are not their codes, so these three are set by hand.
    const QString systemLanguage = QLocale::languageToString(QLocale().language());
    QString code = systemLanguage.left(2);
    if (systemLanguage == QLatin1String("Swedish"))
        code = QStringLiteral("sv");
    else if (systemLanguage == QLatin1String("German"))
        code = QStringLiteral("de");
    else if (systemLanguage == QLatin1String("Spanish"))
        code = QStringLiteral("es");
    // Compares the whole visible text without regard to case. A language that has no entry falls
    // back to English, which was added first.
    int index = cmbLanguage->findData(Utility::languageName(code), Qt::DisplayRole, Qt::MatchFixedString);
    if (index < 0)
        index = cmbLanguage->findData(QStringLiteral("English"), Qt::DisplayRole, Qt::MatchFixedString);
    cmbLanguage->setCurrentIndex(qMax(index, 0));
    UiUtility::setComboBoxStyle(cmbLanguage);

    auto* layout = new QVBoxLayout();
    // This gap and the last one in the layout both expand, so they share the spare height and keep
    // the content away from the edges.
    layout->addItem(gap(2, 5, QSizePolicy::Fixed, QSizePolicy::Expanding));
    auto* titleBox = new QVBoxLayout();
    titleBox->addWidget(title);
    layout->addLayout(titleBox);
    layout->addItem(gap(2, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* middle = new QVBoxLayout();
    middle->addWidget(text);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(txtDeviceName);
    nameRow->addWidget(ok);
    nameRow->addItem(gap(2, 2, QSizePolicy::Expanding, QSizePolicy::Minimum));
    middle->addLayout(nameRow);
    middle->addItem(gap(2, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* languageRow = new QHBoxLayout();
    languageRow->setAlignment(Qt::AlignCenter);
    languageRow->addWidget(note);
    languageRow->addWidget(cmbLanguage);
    languageRow->addItem(gap(2, 2, QSizePolicy::Expanding, QSizePolicy::Minimum));
    middle->addLayout(languageRow);
    auto* outer = new QVBoxLayout();
    outer->addLayout(centred(middle));
    layout->addLayout(outer);
    layout->addItem(gap(2, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    page->retranslate();
    // Setting the layout makes the page the parent of the title, text and note labels, which had
    // no owner until now.
    page->setLayout(layout);
    return page;
}

// Returns a plain QWidget and not a WizardWidget: the texts are written once here, and the page
// has no row in pageTexts.
QWidget* WizardWidgetHelper::createBlueFolderPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    const char* pointStyle = "QLabel {color:#444;font-family:Tahoma;font-size: 13px;text-align:left;}";
    QLabel* title = styledLabel(page, titleStyle, Qt::AlignHCenter);
    title->setText(QStringLiteral("THE BLUE FOLDER- ONE'S IT'S THERE ITS EVERYWHERE!"));
    QLabel* point1 = styledLabel(page, pointStyle, Qt::AlignLeft);
    point1->setText(QStringLiteral("1. Anything you put in the Blue Folder appears on all\n    your connected devices."));
    QLabel* point2 = styledLabel(page, pointStyle, Qt::AlignLeft);
    point2->setText(QStringLiteral("2. Anything you then do, like erasing or changing files\n    will appear instantly on all your connected devices."));
    QLabel* point3 = styledLabel(page, pointStyle, Qt::AlignLeft);
    point3->setText(QStringLiteral("3. The Blue Folder has been installed to..."));
    lblFolderPath = styledLabel(page, "QLabel {color:#444;font-family:Tahoma;font-size: 11px;text-align:left;}",
                                Qt::AlignLeft);
    // Shown as an empty line when there is no user. onDeviceBtn fills it again after the device
    // name has been set.
    lblFolderPath->setText(user ? user->quorvelFolderPath() : QString());
    QLabel* question = styledLabel(page, "QLabel {color:#444;font-family:Tahoma;font-size: 12px;text-align:left;}",
                                   Qt::AlignLeft);
    question->setText(QStringLiteral("Don't want to sync the Blue Folder?"));
    chbInactivateBlueFolder = new QCheckBox(QStringLiteral("Inactivate Blue Folder"), page);
    UiUtility::setCheckBoxStyle(chbInactivateBlueFolder);
    // clicked is emitted for the user's own clicks but not for setChecked, so setting the box from
    // code would leave the folder alone.
    connect(chbInactivateBlueFolder, &QCheckBox::clicked, this, &WizardWidgetHelper::onInactivateBlueFolder);
    btnOpenFolder = new QPushButton(QStringLiteral("Open Quorvel Folder"), page);
    btnOpenFolder->setMinimumSize(217, 61);
    UiUtility::setButtonStyle(btnOpenFolder, 9);
    connect(btnOpenFolder, &QPushButton::clicked, this, &WizardWidgetHelper::onOpenQuorvelFolder);
    auto* picture = new QWidget(page);
    // A background image adds nothing to a widget's size hint, so without this minimum the layout
    // could squeeze the picture away.
    picture->setMinimumSize(199, 160);
    picture->setStyleSheet(QStringLiteral(
        "QWidget {background-image: url(:/quorvel/resources/Icons for Quorvel/wizard/blue_folder_explorer.png);"
        "background-repeat:no-repeat;}"));

    auto* layout = new QVBoxLayout(page);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(title);
    layout->addLayout(titleRow);
    auto* body = new QHBoxLayout();
    auto* column = new QVBoxLayout();
    column->addItem(gap(2, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    for (QWidget* widget : {static_cast<QWidget*>(point1), static_cast<QWidget*>(point2),
                            static_cast<QWidget*>(point3), static_cast<QWidget*>(lblFolderPath)})
        column->addWidget(widget);
    column->addItem(gap(2, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));
    column->addWidget(question);
    column->addWidget(chbInactivateBlueFolder);
    body->addLayout(column);
    body->addWidget(picture);
    layout->addLayout(body);
    layout->addItem(gap(2, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The button already has the page as its parent, which the bare QWidgetItem would not give it.
    layout->addLayout(centred(new QWidgetItem(btnOpenFolder)));
    return page;
}

// Common builder of the photo, music and movie pages. controls carries the addresses of the
// helper's own pointer members; they are filled here so that the slots can find the widgets later.
// clicked and pathClicked are the slots for the two buttons, kind selects the row of pageTexts,
// and location is the folder offered at first.
WizardWidget* WizardWidgetHelper::createMediaPage(QWidget* parent, int kind, const QString& location,
                                                  MediaControls controls,
                                                  void (WizardWidgetHelper::*clicked)(),
                                                  void (WizardWidgetHelper::*pathClicked)())
{
    QLabel* title = styledLabel(nullptr, titleStyle, Qt::AlignHCenter);
    QLabel* text = styledLabel(nullptr, "QLabel {color:#444;font-family:Tahoma;font-size: 14px;}", Qt::AlignHCenter);
    QLabel* note = styledLabel(nullptr, "QLabel {color:#666;font-family:Tahoma;font-size: 10px;}", Qt::AlignHCenter);
    // Starts empty and is not handed to the WizardWidget, so a later retranslate does not wipe out
    // a confirmation shown in it.
    QLabel* status = styledLabel(nullptr, "QLabel {color:green;font-family:Tahoma;font-size: 11px;}", Qt::AlignHCenter);
    // Has no caption yet; the WizardWidget constructor writes it from the row for kind.
    auto* upload = new QPushButton();
    upload->setMinimumSize(217, 61);
    UiUtility::setButtonStyle(upload, 8);
    connect(upload, &QPushButton::clicked, this, clicked);
    auto* path = new QToolButton();
    UiUtility::setToolButtonStyle(path, 1);
    // The button's text is the only place where the path is kept: choosePath changes it, and the
    // upload slot reads it back.
    path->setText(location);
    connect(path, &QToolButton::clicked, this, pathClicked);
    auto* page = new WizardWidget(kind, title, text, note, upload, parent);
    // The page's constructor needs the finished labels and button, so they exist before the page
    // and get their parent only now. The upload and path buttons depend on this, since they enter
    // the layout as bare QWidgetItems.
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(text),
                            static_cast<QWidget*>(note), static_cast<QWidget*>(status),
                            static_cast<QWidget*>(upload), static_cast<QWidget*>(path)})
        widget->setParent(page);
    *controls.upload = upload;
    *controls.path = path;
    *controls.status = status;

    auto* layout = new QVBoxLayout(page);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(title);
    layout->addLayout(titleRow);
    layout->addItem(gap(2, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* textBox = new QVBoxLayout();
    textBox->addWidget(text);
    layout->addLayout(textBox);
    layout->addItem(gap(2, 35, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* offer = new QVBoxLayout();
    offer->setSpacing(0);
    QHBoxLayout* pathRow = centred(new QWidgetItem(path));
    pathRow->setAlignment(path, Qt::AlignCenter);
    offer->addLayout(pathRow);
    offer->addLayout(centred(new QWidgetItem(upload)));
    offer->addWidget(status);
    layout->addLayout(offer);
    // Takes up the spare height and so pushes the note to the foot of the page.
    layout->addItem(gap(2, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    auto* noteRow = new QHBoxLayout();
    noteRow->addWidget(note);
    layout->addLayout(noteRow);
    return page;
}

// The kind, the standard folder, the three addresses and the two slots must all belong to the same
// medium: kind 1 picks the photo texts, and the addresses decide which members
// onCreatedPhotosFolder later updates.
WizardWidget* WizardWidgetHelper::createPhotosPage(QWidget* parent)
{
    return createMediaPage(parent, 1, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                           {&btnPhotos, &btnPhotosPath, &lblPhotos}, &WizardWidgetHelper::onBtnPhotosClicked,
                           &WizardWidgetHelper::onBtnPhotosPathClicked);
}

WizardWidget* WizardWidgetHelper::createMusicPage(QWidget* parent)
{
    // Kind 2 is the music row of pageTexts.
    return createMediaPage(parent, 2, QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                           {&btnMusic, &btnMusicPath, &lblMusic}, &WizardWidgetHelper::onBtnMusicClicked,
                           &WizardWidgetHelper::onBtnMusicPathClicked);
}

WizardWidget* WizardWidgetHelper::createMoviesPage(QWidget* parent)
{
    // Kind 3 is the movie row and the last one that retranslate accepts.
    return createMediaPage(parent, 3, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                           {&btnMovies, &btnMoviesPath, &lblMovies}, &WizardWidgetHelper::onBtnMoviesClicked,
                           &WizardWidgetHelper::onBtnMoviesPathClicked);
}

// Runs when Ok is clicked on the device page. The name is set first, so that the path label and
// the database update that follow work with the changed user. The page turns even without a user.
void WizardWidgetHelper::onDeviceBtn()
{
    if (txtDeviceName && user)
        user->setDeviceName(txtDeviceName->text());
    // This label sits on the blue folder page, the next one in the tour, and gets the path as it
    // stands after the renaming.
    if (lblFolderPath && user)
        lblFolderPath->setText(user->quorvelFolderPath());
    if (user)
        UserManager::updateUserInDatabase(user);
    // WizardStackedWidget connects this to slideInNext.
    emit pageNext();
}

// The index is not needed, as the language is found by the text now shown. A name without a code
// emits nothing, and the locale stays as it is.
void WizardWidgetHelper::onLocaleChange(int currentIndex)
{
    Q_UNUSED(currentIndex)
    const QString code = Utility::languageCode(cmbLanguage->currentText());
    if (!code.isEmpty())
        emit localeChanged(code);
}

// A ticked box means inactivated, so checked is passed on unchanged. The search stops at the first
// folder of type 1, and further folders of that type would not be touched.
void WizardWidgetHelper::onInactivateBlueFolder(bool checked)
{
    if (!user)
        return;
    for (int i = 0; i < user->folderCount(); ++i) {
        SyncFolder* folder = user->folderAt(i);
        if (folder && folder->folderType() == 1) {
            folder->updateInactivated(checked);
            return;
        }
    }
}

void WizardWidgetHelper::onOpenQuorvelFolder()
{
    if (user)
        LinkOpener::openFolder(user->quorvelFolderPath(), nullptr);
}

// These three only ask for a folder. The path is read at the moment of the click, so a folder
// picked just before through choosePath is the one sent.
void WizardWidgetHelper::onBtnPhotosClicked() { emit createPhotosFolder(btnPhotosPath->text()); }
void WizardWidgetHelper::onBtnMusicClicked() { emit createMusicFolder(btnMusicPath->text()); }
void WizardWidgetHelper::onBtnMoviesClicked() { emit createMoviesFolder(btnMoviesPath->text()); }

void WizardWidgetHelper::choosePath(QToolButton* button)
{
    // The present path goes in as the argument, and an empty result leaves the button's text, and
    // with it the stored path, unchanged.
    const QString chosen = UiUtility::chooseDirectory(button->text());
    if (!chosen.isEmpty())
        button->setText(chosen);
}

void WizardWidgetHelper::onBtnPhotosPathClicked() { choosePath(btnPhotosPath); }
void WizardWidgetHelper::onBtnMusicPathClicked() { choosePath(btnMusicPath); }
void WizardWidgetHelper::onBtnMoviesPathClicked() { choosePath(btnMoviesPath); }

// Accepts null for either control. Disabling the upload button keeps a second click from
// requesting the same folder again.
void WizardWidgetHelper::confirmCreated(QLabel* status, QPushButton* upload, const QString& text)
{
    if (status)
        status->setText(text);
    if (upload)
        upload->setEnabled(false);
}

// Called through the stack's createdPhotosFolder signal, which createPages connects; the music and
// movie slots are reached in the same way.
void WizardWidgetHelper::onCreatedPhotosFolder()
{
    confirmCreated(lblPhotos, btnPhotos,
                   QStringLiteral("Successfully started uploading your photos, you can view the settings after the tour."));
}

void WizardWidgetHelper::onCreatedMusicFolder()
{
    confirmCreated(lblMusic, btnMusic,
                   QStringLiteral("Successfully started uploading your music, you can view the settings after the tour."));
}

void WizardWidgetHelper::onCreatedMoviesFolder()
{
    confirmCreated(lblMovies, btnMovies,
                   QStringLiteral("Successfully started uploading your movies, you can view the settings after the tour."));
}
