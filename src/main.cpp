#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/instance_claim.h"
#include "core/app/instance_protocol.h"
#include "core/app/termination_signals.h"
#include "core/records/ks_record.h"
#include "core/util/freed_memory.h"
#include "core/util/wait.h"
#include "ui/shell/application_icon.h"
#include "ui/shell/instance_requests.h"
#include "ui/shell/orlyth_application.h"
#include "ui/shell/orlyth_window.h"
#include "ui/shell/window_title.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

namespace {

int reportStartupFailure(const QString& what, const std::exception& failure)
{
    const QString reason = QString::fromUtf8(failure.what());
    try {
        getLogger(QStringLiteral("Main")).error(what + QStringLiteral(": ") + reason);
    } catch (const std::exception& logFailure) {
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(what), qPrintable(reason), logFailure.what());
    }
    setApplicationIcon();
    QMessageBox::critical(nullptr, QStringLiteral("Orlyth"), what + QStringLiteral(":\n\n") + reason);
    return 1;
}

const char kUsage[] = "Usage: orlyth [CONFIGURATION]\n"
                      "\n"
                      "Starts Orlyth on the configuration CONFIGURATION (default \"prod\"), kept in the\n"
                      "directory of that name under your documents directory.\n"
                      "\n"
                      "Options:\n"
                      "  -h, --help     Show this help and exit.\n"
                      "  -v, --version  Show the version and exit.\n";

// Help and version are answered before the application starts, so they need no display.
std::optional<int> answerInformationOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("orlyth %s\n", ORLYTH_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

// Checked once Qt has taken its own options away: any other option is refused, never taken for a
// configuration name.
std::optional<int> refuseUnknownOptions(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "orlyth: unknown option %s\n\n%s", qPrintable(argument), kUsage);
            return 2;
        }
    }
    return std::nullopt;
}

// A window busy for longer than this is taken for hung: the new start opens a window of its own.
constexpr std::chrono::seconds kActivationAnswerTimeLimit(5);

bool platformIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = answerInformationOptions(argc, argv))
        return *status;
    freed_memory::shareHeapsBetweenThreads();
    OrlythApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlyth"));
    QApplication::setApplicationVersion(QStringLiteral(ORLYTH_VERSION));
    // The dock and the task switcher find the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orlyth.Orlyth"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (const auto status = refuseUnknownOptions(arguments))
        return *status;
    const Logger logger = getLogger(QStringLiteral("Main"));
    logger.debug(QStringLiteral("arguements: [") + arguments.join(QStringLiteral(", ")) + QLatin1Char(']'));

    const std::optional<QString> configName
        = arguments.isEmpty() ? std::nullopt : std::optional(arguments.first());
    InstanceClaim claim;
    try {
        // Before anything is written: a window already open on the configuration is brought to the front.
        claim = claimInstance(instance_protocol::serverName(AppConfig::configurationDirectory(configName)),
                              kActivationAnswerTimeLimit);
        if (claim.outcome == InstanceClaim::Outcome::OtherActivated) {
            logger.info(
                QStringLiteral("Orlyth is already open on this configuration; it was brought to the front"));
            return 0;
        }
        waitForTask(AppConfig::load(configName));
    } catch (const std::exception& e) {
        return reportStartupFailure(QStringLiteral("The configuration could not be loaded"), e);
    }
    if (!claim.server)
        logger.warning(claim.problem + QStringLiteral("; this window opens without taking its place"));

    Orlyth* root = nullptr;
    try {
        AppState::setPlatformDarkAppearance(platformIsDark());
        root = waitForTask(Orlyth::create());
    } catch (const std::exception& e) {
        return reportStartupFailure(QStringLiteral("The record set \"%1\" could not be opened")
                                        .arg(AppConfig::currentRecordSet().name),
                                    e);
    }
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->setWindowTitle(windowTitleFor(AppConfig::currentRecordSet().name));
    root->show();
    if (claim.server) {
        new InstanceRequests(claim.server.get(), root);
        logger.info(QStringLiteral("Serving later starts on this configuration at ")
                    + claim.server->socketPath());
    }
    // A logout or a kill ends the program as closing its window does.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    const int status = app.exec();
    // A start from now on opens a window of its own instead of asking this ending one.
    claim.server.reset();
    // Changes of the last seconds still wait for their save timer, and failed saves for their retry;
    // neither timer would fire now.
    waitForTask(KSRecord::savePendingNow());
    return status;
}
