/*
 * Runs the desktop users program. It turns off core dumps and works out where its files live from
 * the running program's folder. It answers --version and --help on standard output without
 * creating any Qt object. Otherwise it builds the Qt application in Dutch, the Qt-backed services
 * and the main window, and runs the event loop.
 */
#include "components/core_dumps.h"
#include "levels/rights.h"
#include "settings/settings.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "ui/platform.h"

#include <QApplication>
#include <cstring>
#include <iostream>

int main(int argc, char* argv[])
{
    // The editor and the export hold plain passwords in memory.
    gb::DisableCoreDumps();
    gb::AppState state;
    // The file places are set before the arguments are read, because --help prints them through
    // FilePlacesText(state).
    gb::PlaceFiles(state, gb::CurrentFilePlaces(gb::RunningProgramFolder(argv[0])));
    // Answered without a screen, before the application starts.
    for (int i = 1; i < argc; ++i) {
        // Only the first of --version or --help on the command line is acted on, and the program
        // ends at once; any other argument is left for the application built below.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "gebruikersbeheer " << GB_VERSION_MAJOR << "." << GB_VERSION_MINOR << "." << GB_VERSION_PATCH
                      << "\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout
                << "Gebruik: gebruikersbeheer [--help] [--version]\n\n"
                   "Beheert de gebruikers van de studio: hun gegevens, paswoord, toegangsniveau en toegangsuren.\n"
                   "Zonder scherm: gebruikersbeheer-cli --help.\n\n"
                   "Database op een server: staat in de databasemap een bestand users.pg, dan gebruikt het programma\n"
                   "de PostgreSQL-database die de verbindingstekst daarin noemt, anders users.mdb in de map. Een\n"
                   "wachtwoord staat nooit in de map of in users.ini, maar alleen in pg_service.conf, ~/.pgpass (of\n"
                   "PGPASSFILE) of komt van een clientcertificaat.\n\nBestanden:\n"
                << gb::FilePlacesText(state);
            return 0;
        }
    }
    // argc and argv reach the application only when neither flag was given, so the help and
    // version texts never need a display.
    gb::GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Gebruikersbeheer");
    QGuiApplication::setDesktopFileName("org.gebruikersbeheer.Gebruikersbeheer");
    gb::UseDutch(app);

    gb::QtMessageBoxes messages;
    gb::QtFolderPicker folders;
    gb::QtProgramEnder ender;
    gb::QtPrinterCheck printers;
    gb::QtFileOpener files;
    gb::QtPreviewDialog previews;
    // The service objects are locals of main, so they live until exec returns and main ends;
    // ReadLevelsWithRights is handed over as a function, not called here.
    gb::Services services {messages, folders, ender, printers, files, previews, gb::ReadLevelsWithRights};

    gb::frmMain main(state, services);
    gb::Start(main);
    // The exit code of the event loop becomes the program's exit code.
    return QApplication::exec();
}
