/*
 * Qt Test cases that drive the main window frmMain against scripted services and temporary
 * installations, covering the toolbar, the splash and about window, the first-start guide, the
 * report window and PDF output. Most tests build a test::ScriptedServices, often on a
 * test::Installation seeded by an SQL insert, and then construct a frmMain over its state and
 * services. The scripted side records shown messages, end calls, folder prompts and printer
 * presence, and the tests check those records. cleanup closes every visible top-level window after
 * each test, so splash, about and preview windows do not reach the next test. main applies
 * UseDutch to the application and then runs the class with QTest::qExec.
 */
#include "setup/frmSetup.h"
#include "shell/frmMain.h"
#include "shell/frmSplash.h"
#include "shell/startup.h"
#include "support/installation.h"
#include "support/scripted_services.h"
#include "support/temp_folder.h"
#include "support/test_program.h"
#include "ui/controls.h"
#include "ui/report_engine.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>

using namespace gb;

namespace {

// Seed rows for most installations: two users, the second with a NULL login count, so the level
// and count columns hold both filled and empty values.
const char* TwoUsers = "INSERT INTO Users (voornaam, achternaam, radionaam, level, aantal_logins) VALUES "
                       "('Anna', 'Peeters', 'Anna P', 'BOSS', 3), ('Bram', 'Claes', 'Bram C', 'DJ-1', NULL)";

// Gathers the visible top-level widgets named "rptPreview", so hidden or closed previews are not
// counted; tests use the result to tell whether the statistics command opened a report window.
QList<QWidget*> OpenReportWindows()
{
    QList<QWidget*> previews;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "rptPreview" && window->isVisible()) {
            previews << window;
        }
    }
    return previews;
}

// Counts the paint events of the splash window.
class PaintCounter : public QObject
{
public:
    // Incremented once for each Paint event whose receiver is named frmSplash; it is read after
    // start-up to show the splash was drawn before it closed.
    int splashPaints = 0;

protected:
    // Installed on the application object, so it sees the events of every object; returning false
    // lets each event still reach its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == "frmSplash") {
            ++splashPaints;
        }
        return false;
    }
};

} // namespace

// Each private slot is one test case; a slot ending in _data supplies rows to the test of the same
// name, and cleanup runs after every test.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs the GB_QSKIP_WITHOUT_SUITE_SERVER check once, before any test in the class.
    void initTestCase() { GB_QSKIP_WITHOUT_SUITE_SERVER(); }

    // Closes each visible top-level window, then processes events so the resulting close events
    // are handled before the next test builds its windows.
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                window->close();
            }
        }
        QApplication::processEvents();
    }

    void toolbarHasSixPictureButtonsWithTooltips()
    {
        // A program folder that does not exist is enough for tests that only need the window
        // built.
        test::ScriptedServices scripted("/nonexistent");
        frmMain main(scripted.state, scripted.services);
        QCOMPARE(main.windowTitle(), QString("Gebruikersbeheer"));
        QVERIFY(main.menuWidget() == nullptr);
        const QStringList expected = {"Gebruikers",   "Gebruikersniveaus bepalen",     "Statistieken",
                                      "Instellingen", "Informatie over dit programma", "Verlaat het programma"};
        const auto actions = main.tlbMain->actions();
        // Exactly six actions: object names run from tlbMain_1 to tlbMain_6, each carries only a
        // tooltip with empty text, and each has an icon that renders at 32 pixels.
        QCOMPARE(actions.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(actions[i]->objectName(), QString("tlbMain_%1").arg(i + 1));
            QCOMPARE(actions[i]->toolTip(), expected[i]);
            QVERIFY(actions[i]->text().isEmpty());
            QVERIFY(!actions[i]->icon().pixmap(32, 32).isNull());
        }
        QCOMPARE(main.tlbMain->iconSize(), QSize(32, 32));
    }

    // The window icon is a square symbol at every size it is shown at, drawn apart for the small ones.
    void theWindowIconIsSquareAtSmallAndLargeSizes()
    {
        test::ScriptedServices scripted("/nonexistent");
        frmMain main(scripted.state, scripted.services);
        const QIcon icon = main.windowIcon();
        // Each listed size must be one of the icon's own sizes, not just a scaled rendering of
        // another.
        for (const int size : {16, 24, 32, 48, 256}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Filled to its corners' rounding, but for a small margin: near the middle of every edge it is opaque.
            const int in = size / 16;
            // For size 16, in is 1 and the probes are (8,1), (1,8), (8,14) and (14,8); for 256, in
            // is 16 and the probes sit 16 pixels inside each edge.
            for (const QPoint edge : {QPoint(size / 2, in), QPoint(in, size / 2), QPoint(size / 2, size - 1 - in),
                                      QPoint(size - 1 - in, size / 2)}) {
                QVERIFY2(qAlpha(image.pixel(edge)) > 200, qPrintable(QString("%1 px").arg(size)));
            }
        }
        // The 16-pixel image differs from the app.svg resource scaled to 16, which shows the small
        // size is drawn separately.
        const QImage small = icon.pixmap(16, 16).toImage();
        const QImage scaledDown = QIcon(":/icons/app.svg").pixmap(16, 16).toImage();
        QVERIFY(small != scaledDown);
    }

    void startupShowsSplashThenReadsSettingsAndClosesIt()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        // The splash is shown before Form_Load, in start-up order; the QPointer turns null once
        // the splash is destroyed, and QTRY_VERIFY polls until it does.
        main.ShowSplash();
        QPointer<frmSplash> splash = main.Splash();
        QVERIFY(splash && splash->isVisible());
        main.Form_Load();
        // Form_Load fills state.DatabasePath from the installation's settings, which here name the
        // installation's data folder.
        QCOMPARE(scripted.state.DatabasePath, installation.data.path());
        QTRY_VERIFY(!splash);
        main.show();
        QVERIFY(main.isVisible());
    }

    void startWithoutSettingsFileLeavesDatabasePathEmpty()
    {
        // With the false flag, Start leaves DatabasePath empty; start-up must also show no message
        // and create no users.ini.
        test::Installation installation(TwoUsers, false);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        Start(main);
        QVERIFY(main.isVisible());
        QCOMPARE(scripted.state.DatabasePath, std::string());
        QVERIFY(scripted.messages.shown.empty());
        QVERIFY(!std::filesystem::exists(installation.program.file("users.ini")));
    }

    void startRemovesTheTemporaryFilesOfKilledWriters()
    {
        test::Installation installation(TwoUsers);
        std::filesystem::create_directory(installation.program.file("export"));
        // Leftovers named as a dot, a known file name and a six-character suffix, in the program
        // folder, its export subfolder and the data folder; all four must be gone after Start.
        const std::vector<std::string> stale
            = {installation.program.file(".users.ini.Xy12ab"), installation.program.file("export/.users.exp.Q9w8e7"),
               installation.data.file(".userlevels.ini.aaaaaa"), installation.data.file(".userlevels.sec.000000")};
        for (const auto& file : stale) {
            test::WriteFile(file, "half");
        }
        // Same naming pattern but on users.mdb; it must survive, so the removal is limited to
        // certain base names rather than any dot-name with a suffix.
        const std::string foreign = installation.data.file(".users.mdb.Xy12ab");
        test::WriteFile(foreign, "");
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        Start(main);
        for (const auto& file : stale) {
            QVERIFY2(!std::filesystem::exists(file), file.c_str());
        }
        QVERIFY(std::filesystem::exists(foreign));
    }

    void aboutShowsVersionOnceAndClosesOnKeyOrLogoClick()
    {
        test::ScriptedServices scripted("/nonexistent");
        frmMain main(scripted.state, scripted.services);
        // tlbMainButtons is indexed from 1: index 5 is the fifth toolbar button, the about
        // command, and index 6 is the exit command.
        main.tlbMainButtons[5]->trigger();
        QPointer<frmSplash> about = main.Splash();
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->lblVersion->text(), ProgramVersion());
        // The version label must read as three dot-separated numbers, the same text ProgramVersion
        // returns.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(about->lblVersion->text()).hasMatch());
        QCOMPARE(about->size(), QSize(637, 401));
        QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(about->parentWidget() == nullptr);

        // A second trigger while the window is open reuses the same window instead of opening
        // another.
        main.tlbMainButtons[5]->trigger();
        QCOMPARE(main.Splash(), about.data());

        // Clicks on the version label and on Label1 leave the window open; any key, or a click on
        // the logo, closes it.
        QTest::mouseClick(about->lblVersion, Qt::LeftButton);
        QTest::mouseClick(about->Label1, Qt::LeftButton);
        QVERIFY(about && about->isVisible());
        QTest::keyClick(about, Qt::Key_A);
        QTRY_VERIFY(!about);

        main.tlbMainButtons[5]->trigger();
        about = main.Splash();
        QTest::mouseClick(about->imgLogo, Qt::LeftButton);
        QTRY_VERIFY(!about);
    }

    // F10, Alt alone and Tab reach the toolbar; Return presses the button that has the keyboard.
    void theToolbarIsReachedAndWorkedByKeys()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        Start(main);
        // The window is made active so the key events below reach the focus widget and the toolbar
        // shortcuts.
        QApplication::setActiveWindow(&main);
        const auto button = [&main](int index) { return main.tlbMain->widgetForAction(main.tlbMainButtons[index]); };
        // F10 gives focus to the first button and Tab moves it to the second.
        QTest::keyClick(&main, Qt::Key_F10);
        QVERIFY(button(1)->hasFocus());
        QTest::keyClick(button(1), Qt::Key_Tab);
        QVERIFY(button(2)->hasFocus());
        main.setFocus();
        // A press and release of Alt with no other key between them also moves focus to the first
        // toolbar button.
        QTest::keyPress(&main, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(&main, Qt::Key_Alt);
        QVERIFY(button(1)->hasFocus());
        // Return on the first button opens the frmLijst child, which OpenChild then finds.
        QTest::keyClick(button(1), Qt::Key_Return);
        frmLijst* list = main.OpenChild<frmLijst>();
        QVERIFY(list);
        // Alt with another key is that key's, not the toolbar's.
        list->dbgLijst->setFocus();
        // Alt held down while Down is pressed must leave focus inside the list, not move it to the
        // toolbar.
        QTest::keyPress(list->dbgLijst, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(list->dbgLijst, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(list->dbgLijst, Qt::Key_Alt);
        QVERIFY(list->isAncestorOf(QApplication::focusWidget()));
        const QStringList shown
            = {"Gebruikers (Ctrl+G)",   "Gebruikersniveaus bepalen (Ctrl+L)", "Statistieken (Ctrl+Shift+P)",
               "Instellingen (Ctrl+,)", "Informatie over dit programma (F1)", "Verlaat het programma (Ctrl+Q)"};
        for (int index = 1; index <= 6; ++index) {
            // The tooltip as shown adds the shortcut in parentheses, while toolTip() in the first
            // test has the plain text.
            QCOMPARE(ShownToolTip(button(index)), shown[index - 1]);
        }
        // F1 and Ctrl+Q work from inside a child window: the first opens the about window, the
        // second counts one end of the program.
        QTest::keyClick(list->dbgLijst, Qt::Key_F1);
        QTRY_VERIFY(main.Splash() && main.Splash()->isVisible());
        main.Splash()->close();
        QTest::keyClick(list->dbgLijst, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(scripted.ender.ended, 1);
    }

    void theReportWindowClosesWithEscape()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        main.Form_Load();
        main.show();
        // Button 3 is the statistics command, which opens the report preview returned by
        // rptPrint.Preview.
        main.tlbMainButtons[3]->trigger();
        QPointer<QWidget> preview = main.rptPrint.Preview();
        QVERIFY(preview);
        preview->show();
        QApplication::setActiveWindow(preview);
        // Escape is sent to the rptPages child, so the window must close from its page area too.
        QTest::keyClick(preview->findChild<QWidget*>("rptPages"), Qt::Key_Escape);
        QTRY_VERIFY(!preview);
    }

    // Without a database folder the main window says so and offers the two ways on.
    void aFirstStartGuidesToAFolderOrANewDatabase()
    {
        test::Installation installation(TwoUsers, false);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        Start(main);
        QVERIFY(main.pnlStart->isVisible());
        // The guide panel must lie wholly inside the visible part of the MDI area.
        QVERIFY(main.lblStart->text().contains("Er is nog geen databasemap ingesteld."));
        QVERIFY(main.MdiArea()->viewport()->rect().contains(main.pnlStart->geometry()));
        QApplication::setActiveWindow(&main);
        // Focus is polled for because it settles only after the window becomes active.
        QTRY_VERIFY(main.cmdKiesMap->hasFocus());

        // Choosing a folder is the settings window's picker.
        scripted.folders.answer = QString::fromStdString(installation.data.path());
        QTest::keyClick(main.cmdKiesMap, Qt::Key_Space);
        frmSetup* setup = main.OpenChild<frmSetup>();
        QVERIFY(setup);
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(installation.data.path()));
        QCOMPARE(scripted.folders.instructions.back(), QString("Geef de locatie van de databasebestanden"));
        // The scripted answer No goes to the question the settings window asks when it is
        // unloaded.
        scripted.messages.Answer(MessageAnswer::No);
        main.Unload(setup);
        QApplication::processEvents();

        // A new database in a new folder, as the tool's init makes it; the settings window opens on it.
        const std::string folder = installation.data.file("nieuw/db");
        scripted.folders.answer = QString::fromStdString(folder);
        QTest::mouseClick(main.cmdNieuweDatabase, Qt::LeftButton);
        QVERIFY(std::filesystem::exists(folder + "/users.mdb"));
        QVERIFY(scripted.messages.shown.back().text.contains(QString::fromStdString(folder + "/users.mdb")));
        setup = main.OpenChild<frmSetup>();
        QVERIFY(setup);
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(folder));
        scripted.messages.Answer(MessageAnswer::No);
        main.Unload(setup);
        QApplication::processEvents();

        // A database that is there already is never overwritten.
        const auto shownBefore = scripted.messages.shown.size();
        QTest::mouseClick(main.cmdNieuweDatabase, Qt::LeftButton);
        QCOMPARE(scripted.messages.shown.size(), shownBefore + 1);
        QVERIFY(scripted.messages.shown.back().text.contains(QString::fromStdString(folder)));
        QVERIFY(!main.OpenChild<frmSetup>());

        // With a folder set, no guide.
        test::Installation set(TwoUsers);
        test::ScriptedServices other(set.program.path());
        frmMain second(other.state, other.services);
        Start(second);
        QVERIFY(!second.pnlStart->isVisible());
    }

    // The about window is painted at start-up before it closes, and goes with the main window.
    void theSplashIsPaintedAndTheAboutWindowGoesWithTheMainWindow()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        auto main = std::make_unique<frmMain>(scripted.state, scripted.services);
        PaintCounter counter;
        // The filter is attached only around Start, so splashPaints counts only the paints made
        // during start-up.
        QApplication::instance()->installEventFilter(&counter);
        Start(*main);
        QApplication::instance()->removeEventFilter(&counter);
        QVERIFY(!main->Splash());
        QVERIFY2(counter.splashPaints > 0, "the splash window closed without being painted");
        main->tlbMainButtons[5]->trigger();
        QPointer<frmSplash> about = main->Splash();
        // Painted may already be true, or it becomes true once the window has been drawn; qWaitFor
        // polls for it.
        QVERIFY(about->Painted() || QTest::qWaitFor([&about] { return about->Painted(); }));
        // The about window's native window has the main window's native window as its transient
        // parent; closing the main window must then destroy the about window.
        QCOMPARE(about->windowHandle()->transientParent(), main->windowHandle());
        main->close();
        QTRY_VERIFY(!about);
    }

    void exitEndsTheProgramAtOnce()
    {
        test::ScriptedServices scripted("/nonexistent");
        frmMain main(scripted.state, scripted.services);
        main.show();
        // Exit ends the program once, at once, with no confirmation message.
        main.tlbMainButtons[6]->trigger();
        QCOMPARE(scripted.ender.ended, 1);
        QVERIFY(scripted.messages.shown.empty());
    }

    void statisticsWithoutPrinterShowsOnlyTheWarning()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        // With no printer reported, the statistics command shows only the warning message below
        // and opens no report window.
        scripted.printers.installed = false;
        frmMain main(scripted.state, scripted.services);
        main.Form_Load();
        main.tlbMainButtons[3]->trigger();
        QCOMPARE(scripted.messages.shown.size(), size_t(1));
        QCOMPARE(scripted.messages.shown[0].text, QString("Er is geen printer geinstalleerd"));
        QCOMPARE(scripted.messages.shown[0].title, QString("Waarschuwing"));
        QCOMPARE(scripted.messages.shown[0].icon, MessageIcon::Exclamation);
        QCOMPARE(scripted.messages.shown[0].buttons, MessageButtons::Ok);
        QVERIFY(OpenReportWindows().isEmpty());
    }

    void statisticsWithPrinterOpensTheReportWindow()
    {
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        main.Form_Load();
        main.tlbMainButtons[3]->trigger();
        QVERIFY(scripted.messages.shown.empty());
        QCOMPARE(OpenReportWindows().size(), 1);
        QVERIFY(main.rptPrint.Preview() != nullptr);
        QCOMPARE(main.rptPrint.Preview()->windowTitle(), QString("Gebruikersstatistieken"));
    }

    // The report window opens over the main window and fits on the screen, whatever their sizes.
    void theReportWindowOpensCentredOnTheMainWindowWithinTheScreen_data()
    {
        // Main window geometries in the centre, at the top left and at the bottom right of a
        // screen, so the preview's position must sometimes be clamped.
        QTest::addColumn<QRect>("main");
        QTest::newRow("centre") << QRect(100, 80, 600, 400);
        QTest::newRow("left top") << QRect(0, 0, 300, 200);
        QTest::newRow("right bottom") << QRect(500, 350, 300, 200);
    }

    void theReportWindowOpensCentredOnTheMainWindowWithinTheScreen()
    {
        QFETCH(QRect, main);
        test::Installation installation(TwoUsers);
        test::ScriptedServices scripted(installation.program.path());
        frmMain window(scripted.state, scripted.services);
        window.Form_Load();
        window.setGeometry(main);
        window.show();
        window.tlbMainButtons[3]->trigger();
        QWidget* preview = window.rptPrint.Preview();
        QVERIFY(preview);
        // room is the screen's available geometry; the preview's whole frame must fit inside it.
        const QRect room = preview->screen()->availableGeometry();
        QVERIFY2(room.contains(preview->frameGeometry()), "the report window reaches off the screen");
        QVERIFY(preview->height() >= 300);
        // Centred on the main window as far as the screen allows.
        const QSize size = preview->frameGeometry().size();
        const QPoint centre = window.frameGeometry().center();
        // The main window's centre is clamped so half the preview frame fits on each side; for a
        // room 1920 wide starting at 0 and a frame 800 wide, x is held between 400 and 1519.
        const QPoint wanted(std::clamp(centre.x(), room.left() + size.width() / 2, room.right() - size.width() / 2),
                            std::clamp(centre.y(), room.top() + size.height() / 2, room.bottom() - size.height() / 2));
        // The centres may differ by less than 70 pixels, counting x and y together.
        QVERIFY2((preview->frameGeometry().center() - wanted).manhattanLength() < 70,
                 "the report window is not centred on the main window");
    }

    void thePdfIsProposedInTheDocumentsFolderWithADutchName()
    {
        // The proposed name is the title, a space, the date in year-month-day form and .pdf.
        const QString path = SuggestedPdfPath("Gebruikersstatistieken", QDate(2026, 12, 12));
        QCOMPARE(QFileInfo(path).fileName(), QString("Gebruikersstatistieken 2026-12-12.pdf"));
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Without a writable documents folder, the home folder is expected.
        if (documents.isEmpty() || !QFileInfo(documents).isDir()) {
            documents = QDir::homePath();
        }
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(documents).absolutePath());
    }

    // While the report window is open, the studio software goes on counting logins: once the report is counted
    // (the first page shows before that), the window holds no lock on the database between the pages it paints.
    void anOpenReportWindowLetsOtherProgramsWrite()
    {
        // A recursive query inserts 3000 users, enough that counting the report takes many steps.
        test::Installation installation(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO Users "
            "(voornaam, achternaam, radionaam, level) SELECT 'V' || i, 'A' || i, 'R' || i, 'DJ-1' FROM n");
        test::FixedPrinterCheck printers;
        ReportEngine engine(printers);
        // Report file, database as data file 0, then the Destination and Action values with which
        // Preview returns a window, as the next check requires.
        engine.ReportFileName(QString::fromStdString(installation.program.file("rep/telefoon.rpt")));
        engine.DataFiles(0, QString::fromStdString(installation.DatabaseFile()));
        engine.Destination(0);
        engine.Action(1);
        QVERIFY(engine.Preview());
        engine.Preview()->show();
        // Waits up to 20 seconds for the preview to finish counting all pages.
        QTRY_VERIFY_WITH_TIMEOUT(engine.Preview()->Complete(), 20000);
        QVERIFY(!engine.Preview()->findChild<QWidget*>("rptPages")->grab().isNull());
        std::string failure;
        try {
            // A second connection with a 200 ms busy timeout writes a login count; any db::Error
            // is kept in failure so the comparison shows its text.
            const auto studio = db::Open(db::Locate(installation.DatabaseFile()), db::OpenOptions {});
            studio->BusyTimeout(200);
            studio->Execute("UPDATE Users SET aantal_logins = 1 WHERE id = 1");
        } catch (const db::Error& error) {
            failure = error.what();
        }
        QCOMPARE(failure, std::string());
        engine.Preview()->close();
    }

    // The toolbar is the program's only way to its commands: it cannot be hidden.
    void theToolbarCannotBeHidden()
    {
        test::ScriptedServices scripted("/nonexistent");
        frmMain main(scripted.state, scripted.services);
        main.show();
        // No popup menu is offered for the main window, and a context menu event on the toolbar
        // opens none either.
        QVERIFY(main.createPopupMenu() == nullptr);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), main.tlbMain->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(main.tlbMain, &menu);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY(main.tlbMain->isVisible());
    }

    // The levels and settings windows have a fixed dialog border: they open at their own size, never
    // maximised, also when the list is maximised (as the editor's exit leaves it).
    void fixedWindowsOpenAtTheirOwnSizeBesideAMaximisedList_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("levels") << 2;
        QTest::newRow("settings") << 4;
    }

    void fixedWindowsOpenAtTheirOwnSizeBesideAMaximisedList()
    {
        QFETCH(int, button);
        test::TestProgram program(TwoUsers);
        // Button 1 opens the list as the first subwindow, which is then maximised.
        program.main.tlbMainButtons[1]->trigger();
        QMdiSubWindow* list = program.main.MdiArea()->subWindowList().at(0);
        list->showMaximized();
        program.main.tlbMainButtons[button]->trigger();
        QMdiSubWindow* fixed = program.main.MdiArea()->activeSubWindow();
        QVERIFY(fixed && fixed != list);
        QVERIFY(!fixed->isMaximized());
        QVERIFY(!(fixed->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes give the fixed border; the window must also be smaller
        // than the MDI area in at least one direction.
        QCOMPARE(fixed->widget()->minimumSize(), fixed->widget()->maximumSize());
        QVERIFY(fixed->width() < program.main.MdiArea()->width() || fixed->height() < program.main.MdiArea()->height());
        program.scripted.messages.Answer(MessageAnswer::No); // the settings window asks whether to save
        fixed->close();
        // Clearing drops the No answer when the levels window asks nothing, so it cannot reach a
        // later question.
        program.scripted.messages.answers.clear();
    }

    void statisticsOnAMissingDatabaseIsDroppedAndCreatesNothing()
    {
        test::Installation installation(TwoUsers, false);
        test::ScriptedServices scripted(installation.program.path());
        frmMain main(scripted.state, scripted.services);
        main.Form_Load();
        QVERIFY(scripted.state.DatabasePath.empty());
        // Records whether a users.mdb already sits at the file system root, where an empty
        // DatabasePath followed by /users.mdb would point; the test only checks that this did not
        // change.
        const bool rootHadDatabase = std::filesystem::exists("/users.mdb");
        main.tlbMainButtons[3]->trigger();
        QVERIFY(scripted.messages.shown.empty());
        QVERIFY(OpenReportWindows().isEmpty());
        QCOMPARE(std::filesystem::exists("/users.mdb"), rootHadDatabase);
    }

    void reportRendersToPdf()
    {
        test::Installation installation(TwoUsers);
        // A FilledReport joins the definition and the database directly, without a preview window.
        FilledReport report(LoadReportDefinition(installation.program.file("rep/userstat.rpt")),
                            installation.DatabaseFile());
        const QString pdf = QString::fromStdString(installation.program.file("stat.pdf"));
        WriteReportPdf(report, pdf);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A PDF starts with the bytes %PDF- and holds more than 1000 bytes.
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(file.size() > 1000);
    }

    // The report window and the PDF lay out the same pages, so "Pagina n van m" agrees; the window paints the
    // pages it shows.
    void theReportWindowAndThePdfHaveTheSamePages_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::newRow("telephone list") << "rep/telefoon.rpt";
        QTest::newRow("statistics") << "rep/userstat.rpt";
    }

    void theReportWindowAndThePdfHaveTheSamePages()
    {
        QFETCH(QString, definition);
        // 2500 users with varying levels, including NULL, login counts of 0 to 2, 97 surnames and
        // phone numbers, so both definitions run to many pages.
        test::Installation installation(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) INSERT INTO Users "
            "(voornaam, achternaam, radionaam, level, aantal_logins, tel) SELECT 'V' || i, 'A' || (i % 97), "
            "'R' || i, CASE i % 4 WHEN 0 THEN 'DJ-1' WHEN 1 THEN 'BOSS' WHEN 2 THEN 'DJ-2' ELSE NULL END, i % 3, "
            "'09 ' || i FROM n");
        const std::string rpt = installation.program.file(definition.toStdString());
        test::FixedPrinterCheck printers;
        ReportEngine engine(printers);
        engine.ReportFileName(QString::fromStdString(rpt));
        engine.DataFiles(0, QString::fromStdString(installation.DatabaseFile()));
        engine.Destination(0);
        engine.Action(1);
        ReportPreview* preview = engine.Preview();
        QVERIFY(preview);
        // The first page shows before the report is counted; the rest follows between the window's events.
        QVERIFY(preview->PageCount() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(preview->Complete(), 20000);
        QVERIFY(preview->PageCount() > 10);

        FilledReport report(LoadReportDefinition(rpt), installation.DatabaseFile());
        const QString pdf = QString::fromStdString(installation.program.file("report.pdf"));
        WriteReportPdf(report, pdf);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Counts page objects by "/Type /Page" followed by a newline, carriage return, slash,
        // angle bracket or space; the page tree's "/Type /Pages" is not counted because an s
        // follows.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/")
                     + bytes.count("/Type /Page>") + bytes.count("/Type /Page "),
                 preview->PageCount());

        // The first page, as the window shows it, holds text.
        preview->show();
        QWidget* pages = preview->findChild<QWidget*>("rptPages");
        QVERIFY(pages);
        const QImage shown = pages->grab().toImage();
        int dark = 0;
        // Samples every second pixel in both directions; a sampled pixel with gray below 100
        // counts as dark, and more than 50 dark samples count as text.
        for (int y = 0; y < shown.height(); y += 2) {
            for (int x = 0; x < shown.width(); x += 2) {
                dark += qGray(shown.pixel(x, y)) < 100;
            }
        }
        QVERIFY2(dark > 50, "the report window shows no text");
        preview->close();
    }
};

// Applies UseDutch to the application before the tests run, then runs every test in the class with
// the command-line arguments.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    UseDutch(app);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
