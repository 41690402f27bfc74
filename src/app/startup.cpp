/*
 * Sets the default locale to Dutch (Belgium) and installs Qt's Dutch translator when it loads,
 * then starts the program: the splash, one event pass so it paints, then the main window's load
 * handler and show.
 */
#include "startup.h"

#include "app/frmMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace gb {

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
