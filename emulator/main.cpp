// quorvel-emulator: the local stand-in for the Quorvel service, for manual
// sessions with the client (scripts/run starts it).

#include "faultfile.h"
#include "quorvelemulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGINT and SIGTERM end the event loop through a socket pair, so that the
// emulator is destroyed normally and its last changes are saved.
int s_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[0], &byte, 1);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local emulator of the Quorvel service."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTPS port of the API (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption webPortOption(QStringLiteral("web-port"),
                                           QStringLiteral("HTTP port of the web site (0: any free port)."),
                                           QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Data folder for document contents (default: a temporary one)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("Account to create, as user:password (repeatable)."),
                                           QStringLiteral("user:password"));
    const QCommandLineOption caOption(QStringLiteral("ca-out"),
                                      QStringLiteral("Write the test CA certificate (PEM) to this file."),
                                      QStringLiteral("file"));
    const QCommandLineOption infoOption(QStringLiteral("info-out"),
                                        QStringLiteral("Write base URL, web site URL and CA file to this file once listening."),
                                        QStringLiteral("file"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"),
                                          QStringLiteral("Arm the faults written into this file while running "
                                                         "(lines \"fail MATCH COUNT STATUS\" or \"clear\"; the "
                                                         "file is taken once read)."),
                                          QStringLiteral("file"));
    parser.addOptions({ portOption, webPortOption, dataOption, accountOption, caOption, infoOption, faultsOption });
    parser.process(app);

    QuorvelEmulator emulator;
    emulator.setRecordRequests(false);
    if (!emulator.start(parser.value(dataOption), quint16(parser.value(portOption).toUInt()),
                        quint16(parser.value(webPortOption).toUInt()))) {
        QTextStream(stderr) << "quorvel-emulator: could not start\n";
        return 1;
    }
    QTextStream out(stdout);
    const QStringList accounts = parser.values(accountOption);
    for (const QString& entry : accounts) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            QTextStream(stderr) << "quorvel-emulator: --account takes user:password\n";
            return 2;
        }
        // The client signs in with the user name in lower case.
        const QString user = entry.left(colon).simplified().toLower();
        // An account kept in the data folder from an earlier run stays as it was.
        const bool kept = !emulator.userId(user).isEmpty();
        // Each account its own display name, so that an invitation says who
        // shares: the demo account is "Demo User", another one its name
        // with a capital ("robin" is "Robin Account").
        const QString first = user == QLatin1String("demo") ? QStringLiteral("Demo")
                                                            : user.left(1).toUpper() + user.mid(1);
        const QString last = user == QLatin1String("demo") ? QStringLiteral("User") : QStringLiteral("Account");
        if (!kept && emulator.addAccount(user, entry.mid(colon + 1), first, last).isEmpty()) {
            QTextStream(stderr) << "quorvel-emulator: cannot create the account " << user << '\n';
            return 2;
        }
        out << "account: " << user << (kept ? " (kept from the data folder)" : "") << '\n';
    }

    const QString caFile = parser.value(caOption);
    if (!caFile.isEmpty()) {
        QSaveFile f(caFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(emulator.caCertificate().toPem()) < 0 || !f.commit()) {
            QTextStream(stderr) << "quorvel-emulator: cannot write " << caFile << '\n';
            return 1;
        }
    }
    out << "base URL: " << emulator.baseUrl().toString() << '\n'
        << "web site: " << emulator.webSiteUrl().toString() << '\n';
    out.flush();
    const QString infoFile = parser.value(infoOption);
    if (!infoFile.isEmpty()) {
        QSaveFile f(infoFile);
        const QByteArray info = "base=" + emulator.baseUrl().toString().toUtf8() + "\nweb="
                + emulator.webSiteUrl().toString().toUtf8() + "\nca=" + caFile.toUtf8() + '\n';
        if (!f.open(QIODevice::WriteOnly) || f.write(info) < 0 || !f.commit()) {
            QTextStream(stderr) << "quorvel-emulator: cannot write " << infoFile << '\n';
            return 1;
        }
    }

    // One line per request: operation and status only, never a header.
    // After it, one line per change the request made: the item, the MD5 of
    // the document's version, the versions the change took away and the
    // client that made it -- a test of another device tells by them whose
    // upload or removal took a version (the service has no conditional
    // ones). Then when the request arrived and, for each version taken, the
    // evidence of whether its taker could have known of it: when and by
    // whom it was stored (and the change that announced it), the taker's
    // last look that could have shown it before the request arrived, and
    // when the change channel had handed the taker that announcement.
    // Times are "<ms since the epoch>#<order>" (the order breaks ties) or
    // "-". Names are left out: ids say which item.
    const QList<QuorvelEmulator::Change> before = emulator.changesSince(0);
    qint64 printed = before.isEmpty() ? 0 : before.last().sequence;
    QObject::connect(&emulator, &QuorvelEmulator::requestHandled, [&emulator, &printed](const QString& operation,
                                                                                         int status) {
        QTextStream err(stderr);
        err << "quorvel-emulator: " << (operation.isEmpty() ? QStringLiteral("-") : operation) << " -> " << status
            << '\n';
        const auto orDash = [](const QString& text) {
            // One word each: the line is read by splitting at spaces.
            return text.isEmpty() ? QStringLiteral("-") : QString(text).replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
        };
        const auto stamp = [](const EventStamp& s) {
            return s.isValid() ? QString::number(s.msecs) + QLatin1Char('#') + QString::number(s.order)
                               : QStringLiteral("-");
        };
        for (const QuorvelEmulator::Change& c : emulator.changesSince(printed)) {
            err << "quorvel-emulator: change " << c.action << ' ' << c.itemId << " in " << c.folderId << " md5 "
                << orDash(c.md5) << " took " << orDash(c.takenMd5s.join(QLatin1Char(','))) << " by "
                << orDash(c.clientId) << " arrived " << stamp(c.request);
            for (const QuorvelEmulator::Change::Taken& t : c.taken) {
                err << " | taken " << t.md5 << " of " << orDash(t.documentId) << " stored " << stamp(t.stored) << " by "
                    << orDash(t.storedBy) << " seq " << t.storedSequence << " look " << stamp(t.lastLook) << ' '
                    << orDash(t.lookOf) << ' ' << orDash(t.lookItem) << " showed " << orDash(t.lookShowed) << " told "
                    << stamp(t.told);
            }
            err << '\n';
            printed = c.sequence;
        }
    });

    if (parser.isSet(faultsOption))
        watchFaultFile(&emulator, parser.value(faultsOption), &app);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(s_signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
