#include "pdf_report.h"

#include "report/report_pages.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>

namespace gb::cli {

void WritePdfReport(const std::string& definition, const std::string& databaseFile, const std::string& pdf)
{
    // The pages are laid out with fonts, which need a Gui application; the tool has no screen, so one on the
    // offscreen platform is made for the job unless the caller already runs one.
    std::unique_ptr<QGuiApplication> application;
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "gebruikersbeheer-cli";
        static char* argv[] = {name, nullptr};
        // Qt's remarks about the missing screen are no business of the operator's.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg) {
                std::fprintf(stderr, "%s\n", qPrintable(message));
            }
        });
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    FilledReport report(LoadReportDefinition(definition), databaseFile);
    WriteReportPdf(report, QString::fromStdString(pdf));
}

} // namespace gb::cli
