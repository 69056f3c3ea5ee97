#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/util/wait.h"
#include "ui/shell/orlyth_application.h"
#include "ui/shell/orlyth_window.h"

#include <QMessageBox>
#include <QPalette>
#include <qcoro/qcorotask.h>

#include <exception>

namespace {

int reportStartupFailure(const QString& what, const std::exception& failure)
{
    const QString reason = QString::fromUtf8(failure.what());
    try {
        getLogger(QStringLiteral("Main")).error(what + QStringLiteral(": ") + reason);
    } catch (const std::exception& logFailure) {
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(what), qPrintable(reason), logFailure.what());
    }
    QMessageBox::critical(nullptr, QStringLiteral("Orlyth"), what + QStringLiteral(":\n\n") + reason);
    return 1;
}

bool platformIsDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

int main(int argc, char** argv)
{
    OrlythApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlyth"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const Logger logger = getLogger(QStringLiteral("Main"));
    logger.debug(QStringLiteral("arguements: [") + arguments.join(QStringLiteral(", ")) + QLatin1Char(']'));

    try {
        waitForTask(AppConfig::load(arguments.isEmpty() ? std::nullopt : std::optional(arguments.first())));
    } catch (const std::exception& e) {
        return reportStartupFailure(QStringLiteral("The configuration could not be loaded"), e);
    }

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
    root->setWindowTitle(QStringLiteral("Orlyth(Beta) - ") + AppConfig::currentRecordSet().name);
    root->show();
    return app.exec();
}
