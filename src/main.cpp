#include "components/core_dumps.h"
#include "settings/settings.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "ui/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The editor and the export hold plain passwords in memory.
    gb::DisableCoreDumps();
    gb::GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Gebruikersbeheer");
    gb::UseDutch(app);

    gb::AppState state;
    state.ProgramFolder = QCoreApplication::applicationDirPath().toStdString();
    gb::QtMessageBoxes messages;
    gb::QtFolderPicker folders;
    gb::QtProgramEnder ender;
    gb::QtPrinterCheck printers;
    gb::QtFileOpener files;
    gb::QtPreviewDialog previews;
    gb::Services services {messages, folders, ender, printers, files, previews};

    gb::frmMain main(state, services);
    gb::Start(main);
    return QApplication::exec();
}
