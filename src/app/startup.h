#pragma once

class QApplication;

namespace gb {

class frmMain;

// Loads Qt's Dutch texts, so that message box buttons read "Ja", "Nee" and "OK", and makes Dutch (Belgium)
// the locale for dates and numbers.
void UseDutch(QApplication& app);

// The start-up sequence: show the splash, let it paint, then load and show the main window, whose load
// handler closes the splash again.
void Start(frmMain& main);

} // namespace gb
