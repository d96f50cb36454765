/*
 * Takes the process from its raw arguments to the running event loop. The application object and
 * its identity come first, then language, private folders, logging and translation; only then is
 * the command line turned into StartupOptions. Those options either open a folder and end the
 * process, or are handed to the SyncManager window, which runs until the event loop exits. The
 * order matters, because later steps depend on the application names, settings and message handler
 * set up by earlier ones.
 */
#include "startup.h"

#include "gui/widgets/linkopener.h"

#include "foundation/logging.h"
#include "syncapp.h"
#include "gui/mainwindow/syncmanager.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/memorypolicy.h"
#include "foundation/utils/workerloops.h"
#include "foundation/utils/localzone.h"
#include "foundation/utils/privatefiles.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

#include <memory>

namespace {

// Adds the separator only once the list has text, so "a" then "b" gives "a::b"; an empty first
// value therefore leaves no leading separator.
void appendJoined(QString &list, const QString &value)
{
    if (!list.isEmpty())
        list += QLatin1String("::");
    list += value;
}

bool usableFolder(const QString &path)
{
    return !path.isEmpty() && QDir(path).exists();
}

} // namespace

QString defaultApiRoot(bool tlsSupported)
{
    return (tlsSupported ? QLatin1String("https://") : QLatin1String("http://")) + QV_API_HOST + QV_API_PATH;
}

StartupOptions readCommandLine(const QStringList &arguments, const QString &apiRoot)
{
    StartupOptions options;
    options.apiRoot = apiRoot;
    if (arguments.size() < 2)
        return options;

    const QString mode = arguments.at(1);
    const QStringList values = arguments.mid(2);
    // The comparison is exact and case-sensitive. An unknown mode matches no branch, so the
    // defaults and the given API root stay in force and its values are ignored.
    if (mode == QLatin1String("-m")) {
        options.showWindow = false;
    } else if (mode == QLatin1String("-test")) {
        options.apiRoot = QV_API_ROOT_TEST;
    } else if (mode == QLatin1String("-dev")) {
        options.apiRoot = QV_API_ROOT_DEV;
    } else if (mode == QLatin1String("-host")) {
        // Each value overwrites the one before, so the last wins; without any value the root
        // passed in is kept.
        for (const QString &value : values)
            options.apiRoot = value;
    } else if (mode == QLatin1String("-UploadNow")) {
        for (const QString &value : values)
            appendJoined(options.uploadNow, value);
    } else if (mode == QLatin1String("-AddFolder")) {
        for (const QString &value : values)
            appendJoined(options.addFolders, value);
    } else if (mode == QLatin1String("-SharePaths")) {
        for (const QString &value : values)
            appendJoined(options.sharePaths, value);
    } else if (mode == QLatin1String("-autoplay")) {
        for (const QString &value : values)
            options.autoplay = value;
    } else if (mode == QLatin1String("-showQuorvelFolder")) {
        options.showQuorvelFolder = true;
    }
    return options;
}

QString quorvelFolderToShow()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!usableFolder(base))
        base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (!usableFolder(base))
        return QString();
    // Only the base folder was checked for existence; the "Quorvel" folder inside it may be
    // absent, and a non-empty result does not promise it is there.
    return QDir::toNativeSeparators(base + QDir::separator() + QStringLiteral("Quorvel"));
}

int runQuorvelSync(int &argc, char **argv)
{
    applyMemoryPolicy();
    applyWorkerLoopPolicy();
    pinLocalZone();
    const QString appFolder = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();

    SyncApp app(argc, argv, QStringLiteral("21321312312QuorvelSync"));
    // A default-constructed QSettings finds its storage through the organisation and application
    // names, so these must be set before the language is read below.
    QCoreApplication::setOrganizationName(QV_ORGANISATION_NAME);
    QCoreApplication::setOrganizationDomain(QV_ORGANISATION_DOMAIN);
    QCoreApplication::setApplicationName(QV_APPLICATION_NAME);
    QCoreApplication::setApplicationVersion(QV_APPLICATION_VERSION);
    // The program lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    Utility::initLanguages();
    // Kept by the main window for later language changes; lives until exit.
    std::unique_ptr<QTranslator> translator(new QTranslator);

    QString language;
    {
        // The inner scope destroys the settings object, which writes out a newly stored language,
        // before secureAtStart runs. On a first start the system locale name, such as "de_DE", is
        // saved; later starts use that saved value even if the system locale has changed.
        QSettings settings;
        const QVariant stored = settings.value(QStringLiteral("language"));
        if (stored.isNull()) {
            language = QLocale::system().name();
            settings.setValue(QStringLiteral("language"), language);
        } else {
            language = stored.toString();
        }
    }

    // Before the first log line: the data and settings folders are private,
    // also when an older run left them readable.
    PrivateFiles::secureAtStart();

    qInstallMessageHandler(messageHandler);
    qWarning() << "OS: Linux";
    qWarning() << "Quorvel Sync - Version: " << QCoreApplication::applicationVersion();

    // Without a translation file the interface keeps its built-in English.
    translator->load(language, QV_TRANSLATION_FOLDER);
    QCoreApplication::installTranslator(translator.get());

    const bool tls = QSslSocket::supportsSsl();
    if (!tls)
        qWarning() << "SSL WASNT SUPPORTED";

    const StartupOptions options = readCommandLine(QCoreApplication::arguments(), defaultApiRoot(tls));

    // This mode returns before the main window is built and never enters the event loop; the exit
    // code is 0 whether or not a folder could be opened.
    if (options.showQuorvelFolder) {
        const QString folder = quorvelFolderToShow();
        if (folder.isEmpty()) {
            qDebug() << "ERROR: the user doesnt have a document location or home folder!";
        } else {
            qDebug() << "Opening" << folder;
            // Without a file manager the path at least reaches the user.
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
                fprintf(stderr, "%s\n", qPrintable(LinkOpener::notOpenedText(QUrl::fromLocalFile(folder))));
        }
        return 0;
    }

    // The window borrows the translator as a raw pointer. Locals are destroyed in reverse order,
    // so the window goes first, then the translator, then the application object.
    SyncManager window(options.showWindow, options.apiRoot, translator.get(), language, appFolder,
                       options.autoplay, options.addFolders, options.uploadNow, options.sharePaths,
                       QString(), nullptr);
    app.mainWindow = &window;
    const int exitCode = app.exec();
    // The window is destroyed before app when this function returns, so the pointer is cleared to
    // keep app from holding a dangling one during its own destruction.
    app.mainWindow = nullptr;
    return exitCode;
}
