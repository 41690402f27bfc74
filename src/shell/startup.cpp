#include "startup.h"

#include "shell/frmMain.h"

#include <QApplication>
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
    QApplication::processEvents();
    main.Form_Load();
    main.show();
}

} // namespace gb
