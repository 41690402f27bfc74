/*
 * Drives the setup window through the main window of a TestProgram whose message boxes, file and
 * folder pickers, import previews and program ending are scripted. Each test seeds the Users table
 * with SQL, opens the window from the toolbar, and then clicks export, import, the change log or
 * the folder picker, or closes the window with or without saving the database folder. Results are
 * checked against the shown messages, users.ini, the export file and a snapshot of the database
 * taken through the Program helpers. Tests run against the suite's engine, SQLite or PostgreSQL,
 * and cleanup closes every window between them.
 */
#include "components/encryptie.h"
#include "editor/frmUsers.h"
#include "setup/frmSetup.h"
#include "setup/frmWijzigingen.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/installation.h"
#include "support/test_program.h"
#include "ui/controls.h"
#include "users/frmLijst.h"
#include "users/migrate.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>

using namespace gb;

namespace {

// Ids are inserted out of order (3, 1, 2), so an export that starts with "Aa" proves it sorts by
// id. User 2 has a NULL password and no other columns are filled, which the export writes as " ".
std::string ThreeUsers()
{
    Encryptie scrambler;
    // Passwords are stored scrambled with the system key, as the program itself reads them.
    scrambler.ZetSleutel(SysteemSleutel);
    return "INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES "
           "(3, 'Cc', 'Dd', 'Cc Dd', '"
        + scrambler.Versleutel("drie") + "', 'BOSS'), (1, 'Aa', 'Bb', 'Aa Bb', '" + scrambler.Versleutel("een")
        + "', 'DJ-1'), (2, 'Ee', 'Ff', 'Ee Ff', NULL, 'NONE')";
}

// A user as the editor stores it: every column filled, "-" where nothing was typed.
std::string EditorUser(int id, const std::string& name, const std::string& password, const std::string& remark)
{
    Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);
    // The same day value fills all seven day columns.
    const std::string day = "'000000001111111111000000'";
    // The remark is inserted verbatim, so callers can put ";" and CRLF into it to test the one
    // field allowed to hold them.
    return "(" + std::to_string(id) + ", 'Vn', 'An', '" + name + "', 'Straat 1', '-', 'Gent', '-', '-', '-', '-', '"
        + remark + "', '" + scrambler.Versleutel(password) + "', 'DJ-1', " + day + ", " + day + ", " + day + ", " + day
        + ", " + day + ", " + day + ", " + day + ")";
}

// User 1 has a semicolon in the remark, user 2 a name with non-ASCII UTF-8 bytes, and user 3 a
// remark over two lines. "do" is quoted because DO is a reserved SQL word.
std::string EditorUsers()
{
    return "INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, postcode, gemeente, tel, gsm, email, "
           "funktie, opmerking, paswoord, level, ma, di, wo, \"do\", vr, za, zo) VALUES "
        + EditorUser(1, "Aa Bb", "een", "een; twee") + ", " + EditorUser(2, "Zo\xC3\xAB", "twee", "-") + ", "
        + EditorUser(3, "Cc Dd", "drie", "lijn 1\r\nlijn 2");
}

// An export line of the user `name`.
std::string ExportLine(const std::string& name, const std::string& password, const std::string& remark = "-")
{
    // Builds the line through SchrijfExport itself, so test files have exactly the export format:
    // 20 fields, with the password (field 12) in plain text.
    const std::string day = "000000001111111111000000";
    std::string line;
    SchrijfExport({"Vn",   "An",     name,   "Straat 1", "-", "Gent", "-", "-", "-", "-",
                   remark, password, "DJ-1", day,        day, day,    day, day, day, day},
                  line);
    return line;
}

struct Program : test::TestProgram
{
    // Defaults give the three-user table and a users.ini beside the program; passing false leaves
    // the database folder unset.
    explicit Program(const std::string& users = ThreeUsers(), bool withSettings = true)
        : TestProgram(users, withSettings)
    { }

    frmSetup* Open()
    {
        // Toolbar button 4 opens the setup window; OpenChild returns the existing child, so a
        // second Open yields the same window.
        main.tlbMainButtons[4]->trigger();
        return main.OpenChild<frmSetup>();
    }

    // Closes the window with the close box and waits until it is gone.
    void CloseBox(frmSetup* setup)
    {
        // The QPointer becomes null once the widget is deleted; QTRY_VERIFY keeps processing
        // events until the deferred deletion has run.
        QPointer<frmSetup> closing = setup;
        setup->parentWidget()->close();
        QTRY_VERIFY(!closing);
    }

    // Raw users.ini beside the program, for byte-exact before and after comparisons.
    std::string Settings() const { return test::ReadFile(installation.program.file("users.ini")); }

    // The first column of the first row of `sql`, as another program reads it.
    std::string Query(const std::string& sql) const
    {
        // Opens its own connection, so the value is what was committed, not what the window holds.
        const auto db = db::Open(db::Locate(installation.DatabaseFile()), db::OpenOptions {});
        const auto statement = db->Prepare(sql);
        // No row and a NULL value both give "(niets)".
        if (!statement->Step() || statement->IsNull(0)) {
            return "(niets)";
        }
        return std::string(*statement->Text(0));
    }

    // How a message names the database: the file in quotes, or the server and the database.
    QString Where() const
    {
        // The form differs by engine: a SQLite message quotes the file, a server message uses the
        // connection's Location.
        if (test::SuiteEngine() == db::Engine::SQLite) {
            return "\"" + QString::fromStdString(installation.DatabaseFile()) + "\"";
        }
        return QString::fromStdString(
            db::Open(db::Locate(installation.DatabaseFile()), db::OpenOptions {})->Location());
    }

    // What the database holds: the file, byte for byte; on a server every user and the change log.
    std::string Database() const
    {
        // A snapshot for "nothing was written" checks: the whole file on SQLite, and on a server
        // the user count, the change count and their checksums.
        if (test::SuiteEngine() == db::Engine::SQLite) {
            return test::ReadFile(installation.DatabaseFile());
        }
        const UsersDigest users = DigestUsers(installation.DatabaseFile());
        const LogDigest log = DigestChangeLog(installation.DatabaseFile());
        return std::to_string(users.count) + " " + users.checksum + " " + std::to_string(log.changes) + " "
            + log.checksum;
    }
};

// Splits at CRLF and sorts, so two exports can be compared regardless of order. Text after the
// last CRLF is dropped, and a remark holding CRLF counts as two lines on both sides alike.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    std::ranges::sort(lines);
    return lines;
}

} // namespace

class SetupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Lets the macro skip the whole suite before any test function runs.
    void initTestCase() { GB_QSKIP_WITHOUT_SUITE_SERVER(); }
    // Closes every window after each test function so that no child survives into the next
    // Program.
    void cleanup() { test::CloseAllWindows(); }

    void opensOnTheDatabaseFolderWithExportWhenTheDatabaseIsThere()
    {
        Program program;
        frmSetup* setup = program.Open();
        QVERIFY(setup);
        QCOMPARE(setup->windowTitle(), QString("Programmainstellingen"));
        QCOMPARE(setup->SSTab1->tabText(0), QString("Bestanden"));
        QCOMPARE(setup->SSTab1->tabText(1), QString("Tools"));
        // The folder box starts with the configured data folder.
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(program.installation.data.path()));
        QVERIFY(setup->cmdExport->isEnabled());
        QVERIFY(setup->cmdImport->isEnabled());
        QCOMPARE(setup->cmdImport->text(), QString("Gebruikers importeren..."));
        QCOMPARE(setup->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [id]"));
        // Opening again brings back the same window rather than a second one.
        QCOMPARE(program.Open(), setup);
    }

    void theFolderBoxHasTheCursorWhenTheWindowOpens()
    {
        Program program;
        frmSetup* setup = program.Open();
        QCOMPARE(QApplication::focusWidget(), setup->txtPath);
        // Closing asks whether to save; No keeps users.ini as it is.
        program.scripted.messages.Answer(MessageAnswer::No);
        program.CloseBox(setup);
    }

    void folderWithoutDatabaseOrNoFolderDisablesExport()
    {
        Program program;
        // Both the SQLite file and users.pg are removed, so no engine finds a database there.
        std::filesystem::remove(program.installation.DatabaseFile());
        std::filesystem::remove(program.installation.data.file("users.pg"));
        frmSetup* setup = program.Open();
        QCOMPARE(setup->txtPath->text(), QString::fromStdString(program.installation.data.path()));
        QVERIFY(!setup->cmdExport->isEnabled());
        QVERIFY(!setup->cmdImport->isEnabled());
        // Opening the window must not create an empty database file.
        QVERIFY(!std::filesystem::exists(program.installation.DatabaseFile()));

        // Without settings, the box is empty and both buttons stay off.
        Program unset(ThreeUsers(), false);
        setup = unset.Open();
        QCOMPARE(setup->txtPath->text(), QString());
        QVERIFY(!setup->cmdExport->isEnabled());
        QVERIFY(!setup->cmdImport->isEnabled());
    }

    void exportWritesTheUsersAndSaysSo()
    {
        Program program;
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        // The message keeps "Klaar met export" and adds where the file went.
        const QString file = QString::fromStdString(ExportFile(program.installation.program.path()));
        // Exactly one message, giving the fixed first words plus the quoted export file.
        QCOMPARE(program.scripted.messages.shown[0].text, "Klaar met export\n\nHet bestand staat in \"" + file + "\".");
        QVERIFY(setup->Label2->text().endsWith(
            "Die map is hier: " + QString::fromStdString(ExportFolder(program.installation.program.path()))));
        QVERIFY(setup->Label2->text().startsWith("Deze functie exporteert de gebruikersdatabase"));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Mededeling"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Information);
        const std::string content = test::ReadFile(ExportFile(program.installation.program.path()));
        // The first line is id 1, even though id 3 was inserted first. Empty columns come out as a
        // single blank.
        QVERIFY(content.starts_with("Aa;Bb;Aa Bb; ; ; ; ; ; ; ; ;een;DJ-1;"));
        // User 2's NULL password is a blank field too.
        QVERIFY(content.find("\r\nEe;Ff;Ee Ff; ; ; ; ; ; ; ; ; ;NONE;") != std::string::npos);
        // Three users, each line ending in CRLF, give three newlines.
        QCOMPARE(std::count(content.begin(), content.end(), '\n'), 3);
    }

    void exportOfAnEmptyTableSaysNothing()
    {
        Program program("");
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        // An empty table writes no file and shows no message.
        QVERIFY(program.scripted.messages.shown.empty());
        QVERIFY(!std::filesystem::exists(ExportFile(program.installation.program.path())));
    }

    void exportFailureIsReportedByUser()
    {
        Program program;
        // A password that cannot be unscrambled; the error names the user and id rather than only
        // failing.
        program.installation.Exec("UPDATE Users SET paswoord = 'v1:kapot' WHERE id = 2");
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains("\"Ee Ff\" (id 2)"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Critical);
    }

    void importShowsWhatItWillDoAndWritesOnlyWhenConfirmed()
    {
        Program program(EditorUsers());
        const std::string file = program.installation.program.file("nieuw.exp");
        test::WriteFile(file,
                        ExportLine("Aa Bb", "nieuw") + ExportLine("Gg Hh", "vijf")
                            + ExportLine("Cc Dd", "drie", "lijn 1\r\nlijn 2") + "kort\r\n");
        program.scripted.files.answer = QString::fromStdString(file);
        frmSetup* setup = program.Open();
        const std::string before = program.Database();

        // The first try declines the preview: no message, and the database snapshot stays equal.
        program.scripted.previews.Answer(false);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        // The file picker is expected to start in the program folder.
        QCOMPARE(program.scripted.files.startFolders.back(),
                 QString::fromStdString(program.installation.program.path()));
        QCOMPARE(program.scripted.files.titles.back(), QString("Kies het bestand met de gebruikers"));
        QCOMPARE(program.scripted.previews.titles, QStringList {"Gebruikers importeren"});
        QCOMPARE(program.scripted.previews.confirmCaptions, QStringList {"Importeren"});
        const QString preview = program.scripted.previews.texts.back();
        QVERIFY2(preview.startsWith("Nieuw: 1, gewijzigd: 1, ongewijzigd: 1, te verwijderen: 0, geweigerd: 1\n"),
                 qPrintable(preview));
        QVERIFY(preview.contains("Nieuwe gebruikers:\n  Gg Hh (regel 2)\n"));
        QVERIFY2(preview.contains(
                     "Gewijzigde gebruikers:\n  Aa Bb (regel 1): opmerking \"een; twee\" wordt \"-\", paswoord\n"),
                 qPrintable(preview));
        QVERIFY(preview.contains("Ongewijzigde gebruikers:\n  Cc Dd (regel 3)\n"));
        QVERIFY(preview.contains("Geweigerde regels:\n  regel 5: te weinig velden (1 van de 20)\n"));
        QVERIFY(program.scripted.messages.shown.empty());
        QCOMPARE(program.Database(), before);

        // The second try accepts, so exactly one message follows, and two previews have now been
        // shown.
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QCOMPARE(program.scripted.previews.texts.size(), 2);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        const QString chosen = *program.scripted.files.answer;
        QCOMPARE(program.scripted.messages.shown[0].text,
                 "Klaar met import: 1 toegevoegd, 1 gewijzigd, 0 verwijderd.\n\nBestand: \"" + chosen + "\"\nDatabase: "
                     + program.Where() + "\n\n1 regel van het bestand geweigerd, zoals het overzicht toonde.");
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Information);
        // The new user takes id 4, after the highest existing id 3.
        QCOMPARE(program.Query("SELECT radionaam FROM Users WHERE id = 4"), std::string("Gg Hh"));
        QCOMPARE(program.Query("SELECT opmerking FROM Users WHERE id = 1"), std::string("-"));
        QCOMPARE(program.Query("SELECT count(*) FROM Users"), std::string("4"));

        // The same file again brings nothing new: no question, only a message that says so.
        const std::string after = program.Database();
        // A third import of the same file shows no preview (the count stays 2) and only a second
        // message.
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QCOMPARE(program.scripted.previews.texts.size(), 2);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        QCOMPARE(program.scripted.messages.shown[1].text,
                 "Er is niets te importeren: het bestand \"" + chosen
                     + "\" brengt geen wijzigingen.\n\n1 regel geweigerd, bijvoorbeeld regel 5: te weinig velden (1 "
                       "van de 20).");
        QCOMPARE(program.Database(), after);
    }

    // A refused user whose remark takes two lines counts as two refused lines; a file of refused lines only is
    // not offered.
    void importCountsTheRefusedLines()
    {
        Program program(EditorUsers());
        const std::string file = program.installation.program.file("nieuw.exp");
        const std::string noLevel = ExportLine("Ii Jj", "zes", "lijn 1\nlijn 2");
        // Replaces ";DJ-1;" with "; ;": the text up to the level, then "; ", then the rest from
        // the ";" after the level, leaving a blank level that is refused.
        const std::string refusedUser
            = noLevel.substr(0, noLevel.find(";DJ-1;")) + "; " + noLevel.substr(noLevel.find(";DJ-1;") + 5);
        test::WriteFile(file, ExportLine("Gg Hh", "vijf") + refusedUser + "kort\r\n");
        program.scripted.files.answer = QString::fromStdString(file);
        frmSetup* setup = program.Open();
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QVERIFY2(program.scripted.previews.texts.back().contains("geweigerd: 3\n"),
                 qPrintable(program.scripted.previews.texts.back()));
        QVERIFY(program.scripted.previews.texts.back().contains("  regels 2-3: Kies een toegangsniveau\n"));
        QCOMPARE(program.scripted.messages.shown.back().text,
                 "Klaar met import: 1 toegevoegd, 0 gewijzigd, 0 verwijderd.\n\nBestand: \""
                     + QString::fromStdString(file) + "\"\nDatabase: " + program.Where()
                     + "\n\n3 regels van het bestand geweigerd, zoals het overzicht toonde.");

        // With only refused lines (user on 1-2, "kort" on 3), no preview is offered; the count
        // stays at 1 from before.
        test::WriteFile(file, refusedUser + "kort\r\n");
        const std::string before = program.Database();
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QCOMPARE(program.scripted.previews.texts.size(), 1);
        QCOMPARE(program.scripted.messages.shown.back().text,
                 "Er is niets te importeren: elke regel van het bestand \"" + QString::fromStdString(file)
                     + "\" is geweigerd.\n\n3 regels geweigerd, bijvoorbeeld regels 1-2: Kies een toegangsniveau.");
        QCOMPARE(program.Database(), before);
    }

    // The file is written as the format requires; the operator learns which users it cannot hold as they are.
    void exportWarnsOfValuesItCannotHold()
    {
        Program program(EditorUsers());
        // Names with characters outside Windows-1252, and a tel holding ";", which only the remark
        // may contain.
        program.installation.Exec("UPDATE Users SET voornaam = '\xC5\x81ukasz', radionaam = '\xC5\x81ukasz "
                                  "Dvo\xC5\x99\xC3\xA1k' WHERE id = 2");
        program.installation.Exec("UPDATE Users SET tel = '03;123' WHERE id = 3");
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text,
                 "Klaar met export\n\nHet bestand staat in \""
                     + QString::fromStdString(ExportFile(program.installation.program.path())) + "\".\n\n"
                     + QString::fromUtf8(
                         "Niet alles staat in het exportbestand zoals het in de database "
                         "staat; bij het inlezen komen deze waarden anders terug:\n"
                         "  \xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k (id 2): tekens buiten Windows-1252, geschreven "
                         "als \"?\", in voornaam, radionaam\n"
                         "  Cc Dd (id 3): \";\" of een regeleinde in tel (alleen de opmerking mag dat "
                         "bevatten)"));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Mededeling"));
        // The export still succeeds, but the icon is Exclamation instead of Information.
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Exclamation);
        const std::string content = test::ReadFile(ExportFile(program.installation.program.path()));
        // Characters that Windows-1252 holds are written as single bytes; the others become "?".
        QVERIFY(content.find("\r\n?ukasz;An;?ukasz Dvo?\xE1k;") != std::string::npos);

        // Read back, the user whose name lost characters is found again, not added.
        program.scripted.files.answer = QString::fromStdString(ExportFile(program.installation.program.path()));
        // Reading the file back, user 2 is matched despite the changed name (no new user), and the
        // preview shows the name as the file has it.
        program.scripted.previews.Answer(false);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QCOMPARE(program.scripted.previews.texts.size(), 1);
        const QString preview = program.scripted.previews.texts.back();
        QVERIFY2(preview.startsWith("Nieuw: 0, "), qPrintable(preview));
        QVERIFY2(preview.contains(QString::fromUtf8("  \xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k (regel 2, in het bestand "
                                                    "\"?ukasz Dvo?\xC3\xA1k\"")),
                 qPrintable(preview));
    }

    // The log moved with the users to the other engine (SQLite alone without a test server) and back: the log
    // window shows every change as before, and the next change is listed after them.
    void aLogMovedToTheOtherEngineAndBackShowsTheSameInTheLogWindow()
    {
        Program program(EditorUsers());
        const std::string file = program.installation.program.file("nieuw.exp");
        test::WriteFile(file, ExportLine("Aa Bb", "nieuw") + ExportLine("Gg Hh", "vijf"));
        program.scripted.files.answer = QString::fromStdString(file);
        frmSetup* setup = program.Open();
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QTest::mouseClick(setup->cmdWijzigingen, Qt::LeftButton);
        auto* log = program.main.OpenChild<frmWijzigingen>();
        QVERIFY(log);
        // Flattens every cell row by row, so two log views can be compared as whole lists.
        const auto shown = [log] {
            QStringList cells;
            const QAbstractItemModel* rows = log->dbgWijzigingen->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                for (int column = 0; column < rows->columnCount(); ++column) {
                    cells << rows->index(row, column).data().toString();
                }
            }
            return cells;
        };
        const QStringList before = shown();
        // One row for the changed Aa Bb and one for the added Gg Hh.
        QCOMPARE(log->dbgWijzigingen->model()->rowCount(), 2);

        // The opposite engine if the suite uses PostgreSQL or a server is available. Otherwise
        // SQLite, so without a server a SQLite suite moves SQLite to SQLite.
        const db::Engine other = test::SuiteEngine() == db::Engine::PostgreSQL || test::WhyNoServer().empty()
            ? (test::SuiteEngine() == db::Engine::SQLite ? db::Engine::PostgreSQL : db::Engine::SQLite)
            : db::Engine::SQLite;
        test::TempFolder there;
        test::TempFolder back;
        const test::EngineDatabase thereDatabase(other, there.path());
        const test::EngineDatabase backDatabase(test::SuiteEngine(), back.path());
        MigrateUsers(program.installation.DatabaseFile(), thereDatabase.file(), false);
        MigrateUsers(thereDatabase.file(), backDatabase.file(), false);
        // Points the program at the round-tripped database; clicking cmdToon reloads the log from
        // there.
        program.scripted.state.DatabasePath = back.path();
        QTest::mouseClick(log->cmdToon, Qt::LeftButton);
        QCOMPARE(shown(), before);

        test::WriteFile(file, ExportLine("Aa Bb", "nieuwer"));
        Encryptie scrambler;
        scrambler.ZetSleutel(SysteemSleutel);
        // Applies one more import straight to that database, outside the window.
        ApplyImport(PlanImport(file, backDatabase.file(), scrambler, false), backDatabase.file(), scrambler,
                    CurrentAuthor("setup_window_test"));
        QTest::mouseClick(log->cmdToon, Qt::LeftButton);
        const QStringList after = shown();
        QCOMPARE(log->dbgWijzigingen->model()->rowCount(), 3);
        // The new row comes first, so the old cells must form the tail of the new list unchanged.
        QCOMPARE(after.mid(after.size() - before.size()), before);
    }

    // An import while the editor shows one of its users: the editor follows, and the log window beside the import
    // button lists what the import did, newest first, for one user or one period when asked.
    void anImportIsFollowedByTheEditorAndListedInTheLog()
    {
        Program program(EditorUsers());
        const std::string file = program.installation.program.file("nieuw.exp");
        test::WriteFile(file, ExportLine("Aa Bb", "nieuw") + ExportLine("Gg Hh", "vijf"));
        program.scripted.files.answer = QString::fromStdString(file);
        // The editor opens on user 1 as an existing user, before the import changes that user.
        program.scripted.state.GebruikerId = 1;
        program.scripted.state.NieuweGebruiker = false;
        frmUsers* editor = program.main.ShowUsers();
        QCOMPARE(editor->txtOpmerking->toPlainText(), QString("een; twee"));
        frmSetup* setup = program.Open();
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        // The open editor shows the imported remark and password without being reopened.
        QCOMPARE(editor->txtOpmerking->toPlainText(), QString("-"));
        QCOMPARE(editor->txtPaswoord->text(), QString("nieuw"));

        QVERIFY(setup->cmdWijzigingen->isEnabled());
        QTest::mouseClick(setup->cmdWijzigingen, Qt::LeftButton);
        auto* log = program.main.OpenChild<frmWijzigingen>();
        QVERIFY(log);
        // The log opens as an MDI child, and a second click reuses it; exactly one such window
        // exists.
        QVERIFY(qobject_cast<QMdiSubWindow*>(log->parentWidget()));
        QTest::mouseClick(setup->cmdWijzigingen, Qt::LeftButton);
        QCOMPARE(program.main.OpenChild<frmWijzigingen>(), log);
        const QList<QMdiSubWindow*> windows = program.main.MdiArea()->subWindowList();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QMdiSubWindow* window) { return qobject_cast<frmWijzigingen*>(window->widget()); }),
                 1);
        const QAbstractItemModel* rows = log->dbgWijzigingen->model();
        QCOMPARE(rows->rowCount(), 2);
        // Newest first: Gg Hh, added under id 4, comes before the change to Aa Bb. Column 3 is the
        // author, 4 the user, 5 the action and 6 the details.
        QCOMPARE(rows->index(0, 4).data().toString(), QString("4 Gg Hh"));
        QCOMPARE(rows->index(0, 5).data().toString(), QString("toegevoegd"));
        QCOMPARE(rows->index(1, 4).data().toString(), QString("1 Aa Bb"));
        QCOMPARE(rows->index(1, 6).data().toString(), QString("opmerking: \"een; twee\" -> \"-\"; paswoord gewijzigd"));
        QCOMPARE(rows->index(1, 3).data().toString(), QString("gebruikersbeheer (import)"));

        // Lower-case "aa bb" still finds Aa Bb's row, so the user filter ignores case.
        log->txtGebruiker->setText("aa bb");
        QTest::mouseClick(log->cmdToon, Qt::LeftButton);
        QCOMPARE(rows->rowCount(), 1);
        log->txtGebruiker->clear();
        // A start date far in the future leaves no rows.
        log->txtVan->setText("2999-01-01");
        QTest::mouseClick(log->cmdToon, Qt::LeftButton);
        QCOMPARE(rows->rowCount(), 0);
        // Text that is not a date is refused with a message, not silently ignored.
        log->txtVan->setText("morgen");
        QTest::mouseClick(log->cmdToon, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.back().text.left(20), QString("\"morgen\" is geen dat"));
    }

    void importThatCannotStartSaysWhyAndWritesNothing_data()
    {
        QTest::addColumn<QString>("file");
        // An empty row leaves the scripted picker without an answer, the same as cancelling.
        QTest::newRow("no file chosen") << QString();
        QTest::newRow("missing file") << "weg.exp";
        QTest::newRow("a folder") << "rep";
    }

    void importThatCannotStartSaysWhyAndWritesNothing()
    {
        QFETCH(QString, file);
        Program program(EditorUsers());
        // Each named path is taken relative to the program folder.
        const std::string path = program.installation.program.file(file.toStdString());
        if (!file.isEmpty()) {
            program.scripted.files.answer = QString::fromStdString(path);
        }
        frmSetup* setup = program.Open();
        const std::string before = program.Database();
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QVERIFY(program.scripted.previews.texts.isEmpty());
        QCOMPARE(program.Database(), before);
        if (file.isEmpty()) {
            // Cancelling shows nothing at all, not even an error.
            QVERIFY(program.scripted.messages.shown.empty());
            return;
        }
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY2(program.scripted.messages.shown[0].text.startsWith(
                     QString("Kan het bestand niet lezen \"%1\": ").arg(QString::fromStdString(path))),
                 qPrintable(program.scripted.messages.shown[0].text));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Critical);
    }

    void importThatFailsWhileWritingWritesNothing()
    {
        Program program(EditorUsers());
        const std::string file = program.installation.program.file("nieuw.exp");
        test::WriteFile(file, ExportLine("Aa Bb", "nieuw") + ExportLine("Gg Hh", "vijf"));
        program.scripted.files.answer = QString::fromStdString(file);
        frmSetup* setup = program.Open();
        // A trigger that aborts every insert, so Gg Hh fails after Aa Bb's update. The equal
        // snapshot shows that Aa Bb's change was not kept either.
        program.installation.Exec(test::SuiteEngine() == db::Engine::SQLite
                                      ? "CREATE TRIGGER Weg AFTER INSERT ON Users BEGIN SELECT RAISE(ABORT, 'nee'); END"
                                      : "CREATE FUNCTION weg() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
                                        "EXCEPTION 'nee'; END $$; CREATE TRIGGER weg AFTER INSERT ON users FOR EACH "
                                        "ROW EXECUTE FUNCTION weg()");
        const std::string before = program.Database();
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY2(program.scripted.messages.shown[0].text.contains(program.Where()),
                 qPrintable(program.scripted.messages.shown[0].text));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(program.Database(), before);
    }

    // The operator exports, another program loses a user, and the export read back brings the user back; the next
    // export holds the same lines, the returned user last (it has a new id).
    void exportImportExportBringsBackALostUser()
    {
        Program program(EditorUsers());
        // The list window is opened first so the test can check that it follows the import.
        program.main.tlbMainButtons[1]->trigger();
        frmLijst* list = program.main.OpenChild<frmLijst>();
        QVERIFY(list);
        frmSetup* setup = program.Open();
        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        const std::string exported = ExportFile(program.installation.program.path());
        const std::string first = test::ReadFile(exported);
        // Another connection deletes user 1 behind the open windows.
        program.installation.Exec("DELETE FROM Users WHERE id = 1");

        program.scripted.files.answer = QString::fromStdString(exported);
        program.scripted.previews.Answer(true);
        QTest::mouseClick(setup->cmdImport, Qt::LeftButton);
        // After an export, the picker is expected to start in the export folder.
        QCOMPARE(program.scripted.files.startFolders.back(),
                 QString::fromStdString(ExportFolder(program.installation.program.path())));
        QVERIFY(program.scripted.previews.texts.back().startsWith(
            "Nieuw: 1, gewijzigd: 0, ongewijzigd: 2, te verwijderen: 0, geweigerd: 0\n"));
        QVERIFY(program.scripted.messages.shown.back().text.startsWith(
            "Klaar met import: 1 toegevoegd, 0 gewijzigd, 0 verwijderd.\n\nBestand: \""));
        // The open list shows the returned user under its new id, and no longer the one that was lost.
        std::vector<std::int64_t> ids;
        for (std::int64_t row = 0; row < list->datUsers.RecordCount(); ++row) {
            ids.push_back(list->datUsers.IdAt(static_cast<std::size_t>(row)));
        }
        std::sort(ids.begin(), ids.end());
        // The list reloaded: the lost id 1 is gone and the user is back as id 4.
        QCOMPARE(ids, (std::vector<std::int64_t> {2, 3, 4}));
        QCOMPARE(list->dbgLijst->model()->rowCount(), 3);

        QTest::mouseClick(setup->cmdExport, Qt::LeftButton);
        const std::string second = test::ReadFile(exported);
        QVERIFY(second != first);
        QCOMPARE(SortedLines(second), SortedLines(first));
        // The first line of the first export, Aa Bb with its CRLF, is now the last line, because
        // the user got the highest id.
        QVERIFY(second.ends_with(first.substr(0, first.find("\r\n") + 2)));
    }

    void pickerStartsInAnExistingFolderAndCancelKeepsThePath()
    {
        Program program;
        frmSetup* setup = program.Open();
        // A folder that does not exist makes the picker start in the program folder; with no
        // answer scripted, the text stays.
        setup->txtPath->setText("/bestaat/niet");
        QTest::mouseClick(setup->cmdPath, Qt::LeftButton);
        QCOMPARE(program.scripted.folders.startFolders.back(),
                 QString::fromStdString(program.installation.program.path()));
        QCOMPARE(program.scripted.folders.instructions.back(), QString("Geef de locatie van de databasebestanden"));
        QCOMPARE(setup->txtPath->text(), QString("/bestaat/niet"));

        // An existing folder in the box is where the picker starts, and its answer replaces the
        // text.
        setup->txtPath->setText(QString::fromStdString(program.installation.data.path()));
        program.scripted.folders.answer = "/srv/radio/data";
        QTest::mouseClick(setup->cmdPath, Qt::LeftButton);
        QCOMPARE(program.scripted.folders.startFolders.back(),
                 QString::fromStdString(program.installation.data.path()));
        QCOMPARE(setup->txtPath->text(), QString("/srv/radio/data"));
    }

    void answeringNoWritesNothing()
    {
        Program program;
        const std::string before = program.Settings();
        frmSetup* setup = program.Open();
        setup->txtPath->setText("/elders");
        program.scripted.messages.Answer(MessageAnswer::No);
        QPointer<frmSetup> closing = setup;
        QTest::mouseClick(setup->cmdExit, Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        // The question text ends with a blank.
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Wijziging bewaren ? "));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Instellingen"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Question);
        QCOMPARE(program.scripted.messages.shown[0].buttons, MessageButtons::YesNo);
        QCOMPARE(program.Settings(), before);
        // Answering No neither writes users.ini nor ends the program.
        QCOMPARE(program.scripted.ender.ended, 0);
    }

    void answeringYesWritesTheTextExactlyAndEndsTheProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a folder") << "/srv/radio/data";
        QTest::newRow("trailing blanks") << "/srv/radio data  ";
        // An empty box is saved as an empty value too, not refused.
        QTest::newRow("empty") << "";
    }

    void answeringYesWritesTheTextExactlyAndEndsTheProgram()
    {
        QFETCH(QString, path);
        Program program;
        program.main.ShowLijst();
        frmSetup* setup = program.Open();
        setup->txtPath->setText(path);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        program.CloseBox(setup);
        // Whatever the box holds, blanks included, goes into the file unchanged.
        QCOMPARE(program.Settings(), "[Files]\r\nDatabasepath=" + path.toStdString() + "\r\n");
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        QCOMPARE(program.scripted.messages.shown[1].text, QString("Start het programma opnieuw !"));
        QCOMPARE(program.scripted.messages.shown[1].title, QString("Herstarten"));
        QCOMPARE(program.scripted.messages.shown[1].icon, MessageIcon::Exclamation);
        // Saving asks for a restart and ends the program once; the scripted ending leaves the list
        // window in place.
        QCOMPARE(program.scripted.ender.ended, 1);
        QVERIFY(program.main.OpenChild<frmLijst>());
    }

    void aPathWithALineBreakIsRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("pasted lines") << "/srv/radio\n[Files]\nDatabasepath=/elders";
        QTest::newRow("carriage return") << "/srv/radio\r";
    }

    void aPathWithALineBreakIsRefusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, path);
        Program program;
        const std::string before = program.Settings();
        frmSetup* setup = program.Open();
        setup->txtPath->setText(path);
        // Confirms that the box really holds the line break, so the refusal is what gets tested.
        QCOMPARE(setup->txtPath->text(), path);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        // Yes is answered, yet the break stops the write. The message names the settings file, and
        // the window stays open.
        setup->parentWidget()->close();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        const test::ShownMessage& refusal = program.scripted.messages.shown[1];
        QCOMPARE(refusal.text,
                 QString("De databasemap mag geen regeleinde bevatten. Er is niets bewaard in \"%1\".")
                     .arg(QString::fromStdString(program.installation.program.file("users.ini"))));
        QCOMPARE(refusal.icon, MessageIcon::Exclamation);
        QCOMPARE(program.Settings(), before);
        QCOMPARE(program.scripted.ender.ended, 0);
        QCOMPARE(program.main.OpenChild<frmSetup>(), setup);
    }

    void settingsThatCannotBeWrittenKeepTheWindowOpen()
    {
        Program program(ThreeUsers(), false);
        // A folder named users.ini makes the write fail; the window stays open with the typed
        // text.
        std::filesystem::create_directory(program.installation.program.file("users.ini"));
        frmSetup* setup = program.Open();
        setup->txtPath->setText("/srv/nieuw");
        program.scripted.messages.Answer(MessageAnswer::Yes);
        setup->parentWidget()->close();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
        QVERIFY(program.scripted.messages.shown[1].text.contains("users.ini"));
        QCOMPARE(program.scripted.ender.ended, 0);
        QCOMPARE(program.main.OpenChild<frmSetup>(), setup);
        QCOMPARE(setup->txtPath->text(), QString("/srv/nieuw"));
    }

    // Escape and Ctrl+W (also from the path box) leave as the exit button does: with the question.
    void keysLeaveTheWayTheExitButtonDoes()
    {
        Program program;
        const std::string before = program.Settings();
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
            QPointer<frmSetup> setup = program.Open();
            QCOMPARE(ShownToolTip(setup->cmdExit), QString("Verlaat dit scherm (Esc, Ctrl+W)"));
            program.scripted.messages.Answer(MessageAnswer::No);
            // Focus sits in the path box, so the keys must work from there as well.
            setup->txtPath->setFocus();
            QTest::keyClick(setup->txtPath, key.key(), key.keyboardModifiers());
            // Each key closes the window only after the save question, answered No.
            QTRY_VERIFY(!setup);
            QCOMPARE(program.scripted.messages.shown.back().text, QString("Wijziging bewaren ? "));
        }
        QCOMPARE(program.Settings(), before);
    }

    void mainWindowCloseBoxAsksButTheExitButtonDoesNot()
    {
        Program program;
        const std::string before = program.Settings();
        program.Open();
        // Toolbar button 6 ends the program at once, without the setup window's question.
        program.main.tlbMainButtons[6]->trigger();
        QVERIFY(program.scripted.messages.shown.empty());
        QCOMPARE(program.scripted.ender.ended, 1);
        QCOMPARE(program.Settings(), before);

        program.scripted.messages.Answer(MessageAnswer::No);
        // Closing the main window while setup is open asks the save question once, and No still
        // lets it close.
        QVERIFY(program.main.close());
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Wijziging bewaren ? "));
        QCOMPARE(program.Settings(), before);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Every expected text is Dutch, so the application is switched to Dutch before any window is
    // built.
    UseDutch(app);
    SetupWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "setup_window_test.moc"
