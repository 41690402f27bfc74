#include "startup.h"

#include "shell/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace gb {

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(activeWindow(), "Gebruikersbeheer",
                              QString("Er ging iets mis:\n%1").arg(QString::fromStdString(error.what())));
    } catch (...) {
        QMessageBox::critical(activeWindow(), "Gebruikersbeheer", "Er ging iets mis.");
    }
    return false;
}

void UseDutch(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Belgium));
    auto* translator = new QTranslator(&app);
    if (translator->load("qtbase_nl", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

void Start(frmMain& main)
{
    main.ShowSplash();
    // The window manager may take a moment to map the splash window: wait (a little) until it has been painted,
    // so that it is seen before the settings are read and it closes.
    QElapsedTimer waiting;
    waiting.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (main.Splash() && !main.Splash()->Painted() && waiting.elapsed() < 1000);
    main.Form_Load();
    main.show();
}

} // namespace gb
