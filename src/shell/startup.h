#pragma once

#include <QApplication>

namespace gb {

// The application object of the program: a failure that a window's handler did not catch is shown to the
// operator as a message instead of ending the program.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

class frmMain;

// Loads Qt's Dutch texts, so that message box buttons read "Ja", "Nee" and "OK", and makes Dutch (Belgium)
// the locale for dates and numbers.
void UseDutch(QApplication& app);

// The start-up sequence: show the splash, let it paint, then load and show the main window, whose load
// handler closes the splash again.
void Start(frmMain& main);

} // namespace gb
