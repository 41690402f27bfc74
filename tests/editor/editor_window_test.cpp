/*
 * Drives the users editor window (frmUsers) through the main window and the list window with
 * simulated clicks and keys, then checks its boxes and the stored rows. Program seeds three users
 * (or given SQL), opens the list, and offers helpers that open the editor by double click or by
 * the list's add action, read the stored row through its own RecordSource, count rows and list the
 * checked hour boxes. Messages go to program.scripted.messages, whose answer is set before the
 * action that asks. The tests cover loading and navigation, the order of the checks, saving and
 * exit positioning, tab order, questions when another writer changed the row, and reading one user
 * at a time.
 */
#include "cli/cli.h"
#include "components/encryptie.h"
#include "editor/frmUsers.h"
#include "editor/navigation_bar.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/test_program.h"
#include "ui/controls.h"
#include "users/change_log.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>

using namespace gb;

namespace {

// Encrypts with the system key, the same way stored passwords are written, so the seeded rows hold
// passwords the editor can show in plain text (Anna's opens as "geheim").
std::string Scrambled(const std::string& plain)
{
    Encryptie scrambler;
    scrambler.ZetSleutel(SysteemSleutel);
    return scrambler.Versleutel(plain);
}

// One character per hour, 24 in all, with hours 0 and 23 set; the grid numbers boxes day * 24 +
// hour, so Wednesday (day 2) checks boxes 48 and 71.
const std::string Wednesday = "1" + std::string(22, '0') + "1";

// Anna: a full record. Bram: a 23-character Monday, a full Tuesday and an odd level. Carl: names only.
std::string UsersSql()
{
    // Column order matches the VALUES rows below; Bram's Monday has 23 characters, which the
    // editor shows as no boxes at all, while his 24-character Tuesday shows boxes 24 to 47.
    return "INSERT INTO Users (id, voornaam, achternaam, radionaam, adres, gsm, email, funktie, opmerking, "
           "paswoord, level, ma, di, wo, \"do\", vr, za, zo, aantal_logins, laatste_login) VALUES "
           "(10, 'Anna', 'Peeters', 'Anna P', 'Kerkstraat 1', '0470', NULL, 'Presentator', 'lijn 1', '"
        + Scrambled("geheim") + "', 'DJ-2', NULL, NULL, '" + Wednesday
        + "', NULL, NULL, NULL, NULL, 7, '2026-12-01 00:00:00'), "
          "(11, 'Bram', 'Claes', 'Bram C', '-', '-', 'b@x', '-', '-', '"
        + Scrambled("wacht") + "', 'SPECIAAL', '" + std::string(23, '1') + "', '" + std::string(24, '1')
        + "', NULL, NULL, NULL, NULL, NULL, NULL, '2026-11-20 23:15:42'), "
          "(12, 'Carl', 'Dewit', 'Carl D', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
          "NULL, NULL, NULL, NULL, NULL)";
}

struct Program : test::TestProgram
{
    // The list is opened once here, so every test starts with the list on screen; passing an empty
    // string gives an empty table.
    explicit Program(const std::string& users = UsersSql())
        : TestProgram(users)
        , list(main.ShowLijst())
    { }

    // Opens the editor from the list, as a double click on the user's row does.
    frmUsers* OpenUser(std::int64_t id)
    {
        // Searches the list's rows for the id and returns nullptr when it is not there; column 1
        // is clicked before the double click, as a mouse user would.
        for (int row = 0; row < list->dbgLijst->model()->rowCount(); ++row) {
            if (list->datUsers.IdAt(row) == id) {
                const QPoint cell = list->dbgLijst->visualRect(list->dbgLijst->model()->index(row, 1)).center();
                QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
                QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
                // OpenChild returns the editor child of the main window, whether the double click
                // opened it or brought an open one forward.
                return main.OpenChild<frmUsers>();
            }
        }
        return nullptr;
    }

    frmUsers* OpenNew()
    {
        // The list toolbar's action at index 1 is the add action used throughout these tests.
        list->tlbLijstButtons[1]->trigger();
        return main.OpenChild<frmUsers>();
    }

    // The stored row of a user, column by column.
    RecordSource& Stored(std::int64_t id)
    {
        // The reader is re-pointed and refreshed on every call, so it reads what is committed now;
        // it is one shared object, so a reference kept from an earlier call follows the newest
        // lookup.
        reader.DatabaseName(installation.DatabaseFile());
        reader.Statement(sql::ById);
        reader.Refresh();
        // When no row has the id, the reader reports NoMatch instead of a row, which the delete
        // test relies on.
        reader.FindFirst("id=" + std::to_string(id));
        return reader;
    }

    int Count()
    {
        reader.DatabaseName(installation.DatabaseFile());
        reader.Statement(sql::ById);
        reader.Refresh();
        // Counts the stored rows through the same refreshed reader, not the list's model, so an
        // unsaved editor cannot affect it.
        return static_cast<int>(reader.RecordCount());
    }

    std::vector<int> Checked(frmUsers* editor)
    {
        // Indices of the checked hour boxes in ascending order, from 0 to GridSize - 1.
        std::vector<int> boxes;
        for (int i = 0; i < GridSize; ++i) {
            if (editor->chkMa[i]->isChecked()) {
                boxes.push_back(i);
            }
        }
        return boxes;
    }

    // Raw pointer to the list shown at start; a test that closes the list watches it through a
    // QPointer instead.
    frmLijst* list;
    RecordSource reader;
};

void TypeInto(QWidget* box, const QString& text)
{
    // Focus goes to the box first, so that moving focus away later counts as leaving it, which is
    // what refills the radio name.
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        // Line edits and editable combo boxes are emptied first so the text replaces the old
        // value; other widgets get the keys appended.
        line->clear();
    }
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
        combo->clearEditText();
    }
    // The text is sent as key presses, so the widget's editing signals fire as for a typed value,
    // not as for setText.
    QTest::keyClicks(box, text);
}

// Runs the command-line tool on the program's database, as a second writer beside the windows.
int RunTool(const std::string& database, std::vector<std::string> arguments)
{
    // The tool takes the database's folder, e.g. a file named users.mdb inside /tmp/x gives
    // --database /tmp/x.
    arguments.insert(arguments.begin(), {"--database", std::filesystem::path(database).parent_path().string()});
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Empty input and captured output streams keep the tool from touching the terminal; the return
    // value is the tool's exit code, 0 on success.
    cli::Console console {{}, in, out, err, [](const std::string&) { return std::string(); }, false};
    return cli::Run(arguments, console);
}

// Values carry spaces around them so the save's trimming shows: they are stored as "Aa", "Bb" and
// "DJ-1", with the radio name "Aa Bb".
void FillNewUser(frmUsers* editor)
{
    TypeInto(editor->txtVoornaam, "  Aa ");
    TypeInto(editor->txtAchternaam, " Bb");
    editor->txtPaswoord->setFocus(); // leaving the last name fills the radio name
    editor->cobFunktie->setCurrentText(" DJ-1 ");
    TypeInto(editor->txtPaswoord, " nieuw ");
}

} // namespace

class EditorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The whole suite skips when its database server is not available.
    void initTestCase() { GB_QSKIP_WITHOUT_SUITE_SERVER(); }
    // Closing every window after each test lets the next Program start with no editor or list
    // open.
    void cleanup() { test::CloseAllWindows(); }

    void opensTheDoubleClickedUserWithMaskedPasswordAndCounters()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QString("Gebruikers detail"));
        // Opening a user records its id in the shared state the windows read.
        QCOMPARE(program.scripted.state.GebruikerId, 10);
        QCOMPARE(editor->txtVoornaam->text(), QString("Anna"));
        QCOMPARE(editor->txtRadionaam->text(), QString("Anna P"));
        QCOMPARE(editor->txtAdres->text(), QString("Kerkstraat 1"));
        QCOMPARE(editor->txtEmail->text(), QString());
        QCOMPARE(editor->txtOpmerking->toPlainText(), QString("lijn 1"));
        QCOMPARE(editor->cobFunktie->currentText(), QString("DJ-2"));
        QCOMPARE(editor->txtPaswoord->text(), QString("geheim"));
        QCOMPARE(editor->txtPaswoord->echoMode(), QLineEdit::Password);
        // Six asterisks for the six characters of the password.
        QCOMPARE(editor->txtPaswoord->displayText(), QString("******"));
        QCOMPARE(editor->txtLogins->text(), QString("7"));
        QVERIFY(editor->txtLogins->isReadOnly() && editor->txtLogdate->isReadOnly());
        // A last login at midnight is shown as a date without a time, hence no colon; Bram's, with
        // seconds, shows the time too.
        QCOMPARE(editor->txtLogdate->text(), LoginDateText("2026-12-01 00:00:00"));
        QVERIFY(editor->txtLogdate->text().contains("2026"));
        QVERIFY(!editor->txtLogdate->text().contains(":"));
        QCOMPARE(program.Checked(editor), (std::vector<int> {48, 71}));
        QCOMPARE(editor->DagUren[2], Wednesday);
        // A NULL day is shown as ClosedDay, the same value a day with no box checked has.
        QCOMPARE(editor->DagUren[0], std::string(ClosedDay));
        // Anna is the first of the three rows in the list's order.
        QCOMPARE(editor->sdbUsers->findChild<QLabel*>("sdbUsers_Position")->text(), QString("1 van 3"));
    }

    void anOddLevelAndAWrongLengthDayAreShownAsTheyCome()
    {
        Program program;
        frmUsers* editor = program.OpenUser(11);
        QCOMPARE(editor->cobFunktie->currentText(), QString("SPECIAAL"));
        std::vector<int> tuesday;
        for (int i = 24; i < 48; ++i) {
            tuesday.push_back(i);
        }
        // Only Tuesday's 24 boxes: the 23-character Monday is not spread over the grid at all.
        QCOMPARE(program.Checked(editor), tuesday);
        QVERIFY(editor->txtLogdate->text().endsWith("23:15:42"));
        // NULL logins give an empty box, not "0".
        QCOMPARE(editor->txtLogins->text(), QString());
    }

    void addOpensEmptyAndAnOpenEditorIsOnlyBroughtForward()
    {
        Program program;
        frmUsers* editor = program.OpenNew();
        QVERIFY(editor);
        QVERIFY(program.scripted.state.NieuweGebruiker);
        QCOMPARE(editor->txtVoornaam->text(), QString());
        QCOMPARE(editor->cobFunktie->currentText(), QString());
        QVERIFY(program.Checked(editor).empty());
        // A new user has no row yet, and the record source stands at position 0.
        QCOMPARE(editor->datUsers.AbsolutePosition(), size_t(0));

        // With an editor open, asking for another user only brings it forward; the new user being
        // typed in stays and the second add returns the same window.
        QCOMPARE(program.OpenUser(11), editor);
        QCOMPARE(editor->txtVoornaam->text(), QString());
        QCOMPARE(program.main.MdiArea()->activeSubWindow()->widget(), editor);
        QCOMPARE(program.OpenNew(), editor);
    }

    void navigationShowsEachUserAndClearsWhatTheRowLacks()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        auto* next = editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Next");
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(editor->txtVoornaam->text(), QString("Bram"));
        QCOMPARE(editor->txtAdres->text(), QString("-"));
        QCOMPARE(editor->txtPaswoord->text(), QString("wacht"));
        // Bram's Tuesday fills one day: 24 boxes.
        QCOMPARE(program.Checked(editor).size(), size_t(24));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(editor->txtVoornaam->text(), QString("Carl"));
        QCOMPARE(editor->txtEmail->text(), QString());
        // Carl's NULL password leaves the box empty rather than keeping Bram's.
        QCOMPARE(editor->txtPaswoord->text(), QString());
        QCOMPARE(editor->cobFunktie->currentText(), QString());
        QCOMPARE(editor->txtLogdate->text(), QString());
        QVERIFY(program.Checked(editor).empty());
        // Carl is the last of three rows, so Next is disabled.
        QVERIFY(!next->isEnabled());
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_First"), Qt::LeftButton);
        QCOMPARE(editor->txtVoornaam->text(), QString("Anna"));
    }

    void dayButtonsAndHourHeadingsWorkOnTheGrid()
    {
        Program program;
        frmUsers* editor = program.OpenUser(12);
        // The set button of day 6 checks that day's boxes: 6 * 24 = 144 up to 167.
        QTest::mouseClick(editor->cmdSet[6], Qt::LeftButton);
        std::vector<int> sunday;
        for (int i = 144; i <= 167; ++i) {
            sunday.push_back(i);
        }
        QCOMPARE(program.Checked(editor), sunday);
        QTest::mouseClick(editor->cmdReset[6], Qt::LeftButton);
        editor->chkMa[29]->setChecked(true);
        // An hour heading works on that hour of every day: hour 5 gives 5, 29, 53 and on in steps
        // of 24; box 29 was already set and stays in the list.
        QTest::mouseClick(editor->Label17[5], Qt::LeftButton);
        QCOMPARE(program.Checked(editor), (std::vector<int> {5, 29, 53, 77, 101, 125, 149}));
        // A second click on the heading clears the hour on every day, including box 29 set by
        // hand.
        QTest::mouseClick(editor->Label17[5], Qt::LeftButton);
        QVERIFY(program.Checked(editor).empty());
        QCOMPARE(editor->Label17[0]->text(), QString("00"));
        QCOMPARE(editor->Label17[23]->text(), QString("23"));
        QCOMPARE(editor->Label16[6]->text(), QString("Zondag"));
    }

    void checksStopAtTheFirstMissingValue_data()
    {
        QTest::addColumn<QString>("voornaam");
        QTest::addColumn<QString>("achternaam");
        QTest::addColumn<QString>("radionaam");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Only the first failing check is reported; the rows check first name, last name, radio
        // name, then the level before the password.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "Voornaam moet ingevuld worden"
                                   << "txtVoornaam";
        // Two spaces count as missing: the check looks at the trimmed value.
        QTest::newRow("no last name") << "Aa"
                                      << "  "
                                      << "x"
                                      << ""
                                      << "Achternaam moet ingevuld worden"
                                      << "txtAchternaam";
        QTest::newRow("blank radio name") << "Aa"
                                          << "Bb"
                                          << "   "
                                          << ""
                                          << "Radionaam moet ingevuld worden"
                                          << "txtRadionaam";
        QTest::newRow("no level before no password") << "Aa"
                                                     << "Bb"
                                                     << "Aa Bb"
                                                     << ""
                                                     << "Kies een toegangsniveau"
                                                     << "cobFunktie";
        QTest::newRow("no password") << "Aa"
                                     << "Bb"
                                     << "Aa Bb"
                                     << "BOSS"
                                     << "Paswoord moet ingevuld worden"
                                     << "txtPaswoord";
    }

    void checksStopAtTheFirstMissingValue()
    {
        QFETCH(QString, voornaam);
        QFETCH(QString, achternaam);
        QFETCH(QString, radionaam);
        QFETCH(QString, level);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Program program;
        frmUsers* editor = program.OpenNew();
        // The hours tab is shown and a grid box has the focus, so the check must switch tabs to
        // give the missing box the keyboard.
        editor->tabSec->setCurrentIndex(1); // the operator is busy with the hours
        editor->chkMa[0]->setFocus();
        editor->txtVoornaam->setText(voornaam);
        editor->txtAchternaam->setText(achternaam);
        editor->txtRadionaam->setText(radionaam);
        editor->cobFunktie->setCurrentText(level);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, message);
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Ontbrekende gegevens"));
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Exclamation);
        // Focus lands on the box the message is about, and the visible check shows the form's tab
        // was switched back.
        QCOMPARE(editor->focusWidget()->objectName(), focus);
        QVERIFY(editor->focusWidget()->isVisible());
        // A refused save leaves the row count at 3 and the editor still in its new-user state.
        QCOMPARE(program.Count(), 3);
        QVERIFY(program.scripted.state.NieuweGebruiker);
    }

    void aSeparatorOutsideTheRemarkIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        // A semicolon or line break is refused in each single-line box the rows name, with the box
        // in the message.
        QTest::newRow("password") << "txtPaswoord"
                                  << "Paswoord mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan "
                                     "zo'n waarde niet teruglezen. Alleen de opmerking mag dat.";
        QTest::newRow("mobile") << "txtGSM"
                                << "GSM mag geen \";\" of regeleinde bevatten: de export van de gebruikers kan zo'n "
                                   "waarde niet teruglezen. Alleen de opmerking mag dat.";
    }

    void aSeparatorOutsideTheRemarkIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, message);
        Program program;
        frmUsers* editor = program.OpenNew();
        FillNewUser(editor);
        // The remark holds both a semicolon and a line break and is the only box allowed to.
        editor->txtOpmerking->setPlainText("een; twee\ndrie");
        editor->tabSec->setCurrentIndex(1);
        TypeInto(editor->findChild<QLineEdit*>(box), "ge;heim");
        editor->tabSec->setCurrentIndex(1);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, message);
        QCOMPARE(program.scripted.messages.shown[0].icon, MessageIcon::Exclamation);
        QCOMPARE(editor->focusWidget()->objectName(), box);
        QVERIFY(editor->focusWidget()->isVisible());
        QCOMPARE(program.Count(), 3);

        // With the corrected value the save goes through: no new message, and the fourth row is
        // stored with the remark as typed.
        TypeInto(editor->findChild<QLineEdit*>(box), "geheim");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.Count(), 4); // a remark may hold both
    }

    void savingANewUserStoresCleanValuesAndASecondSaveChangesTheSameRow()
    {
        Program program;
        frmUsers* editor = program.OpenNew();
        FillNewUser(editor);
        QCOMPARE(editor->txtRadionaam->text(), QString("Aa Bb"));
        // The set button of day 0 checks all of Monday, stored below as 24 ones.
        QTest::mouseClick(editor->cmdSet[0], Qt::LeftButton);
        // Box 71 is Wednesday hour 23 (2 * 24 + 23), stored as 23 zeros and a one.
        editor->chkMa[71]->setChecked(true);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QVERIFY(program.scripted.messages.shown.empty());
        QVERIFY(!program.scripted.state.NieuweGebruiker);
        QCOMPARE(program.Count(), 4);
        // After the save the editor's record source holds the new row, so its id is read from
        // there.
        const std::int64_t id = std::stoll(*editor->datUsers.Fields("id"));

        RecordSource& stored = program.Stored(id);
        QCOMPARE(*stored.Fields("voornaam"), std::string("Aa"));
        QCOMPARE(*stored.Fields("achternaam"), std::string("Bb"));
        QCOMPARE(*stored.Fields("radionaam"), std::string("Aa Bb"));
        QCOMPARE(*stored.Fields("level"), std::string("DJ-1"));
        // Every optional box left empty is stored as "-".
        for (const char* optional : {"adres", "postcode", "gemeente", "tel", "gsm", "email", "funktie", "opmerking"}) {
            QCOMPARE(*stored.Fields(optional), std::string("-"));
        }
        // The stored password differs from the typed one, and decrypting it with the system key
        // gives the typed one back.
        QVERIFY(*stored.Fields("paswoord") != "nieuw");
        Encryptie scrambler;
        scrambler.ZetSleutel(SysteemSleutel);
        QCOMPARE(scrambler.Ontsleutel(*stored.Fields("paswoord")), std::string("nieuw"));
        QCOMPARE(*stored.Fields("ma"), std::string(24, '1'));
        QCOMPARE(*stored.Fields("wo"), std::string(23, '0') + "1");
        // Sunday was never touched and is stored as ClosedDay.
        QCOMPARE(*stored.Fields("zo"), std::string(ClosedDay));
        // A new user has no login count: the field stays NULL.
        QVERIFY(!stored.Fields("aantal_logins"));

        TypeInto(editor->txtGSM, "0499");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        // The second save of the same editor updates the new row instead of adding a fifth, and
        // the list is refreshed to 4 rows.
        QCOMPARE(program.Count(), 4);
        QCOMPARE(*program.Stored(id).Fields("gsm"), std::string("0499"));
        QCOMPARE(program.list->dbgLijst->model()->rowCount(), 4);
    }

    void savingAnExistingUserKeepsWhatTheEditorDoesNotShow()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->txtEmail, "anna@radio.example");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        RecordSource& stored = program.Stored(10);
        QCOMPARE(*stored.Fields("email"), std::string("anna@radio.example"));
        // Days and login fields the operator did not change keep their stored values; the NULL
        // Monday comes back as ClosedDay.
        QCOMPARE(*stored.Fields("wo"), Wednesday);
        QCOMPARE(*stored.Fields("ma"), std::string(ClosedDay));
        QCOMPARE(*stored.Fields("aantal_logins"), std::string("7"));
        QCOMPARE(*stored.Fields("laatste_login"), std::string("2026-12-01 00:00:00"));
        QCOMPARE(program.Count(), 3);
    }

    void leavingANameBoxAlwaysRefillsTheRadioName()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->txtRadionaam, "Met de hand");
        TypeInto(editor->txtAchternaam, "Bb");
        editor->txtAdres->setFocus();
        // Leaving a name box overwrites a hand-typed radio name with first and last name joined by
        // a space: "Anna" and "Bb" give "Anna Bb".
        QCOMPARE(editor->txtRadionaam->text(), QString("Anna Bb"));
        editor->txtVoornaam->clear();
        editor->txtVoornaam->setFocus();
        editor->txtAdres->setFocus();
        // With an empty first name the join still adds the space: "" and "Bb" give " Bb".
        QCOMPARE(editor->txtRadionaam->text(), QString(" Bb"));

        // Switching to another program is no leaving of the box.
        TypeInto(editor->txtRadionaam, "Met de hand");
        // A focus-out with the window-switch reason is not treated as leaving the box, so the
        // typed radio name stays.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(editor->txtAchternaam, &away);
        QCOMPARE(editor->txtRadionaam->text(), QString("Met de hand"));
    }

    // A user's own radio name survives a walk through the form: only changed names make it anew.
    void untouchedNamesKeepTheStoredRadioName()
    {
        Program program(UsersSql()
                        + ", (13, 'Dirk', 'Maes', 'Nachtuil', NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                          "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        frmUsers* editor = program.OpenUser(13);
        // Opening the user puts the keyboard in the first name.
        QCOMPARE(QApplication::focusWidget(), editor->txtVoornaam);
        QTest::keyClick(editor->txtVoornaam, Qt::Key_Tab);
        QTest::keyClick(editor->txtAchternaam, Qt::Key_Tab);
        // Tabbing through unchanged names does not rebuild the radio name, so Nachtuil survives.
        QCOMPARE(editor->txtRadionaam->text(), QString("Nachtuil"));
        TypeInto(editor->txtGSM, "0499");
        TypeInto(editor->txtPaswoord, "pw");
        editor->cobFunktie->setCurrentText("DJ-1");
        editor->txtVoornaam->setFocus();
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(*program.Stored(13).Fields("radionaam"), std::string("Nachtuil"));

        TypeInto(editor->txtVoornaam, "Dirkje");
        QTest::keyClick(editor->txtVoornaam, Qt::Key_Tab);
        // A changed first name does rebuild it: "Dirkje" and "Maes" give "Dirkje Maes".
        QCOMPARE(editor->txtRadionaam->text(), QString("Dirkje Maes"));
        // Once saved, these are the stored names.
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        TypeInto(editor->txtRadionaam, "DJ Dirkje");
        editor->txtVoornaam->setFocus();
        editor->txtAdres->setFocus();
        // After the save the saved names count as unchanged, so leaving them keeps the hand-typed
        // "DJ Dirkje".
        QCOMPARE(editor->txtRadionaam->text(), QString("DJ Dirkje"));
    }

    void tabMovesThroughTheBoxesInFormOrder()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        editor->txtVoornaam->setFocus();
        QStringList visited;
        // Twelve tabs from the first name must visit these boxes in form order, ending in the
        // level box and the password.
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited,
                 QStringList({"txtAchternaam", "txtRadionaam", "txtAdres", "txtPostcode", "txtGemeente", "txtTelefoon",
                              "txtGSM", "txtEmail", "txtFunktie", "txtOpmerking", "cobFunktie", "txtPaswoord"}));
    }

    void exitDropsEditsAndPutsTheMaximisedListOnTheUser()
    {
        Program program;
        frmUsers* editor = program.OpenUser(12);
        TypeInto(editor->txtVoornaam, "Gewijzigd");
        QPointer<frmUsers> closing = editor;
        // The exit button drops the typed change without a question; the editor closes later, so
        // QTRY_VERIFY waits for the QPointer to clear.
        QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
        QTRY_VERIFY(!closing);
        QVERIFY(program.scripted.messages.shown.empty());
        QCOMPARE(*program.Stored(12).Fields("voornaam"), std::string("Carl"));
        // The list stands on the edited user (Carl, row 2) and is maximised again.
        QCOMPARE(program.list->dbgLijst->currentIndex().row(), 2);
        QVERIFY(program.list->parentWidget()->isMaximized());
    }

    void exitOfANewUnsavedUserPositionsOnTheFirstUser()
    {
        Program program;
        program.list->Positioneer(12);
        frmUsers* editor = program.OpenNew();
        QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
        // Exit from an unsaved new user puts the list on its first row, not on the row it stood on
        // before.
        QCOMPARE(program.list->dbgLijst->currentIndex().row(), 0);
    }

    void exitWithNoCurrentRowJustCloses()
    {
        Program program("");
        frmUsers* editor = program.OpenNew();
        QPointer<frmUsers> closing = editor;
        QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
        QTRY_VERIFY(!closing);
        // With no rows at all the exit just closes: the list is neither maximised nor
        // repositioned, and nothing is asked.
        QVERIFY(!program.list->parentWidget()->isMaximized());
        QVERIFY(program.scripted.messages.shown.empty());
    }

    void saveReopensAClosedList()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        QPointer<frmLijst> list = program.list;
        // The list toolbar's action at index 4 closes the list; the test waits until it is gone.
        program.list->tlbLijstButtons[4]->trigger();
        QTRY_VERIFY(!list);
        TypeInto(editor->txtGSM, "0411");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        // The save opens the list again with the stored rows, while the editor stays the active
        // window.
        frmLijst* reopened = program.main.OpenChild<frmLijst>();
        QVERIFY(reopened);
        QCOMPARE(reopened->dbgLijst->model()->rowCount(), 3);
        QCOMPARE(program.main.MdiArea()->activeSubWindow()->widget(), editor);
    }

    void unreadablePasswordIsReportedAndKeptUntilANewOneIsSaved()
    {
        Program program;
        // The stored password is replaced by a value the editor cannot decrypt.
        program.installation.Exec("UPDATE Users SET paswoord = 'v1:AAAA' WHERE id = 11");
        frmUsers* editor = program.OpenUser(11);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains("kan niet ontsleuteld worden"));
        // The password box stays empty, so the value is not shown wrongly.
        QCOMPARE(editor->txtPaswoord->text(), QString());
        TypeInto(editor->txtGSM, "0411");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Paswoord moet ingevuld worden"));
        // The save stops on the empty password, so neither the unreadable password nor the typed
        // GSM is written.
        QCOMPARE(*program.Stored(11).Fields("paswoord"), std::string("v1:AAAA"));
        QCOMPARE(*program.Stored(11).Fields("gsm"), std::string("-"));
    }

    void aFailedUpdateIsReportedAndKeepsWhatWasTyped()
    {
        // The exclusive lock below is taken on the SQLite file, so this case runs only on that
        // engine.
        GB_QSKIP_ON_SERVER("dit geval houdt het bestand users.mdb vergrendeld; op de server: server_fault_test");
        Program program;
        frmUsers* editor = program.OpenUser(10);
        // Short busy timeouts on both record sources make the save give up after 50 ms instead of
        // waiting for the lock.
        editor->datUsers.BusyTimeout(50);
        program.list->datUsers.BusyTimeout(50);
        TypeInto(editor->txtGSM, "0422");
        sqlite3* other = nullptr;
        sqlite3_open(program.installation.DatabaseFile().c_str(), &other);
        // A second SQLite connection holds an exclusive transaction for the length of the click,
        // so the save finds the database busy; it is rolled back and closed before the checks.
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains("bezet"));
        QVERIFY(program.scripted.messages.shown[0].text.contains(
            QString::fromStdString(program.installation.DatabaseFile())));
        // The failed save keeps the typed value and the editor open, and a later save, with the
        // lock gone, stores it.
        QCOMPARE(editor->txtGSM->text(), QString("0422"));
        QVERIFY(program.main.OpenChild<frmUsers>() == editor);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(*program.Stored(10).Fields("gsm"), std::string("0422"));
    }

    void aFailedCheckOnANewUserLeavesNothingPending_data()
    {
        QTest::addColumn<QString>("then");
        // Each row names the bar button pressed after the failed save.
        QTest::newRow("exit") << "sdbUsers_Exit";
        QTest::newRow("step") << "sdbUsers_Next";
        QTest::newRow("last") << "sdbUsers_Last";
    }

    // A save that stops on a check leaves the record source as it was: leaving or stepping afterwards reads
    // the rows as they are.
    void aFailedCheckOnANewUserLeavesNothingPending()
    {
        QFETCH(QString, then);
        Program program;
        frmUsers* editor = program.OpenNew();
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Voornaam moet ingevuld worden"));
        QPointer<frmUsers> open = editor;
        if (then == "sdbUsers_Exit") {
            QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
            QTRY_VERIFY(!open);
            // Leaving a refused new user puts the list on row 0.
            QCOMPARE(program.list->dbgLijst->currentIndex().row(), 0);
        } else {
            QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>(then), Qt::LeftButton);
            QVERIFY(!editor->txtVoornaam->text().isEmpty());
            // Stepping shows a real stored user: the first name box matches the record source's
            // own field.
            QCOMPARE(editor->txtVoornaam->text(), QString::fromStdString(*editor->datUsers.Fields("voornaam")));
        }
        QCOMPARE(program.Count(), 3);
    }

    // Tab goes through the boxes in the order of the form, then the hours, the navigation bar and the buttons.
    void tabReachesEveryControlInReadingOrder()
    {
        Program program;
        frmUsers* editor = program.OpenUser(11);
        editor->txtVoornaam->setFocus();
        QStringList order;
        // Records the focused control before each Tab until cmdExit is reached; 400 presses bound
        // the loop should the chain never get there.
        for (int press = 0; press < 400 && !order.contains("cmdExit"); ++press) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const QStringList start = {"txtVoornaam",  "txtAchternaam", "txtRadionaam", "txtAdres", "txtPostcode",
                                   "txtGemeente",  "txtTelefoon",   "txtGSM",       "txtEmail", "txtFunktie",
                                   "txtOpmerking", "cobFunktie",    "txtPaswoord"};
        QCOMPARE(order.mid(0, start.size()), start);
        // Bram is the second of three: every button of the bar is enabled.
        const QStringList end
            = {"sdbUsers_First", "sdbUsers_Previous", "sdbUsers_Next", "sdbUsers_Last", "cmdSave", "cmdExit"};
        // The last six controls reached are the four bar buttons followed by the save and exit
        // buttons.
        QCOMPARE(order.mid(order.size() - end.size()), end);
        // The bar is worked by keys as well.
        editor->cmdSave->setFocus();
        // Two Shift+Tab presses from Save go back over Last to Next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("sdbUsers_Next"));
        // Space on the focused Next button steps from Bram to Carl.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(editor->txtRadionaam->text(), QString("Carl D"));
        // Alt+Home jumps to the first user from any box.
        QTest::keyClick(editor->txtGSM, Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(editor->txtRadionaam->text(), QString("Anna P"));
        // The shown tooltip adds the key shortcuts, while the tooltip property itself holds only
        // the text.
        QCOMPARE(ShownToolTip(editor->cmdSave), QString("Bewaar de wijzigingen (Ctrl+S)"));
        QCOMPARE(ShownToolTip(editor->cmdExit), QString("Verlaat dit scherm (Esc, Ctrl+W)"));
        QCOMPARE(editor->cmdExit->toolTip(), QString("Verlaat dit scherm"));
    }

    void leavingByKeysAsksAboutTypedChanges_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Ctrl+W") << false;
    }

    void leavingByKeysAsksAboutTypedChanges()
    {
        QFETCH(bool, escape);
        const auto leave = [escape](frmUsers* editor) {
            // Escape, or Ctrl+W, is sent to the GSM box each time.
            QTest::keyClick(editor->txtGSM, escape ? Qt::Key_Escape : Qt::Key_W,
                            escape ? Qt::NoModifier : Qt::ControlModifier);
        };
        Program program;
        // Nothing typed: it leaves without a word, the list on the user.
        QPointer<frmUsers> editor = program.OpenUser(11);
        leave(editor);
        QTRY_VERIFY(!editor);
        QVERIFY(program.scripted.messages.shown.empty());
        // With nothing typed no question is asked and the list's selected id is that of the user
        // left.
        QCOMPARE(program.list->GeselecteerdId, 11);
        // Typed and answered No: dropped.
        editor = program.OpenUser(10);
        TypeInto(editor->txtGSM, "0499");
        // The answer is scripted before the key, because the question is asked while the key is
        // handled.
        program.scripted.messages.Answer(MessageAnswer::No);
        leave(editor);
        QTRY_VERIFY(!editor);
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Wijziging bewaren ? "));
        QCOMPARE(program.scripted.messages.shown.back().title, QString("Gebruikers detail"));
        // Answering No drops the typed GSM: the stored value stays 0470.
        QCOMPARE(program.Stored(10).Fields("gsm").value_or(""), std::string("0470"));
        QCOMPARE(program.list->GeselecteerdId, 10);
        // Answered Yes: saved, then left.
        editor = program.OpenUser(10);
        TypeInto(editor->txtGSM, "0499");
        program.scripted.messages.Answer(MessageAnswer::Yes);
        leave(editor);
        QTRY_VERIFY(!editor);
        QCOMPARE(program.Stored(10).Fields("gsm").value_or(""), std::string("0499"));
        // A save that stops on a check keeps the window open, with the check's message.
        editor = program.OpenUser(10);
        editor->txtVoornaam->clear();
        program.scripted.messages.Answer(MessageAnswer::Yes);
        leave(editor);
        // Lets any deferred close run, so the check that the editor is still open is meaningful.
        QApplication::processEvents();
        QVERIFY(editor);
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Voornaam moet ingevuld worden"));
        // A Yes whose save stops on the empty first name keeps the window open and stores nothing.
        QCOMPARE(program.Count(), 3);
    }

    void aLongValueShowsItsStart()
    {
        Program program;
        const std::string address(200, 'x');
        // The address becomes "Begin" followed by 200 x's, far longer than the box.
        program.installation.Exec("UPDATE Users SET adres = 'Begin" + address + "' WHERE id = 11");
        frmUsers* editor = program.OpenUser(11);
        QCOMPARE(editor->txtAdres->cursorPosition(), 0);
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Previous"), Qt::LeftButton);
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Next"), Qt::LeftButton);
        // After stepping away and back the cursor is again at 0, so each box shows the start of
        // its value.
        QCOMPARE(editor->txtAdres->cursorPosition(), 0);
        QCOMPARE(editor->txtRadionaam->cursorPosition(), 0);
    }

    // In a main window of 900 x 560 the whole editor is in reach: its frame scrolls, the bar and buttons show.
    void theEditorFitsASmallWorkArea()
    {
        Program program;
        program.main.resize(900, 560);
        QApplication::processEvents();
        frmUsers* editor = program.OpenUser(10);
        QMdiArea* area = program.main.MdiArea();
        auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
        // In a 900 x 560 main window the editor's subwindow fits in the MDI viewport.
        QVERIFY(area->viewport()->rect().contains(sub->geometry()));
        for (QWidget* control : {static_cast<QWidget*>(editor->cmdSave), static_cast<QWidget*>(editor->cmdExit),
                                 static_cast<QWidget*>(editor->sdbUsers)}) {
            // Each control's rectangle is mapped into viewport coordinates to check it is wholly
            // on screen.
            const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(control->objectName()));
        }
        // The frame scrolls to the control that has the keyboard.
        editor->txtPaswoord->setFocus();
        editor->scrGegevens->ensureWidgetVisible(editor->txtPaswoord);
        // A maximum above 0 shows the frame really scrolls at this size.
        QVERIFY(editor->scrGegevens->verticalScrollBar()->maximum() > 0);
        // In a large area it opens at its own size, without a scroll bar.
        program.main.resize(1400, 1000);
        program.main.Unload(editor);
        QApplication::processEvents();
        editor = program.OpenUser(10);
        // Reopened in a 1400 x 1000 window the frame needs no scrolling.
        QCOMPARE(editor->scrGegevens->verticalScrollBar()->maximum(), 0);
    }

    // The editor never stores what it shows under another identity.
    void addWhileShowingAUserShowsAnEmptyNewUser()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->txtGSM, "half getypt");
        // The half-typed GSM goes with user 10's data: add shows an empty form in the same editor.
        QCOMPARE(program.OpenNew(), editor);
        for (QLineEdit* box : {editor->txtVoornaam, editor->txtRadionaam, editor->txtGSM, editor->txtPaswoord,
                               editor->txtLogins, editor->txtLogdate}) {
            QCOMPARE(box->text(), QString());
        }
        QCOMPARE(editor->cobFunktie->currentText(), QString());
        QCOMPARE(editor->txtOpmerking->toPlainText(), QString());
        QVERIFY(program.Checked(editor).empty());
        FillNewUser(editor);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.Count(), 4);
        // User 10 keeps its stored values; the save made a fourth row.
        QCOMPARE(*program.Stored(10).Fields("voornaam"), std::string("Anna"));
        QCOMPARE(*program.Stored(10).Fields("gsm"), std::string("0470"));
        const std::int64_t id = std::stoll(*editor->datUsers.Fields("id"));
        QCOMPARE(*program.Stored(id).Fields("voornaam"), std::string("Aa"));

        // A new user that is typed in stays as typed when the list asks for a new user again.
        program.OpenNew();
        TypeInto(editor->txtVoornaam, "Cc");
        // Asking for a new user again while one is being typed keeps the typed text.
        QCOMPARE(program.OpenNew(), editor);
        QCOMPARE(editor->txtVoornaam->text(), QString("Cc"));
    }

    // With thousands of users the editor reads the user it shows, never the list of every id: opening it, stepping
    // and saving it read no ids but their own row's (the list, refreshed by the save, reads its own).
    void aLargeTableIsReadOneUserAtATime()
    {
        std::string rows;
        // 3000 users whose radio names are R followed by 10000 + (id * 7919) % 3000; 7919 and 3000
        // share no factor, so each id gets a different name, and only user 1 has a password.
        for (int id = 1; id <= 3000; ++id) {
            rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(id) + ", 'V', 'A', 'R"
                + std::to_string(10000 + (id * 7919) % 3000) + "', '" + (id == 1 ? Scrambled("geheim") : "")
                + "', 'DJ-1')";
        }
        Program program("INSERT INTO Users (id, voornaam, achternaam, radionaam, paswoord, level) VALUES " + rows);
        // Each id has a radio name of its own: R1 and four digits, (id * 7919) % 3000 (R10000 is id 3000).
        const std::int64_t before = RecordSource::IdsRead();
        program.scripted.state.GebruikerId = 1;
        program.scripted.state.NieuweGebruiker = false;
        // The shared state is set by hand so ShowUsers opens the editor on user 1 without the
        // list.
        frmUsers* editor = program.main.ShowUsers();
        QVERIFY(editor);
        // User 1 gets 7919 % 3000 = 1919, so R11919.
        QCOMPARE(editor->txtRadionaam->text(), QString("R11919"));
        auto* label = editor->sdbUsers->findChild<QLabel*>("sdbUsers_Position");
        // The position follows the radio name order: R11919 is the 1920th of 3000.
        QCOMPARE(label->text(), QString("%1 van 3000").arg(7919 % 3000 + 1));
        for (const char* button :
             {"sdbUsers_Next", "sdbUsers_Next", "sdbUsers_Previous", "sdbUsers_Last", "sdbUsers_First"}) {
            QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>(button), Qt::LeftButton);
        }
        // The steps end on First, which is R10000, i.e. id 3000, whose product 3000 * 7919 divides
        // by 3000.
        QCOMPARE(label->text(), QString("1 van 3000"));
        QCOMPARE(editor->txtRadionaam->text(), QString("R10000"));
        QCOMPARE(*editor->ShownId(), 3000);
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Last"), Qt::LeftButton);
        QCOMPARE(label->text(), QString("3000 van 3000"));
        // The last name in order is R12999.
        QCOMPARE(editor->txtRadionaam->text(), QString("R12999"));
        // Opening and five steps together read fewer than 20 ids, so the editor never loads the
        // full id list.
        QVERIFY(RecordSource::IdsRead() - before < 20);

        editor->txtFunktie->setText("Technicus");
        editor->txtPaswoord->setText("nieuw");
        const std::int64_t beforeSave = RecordSource::IdsRead();
        // The save handler is called directly, with the editor on the last user.
        editor->cmdSave_Click();
        // The save refreshes the open list, which reads its 3000 ids; the editor itself reads no more than its row.
        QVERIFY(RecordSource::IdsRead() - beforeSave < 3000 + 20);
        QCOMPARE(label->text(), QString("3000 van 3000"));
        QCOMPARE(*program.Stored(*editor->ShownId()).Fields("funktie"), std::string("Technicus"));
    }

    void steppingFromANewUserToAnotherThenSavingChangesThatUser()
    {
        Program program;
        frmUsers* editor = program.OpenNew();
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Next"), Qt::LeftButton);
        // From the new user, Next shows Bram, and saving then updates Bram instead of adding a
        // row.
        QCOMPARE(editor->txtVoornaam->text(), QString("Bram"));
        TypeInto(editor->txtGSM, "0455");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.Count(), 3);
        QCOMPARE(*program.Stored(11).Fields("gsm"), std::string("0455"));
    }

    // The editor's exit puts the list on the user; a delete then takes that user, not one clicked before.
    void deleteAfterTheExitTakesTheUserTheListWasPutOn()
    {
        Program program;
        frmUsers* editor = program.OpenUser(11);
        QTest::mouseClick(editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Next"), Qt::LeftButton);
        QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
        // The exit left the list on Carl (id 12), the user stepped to, not Bram, the one opened.
        QCOMPARE(program.list->datUsers.IdAt(program.list->dbgLijst->currentIndex().row()), 12);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        // The list toolbar's action at index 2 deletes, after the scripted Yes.
        program.list->tlbLijstButtons[2]->trigger();
        QCOMPARE(program.Count(), 2);
        QVERIFY(program.Stored(11).Fields("voornaam"));
        program.Stored(12);
        // Carl's row is gone and Bram's remains.
        QVERIFY(program.reader.NoMatch());
    }

    void aNameBoxIsLeftTheSameWayBySaveButtonAndCtrlS_data()
    {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("button") << false;
        QTest::newRow("Ctrl+S") << true;
    }

    void aNameBoxIsLeftTheSameWayBySaveButtonAndCtrlS()
    {
        QFETCH(bool, shortcut);
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->txtAchternaam, "Jacobs");
        // The last name box still has the keyboard when the save starts.
        QCOMPARE(QApplication::focusWidget(), editor->txtAchternaam);
        if (shortcut) {
            QTest::keyClick(editor->txtAchternaam, Qt::Key_S, Qt::ControlModifier);
        } else {
            QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        }
        QCOMPARE(*program.Stored(10).Fields("achternaam"), std::string("Jacobs"));
        // Both ways of saving leave the name box first, so the radio name is rebuilt to "Anna
        // Jacobs" before it is stored.
        QCOMPARE(*program.Stored(10).Fields("radionaam"), std::string("Anna Jacobs"));
        QCOMPARE(editor->txtRadionaam->text(), QString("Anna Jacobs"));
    }

    void theLevelBoxTakesTypedTextAsItStands_data()
    {
        QTest::addColumn<QString>("typed");
        // Typed values include a single letter, lower case and a partial level; none may be
        // completed to a list entry.
        QTest::newRow("b") << "b";
        QTest::newRow("DJ") << "DJ";
        QTest::newRow("boss") << "boss";
        QTest::newRow("DJ-2") << "DJ-2";
    }

    void theLevelBoxTakesTypedTextAsItStands()
    {
        QFETCH(QString, typed);
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->cobFunktie, typed);
        QTest::keyClick(editor->cobFunktie, Qt::Key_Tab);
        QCOMPARE(editor->cobFunktie->currentText(), typed);
        // Return in the password box must not change the level text.
        QTest::keyClick(editor->txtPaswoord, Qt::Key_Return);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        // The level is stored exactly as typed.
        QCOMPARE(QString::fromStdString(*program.Stored(10).Fields("level")), typed);
    }

    // Typing goes straight into the first name whenever the editor opens or shows another user; the name box
    // left by that move fills the radio name of the user shown before, never of the one shown next.
    void theCursorIsInTheFirstNameWheneverAUserIsShown()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        QCOMPARE(QApplication::focusWidget(), editor->txtVoornaam);
        auto* next = editor->sdbUsers->findChild<QToolButton*>("sdbUsers_Next");
        editor->txtAchternaam->setFocus();
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), editor->txtVoornaam);
        // Stepping from the last name box leaves it for the user shown before; the next user's
        // radio name stays "Bram C", not a mix of both users.
        QCOMPARE(editor->txtRadionaam->text(), QString("Bram C"));
        editor->txtGSM->setFocus();
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), editor->txtVoornaam);
        QCOMPARE(editor->txtRadionaam->text(), QString("Carl D"));

        QCOMPARE(program.OpenNew(), editor);
        // A new user also puts the keyboard in the first name, so typing lands there at once.
        QCOMPARE(QApplication::focusWidget(), editor->txtVoornaam);
        QTest::keyClicks(QApplication::focusWidget(), "Nieuw");
        QCOMPARE(editor->txtVoornaam->text(), QString("Nieuw"));
    }

    void theLastLoginIsShownWhole()
    {
        Program program;
        frmUsers* editor = program.OpenUser(11);
        QLineEdit* box = editor->txtLogdate;
        QVERIFY(box->text().endsWith("23:15:42"));
        // The text plus a 6-pixel margin must fit within the box's contents width.
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) + 6 <= box->contentsRect().width(),
                 qPrintable(QString("\"%1\" does not fit in %2 pixels").arg(box->text()).arg(box->width())));
    }

    // Bram is open; the tool changes him; the operator changes his GSM and presses Ctrl+S: the question names him
    // and what the tool changed, and each answer does what it says.
    void aSaveOverAnotherWritersChangeAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        // Yes keeps the tool's version, No saves the editor's, Cancel returns to editing.
        QTest::newRow("keep theirs") << int(MessageAnswer::Yes);
        QTest::newRow("save ours") << int(MessageAnswer::No);
        QTest::newRow("back to editing") << int(MessageAnswer::Cancel);
    }

    void aSaveOverAnotherWritersChangeAsksFirst()
    {
        QFETCH(int, answer);
        Program program;
        frmUsers* editor = program.OpenUser(11);
        const std::string database = program.installation.DatabaseFile();
        // The tool, as a second writer, changes Bram's first name and level; its change also
        // rebuilds his radio name.
        QCOMPARE(RunTool(database, {"set", "11", "voornaam=Abraham", "level=BOSS"}), 0);
        TypeInto(editor->txtGSM, "0499");
        program.scripted.messages.Answer(static_cast<MessageAnswer>(answer));
        QTest::keyClick(editor->txtGSM, Qt::Key_S, Qt::ControlModifier);

        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        const test::ShownMessage& question = program.scripted.messages.shown[0];
        QCOMPARE(question.buttons, MessageButtons::YesNoCancel);
        QCOMPARE(question.title, QString("Gebruiker intussen gewijzigd"));
        // The question names the user by his current stored names and id.
        QVERIFY2(question.text.contains("Gebruiker \"Abraham Claes\" (id 11)"), qPrintable(question.text));
        // Each changed column lists three values: as the editor read it, as it is stored now, and
        // as the editor would save it.
        QVERIFY(question.text.contains("voornaam: \"Bram\" / \"Abraham\" / \"Bram\""));
        QVERIFY(question.text.contains("radionaam: \"Bram C\" / \"Abraham Claes\" / \"Bram C\""));
        QVERIFY(question.text.contains("level: \"SPECIAAL\" / \"BOSS\" / \"SPECIAAL\""));
        // The GSM was changed only by the operator, so it is not part of the question.
        QVERIFY(!question.text.contains("gsm"));

        RecordSource& stored = program.Stored(11);
        switch (static_cast<MessageAnswer>(answer)) {
            case MessageAnswer::Yes:
                QCOMPARE(*stored.Fields("voornaam"), std::string("Abraham"));
                QCOMPARE(*stored.Fields("gsm"), std::string("-"));
                QCOMPARE(editor->txtVoornaam->text(), QString("Abraham"));
                QCOMPARE(editor->cobFunktie->currentText(), QString("BOSS"));
                // Keeping theirs reloads the stored row, so the typed GSM goes back to "-".
                QCOMPARE(editor->txtGSM->text(), QString("-"));
                // Theirs is now what the editor read: a save goes ahead without a question.
                QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
                // The reloaded row matches what is stored, so the save asks nothing new.
                QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
                break;
            case MessageAnswer::No:
                QCOMPARE(*stored.Fields("voornaam"), std::string("Bram"));
                QCOMPARE(*stored.Fields("radionaam"), std::string("Bram C"));
                QCOMPARE(*stored.Fields("level"), std::string("SPECIAAL"));
                // Saving ours writes the whole row as in the editor, undoing the tool's name and
                // level.
                QCOMPARE(*stored.Fields("gsm"), std::string("0499"));
                break;
            default:
                QCOMPARE(*stored.Fields("voornaam"), std::string("Abraham"));
                QCOMPARE(*stored.Fields("gsm"), std::string("-"));
                QCOMPARE(editor->txtVoornaam->text(), QString("Bram"));
                QCOMPARE(editor->txtGSM->text(), QString("0499"));
                // Still not as read: the next save asks again.
                program.scripted.messages.Answer(MessageAnswer::Cancel);
                QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
                // Cancel stores nothing, so the next save meets the same difference and asks
                // again.
                QCOMPARE(program.scripted.messages.shown.size(), size_t(2));
                break;
        }
        // The tool's change, and the editor's when it saved ours, each once in the log.
        const std::vector<LoggedChange> log = ReadChangeLog(database, {});
        const bool ours = static_cast<MessageAnswer>(answer) == MessageAnswer::No;
        // The tool's change is logged once; the editor adds a second entry only when it saved
        // ours.
        QCOMPARE(log.size(), size_t(ours ? 2 : 1));
        QCOMPARE(log.back().program, std::string(ToolProgramName));
        const std::string toolChange = DescribeColumns(log.back().columns);
        for (const char* part : {"voornaam: \"Bram\" -> \"Abraham\"", "radionaam: \"Bram C\" -> \"Abraham Claes\"",
                                 "level: \"SPECIAAL\" -> \"BOSS\""}) {
            QVERIFY2(toolChange.find(part) != std::string::npos, toolChange.c_str());
        }
        if (ours) {
            // The tool's entry is the log's last and the editor's the first, so the newer change
            // comes first.
            QCOMPARE(log.front().program, std::string(WindowsProgramName));
            QCOMPARE(log.front().action, std::string("gewijzigd"));
        }
    }

    // An import changes the user shown: the boxes the operator left alone show the new values, a typed box keeps
    // its text, and the save then asks about that box only.
    void anImportChangesTheOpenEditorButNotWhatWasTyped()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        TypeInto(editor->txtGSM, "0499");
        // The direct update stands for an import; StoredUserChanged is then called as an import
        // would.
        program.installation.Exec("UPDATE Users SET adres = 'Markt 2', gsm = '0471' WHERE id = 10");
        editor->StoredUserChanged();
        // The untouched address shows the new value while the typed GSM keeps its text.
        QCOMPARE(editor->txtAdres->text(), QString("Markt 2"));
        QCOMPARE(editor->txtGSM->text(), QString("0499"));
        QCOMPARE(editor->txtVoornaam->text(), QString("Anna"));
        program.scripted.messages.Answer(MessageAnswer::Cancel);
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        // The question covers only the GSM: read 0470, stored 0471, typed 0499.
        QVERIFY(program.scripted.messages.shown[0].text.contains("gsm: \"0470\" / \"0471\" / \"0499\""));
        QVERIFY(!program.scripted.messages.shown[0].text.contains("adres"));
    }

    void aUserDeletedElsewhereIsNotRecreatedByASave()
    {
        Program program;
        frmUsers* editor = program.OpenUser(10);
        // The row is deleted outside the editor while it is open.
        program.installation.Exec("DELETE FROM Users WHERE id = 10");
        QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains("bestaat niet meer"));
        // The save reports the user as gone and does not recreate him: two rows remain.
        QCOMPARE(program.Count(), 2);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The expected message texts in these tests are Dutch, so the application is set to Dutch
    // before any test runs.
    UseDutch(app);
    EditorWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "editor_window_test.moc"
