/*
 * Drives the users list window (frmLijst) through a scripted test program and checks what the
 * operator would see and what reaches the database. Each slot builds a fresh Program seeded with
 * user rows, opens the list through the main window's toolbar, and then acts with mouse clicks,
 * key presses, toolbar actions or direct calls. It then compares the list's SQL statement, the
 * grid columns, the highlighted rows, GeselecteerdId, the scripted message boxes and the row count
 * read straight from the database. cleanup closes every window between slots, so no list window
 * carries over into the next slot.
 */
#include "editor/frmUsers.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/test_program.h"
#include "ui/controls.h"
#include "users/change_log.h"
#include "users/frmLijst.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <memory>

using namespace gb;

namespace {

// Radio names differ in case and in order from the other columns.
const char* Users = R"(INSERT INTO Users (id, voornaam, achternaam, radionaam, funktie, level) VALUES
    (1, 'Zoe', 'Aerts', 'zoe a', 'Technicus', 'DJ-3'),
    (2, 'anna', 'Maes', 'Anna M', 'boss', 'BOSS'),
    (3, 'Bram', 'Zeeman', 'bram z', 'Avond', 'dj-1'),
    (4, 'Erik', 'Claes', 'erik C', NULL, 'NONE'))";

// Test program whose Users table is filled by the given SQL. The default fixture gives four users
// whose columns sort in different orders, so each sort column yields its own expected sequence.
struct Program : test::TestProgram
{
    // withSettings is handed to TestProgram unchanged. noDatabaseFolderIsReportedAndNoWindowOpens
    // passes false and then expects a message and no window.
    explicit Program(const std::string& users = Users, bool withSettings = true)
        : TestProgram(users, withSettings)
    { }

    // Opens the list the way the operator does, with main toolbar button 1, and then looks up the
    // child. The result is null when no frmLijst opened, and several slots check that. A second
    // call returns the same window, as secondOpenActivatesTheSameWindowWithoutLoadingAgain checks.
    frmLijst* OpenList()
    {
        // The trigger runs synchronously, so the lookup on the next line already sees any window
        // it created.
        main.tlbMainButtons[1]->trigger();
        return main.OpenChild<frmLijst>();
    }
};

// Reads the display text of one column for every model row, in the current order, including the
// hidden id column 0. A NULL value reads as an empty string: Funktie for Erik comes back as "".
QStringList Column(frmLijst* list, int column)
{
    QStringList values;
    auto* model = list->dbgLijst->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        values << model->index(row, column).data().toString();
    }
    return values;
}

// Clicks the centre of the column 1 cell in the given row. Column 1 is used because column 0 (id)
// is hidden and has no visible area to click.
void ClickRow(frmLijst* list, int row)
{
    const QModelIndex index = list->dbgLijst->model()->index(row, 1);
    QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, list->dbgLijst->visualRect(index).center());
}

// Clicks the middle of a header section, 5 pixels down into the header. sectionViewportPosition
// follows any horizontal scrolling, so the point lands on the intended section.
void ClickHeader(frmLijst* list, int column)
{
    QHeaderView* header = list->dbgLijst->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
}

// The rows the operator sees highlighted.
QList<int> Highlighted(frmLijst* list)
{
    // selectedRows() lists only rows whose every column is selected, so a single selected cell
    // does not count as a highlighted user.
    QList<int> rows;
    for (const QModelIndex& index : list->dbgLijst->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    return rows;
}

// Counts rows through a separate RecordSource on the database file, not through the list's own
// datUsers. A delete therefore shows up here only if it reached the table.
int CountRows(const test::Installation& installation)
{
    RecordSource source;
    source.DatabaseName(installation.DatabaseFile());
    source.Statement("SELECT * FROM Users ORDER BY [id]");
    source.Refresh();
    return static_cast<int>(source.RecordCount());
}

} // namespace

// One QObject whose private slots QTest runs in order. initTestCase and cleanup frame the run, and
// each other slot is one scenario, with *_data slots supplying table rows.
class ListWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Skips the whole suite when the macro finds no suite server available.
    void initTestCase() { GB_QSKIP_WITHOUT_SUITE_SERVER(); }
    // Closes every window after each slot, so OpenList in the next slot starts without an existing
    // frmLijst.
    void cleanup() { test::CloseAllWindows(); }

    // First open: title, default ORDER BY on the radio name, six columns with id hidden, the first
    // row current but not chosen, and the four toolbar buttons with their tooltips and object
    // names.
    void opensSortedByRadioNameWithTheSixColumns()
    {
        Program program;
        frmLijst* list = program.OpenList();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QString("Gebruikers"));
        // The statement text is compared exactly, capitals included. The opening order uses
        // "[Radionaam]", while a header click on column 1 produces "[RadioNaam]".
        QCOMPARE(list->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [Radionaam]"));
        const QStringList captions = {"id", "Radionaam", "Voornaam", "Achternaam", "Funktie", "Level"};
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(list->dbgLijst->model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
            QCOMPARE(list->dbgLijst->isColumnHidden(column), column == 0);
        }
        // Ids 2, 3, 4, 1 follow from the radio names 'Anna M', 'bram z', 'erik C', 'zoe a'.
        QCOMPARE(Column(list, 1), QStringList({"Anna M", "bram z", "erik C", "zoe a"}));
        QCOMPARE(Column(list, 0), QStringList({"2", "3", "4", "1"}));
        // Column 4 in radio name order: boss (Anna), Avond (bram), NULL shown as "" (erik),
        // Technicus (zoe).
        QCOMPARE(Column(list, 4), QStringList({"boss", "Avond", "", "Technicus"}));
        // The first user is current, but nobody is chosen (highlighted) until the operator chooses.
        QCOMPARE(list->dbgLijst->currentIndex().row(), 0);
        QVERIFY(Highlighted(list).isEmpty());
        // GeselecteerdId 0 means no user is chosen, and several slots rely on that value after a
        // delete or a cleared highlight.
        QCOMPARE(list->GeselecteerdId, 0);
        // These are the plain action tooltips. theKeysReachEveryButtonAndShowInTheTooltips checks
        // the displayed form with the shortcut keys added.
        const QStringList tooltips
            = {"Gebruiker toevoegen", "Gebruiker verwijderen", "Gebruikerslijst afdrukken", "Verlaat dit scherm"};
        // Toolbar buttons are addressed as tlbLijstButtons[1] to [4]: add, delete, print, close.
        for (int index = 1; index <= 4; ++index) {
            QCOMPARE(list->tlbLijstButtons[index]->toolTip(), tooltips[index - 1]);
            QCOMPARE(list->tlbLijstButtons[index]->objectName(), QString("tlbLijst_%1").arg(index));
        }
    }

    // After sorting by last name, opening again must activate the same window. There is still one
    // MDI subwindow, and the statement still sorts by AchterNaam instead of falling back to the
    // opening order.
    void secondOpenActivatesTheSameWindowWithoutLoadingAgain()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickHeader(list, 3);
        QCOMPARE(program.OpenList(), list);
        QCOMPARE(program.main.MdiArea()->subWindowList().size(), 1);
        QCOMPARE(list->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [AchterNaam]"));
    }

    // Expected radio-name sequences per header. Sorting ignores case: by first name, anna, Bram,
    // Erik, Zoe; by level, BOSS, dj-1, DJ-3, NONE. By role, the NULL Funktie of erik C comes
    // first, then Avond, boss, Technicus.
    void headerClickSortsAscendingAlsoTwice_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("radioNames");
        QTest::newRow("radio name") << 1 << "SELECT * FROM Users ORDER BY [RadioNaam]"
                                    << QStringList {"Anna M", "bram z", "erik C", "zoe a"};
        QTest::newRow("first name") << 2 << "SELECT * FROM Users ORDER BY [VoorNaam]"
                                    << QStringList {"Anna M", "bram z", "erik C", "zoe a"};
        // Last names Aerts (zoe a), Claes (erik C), Maes (Anna M), Zeeman (bram z).
        QTest::newRow("last name") << 3 << "SELECT * FROM Users ORDER BY [AchterNaam]"
                                   << QStringList {"zoe a", "erik C", "Anna M", "bram z"};
        QTest::newRow("role") << 4 << "SELECT * FROM Users ORDER BY [Funktie]"
                              << QStringList {"erik C", "bram z", "Anna M", "zoe a"};
        QTest::newRow("level") << 5 << "SELECT * FROM Users ORDER BY [Level]"
                               << QStringList {"Anna M", "bram z", "zoe a", "erik C"};
    }

    // Clicking the same header twice must keep the ascending order and not toggle to descending.
    // After that, a chosen user must stay chosen and highlighted across a re-sort.
    void headerClickSortsAscendingAlsoTwice()
    {
        QFETCH(int, column);
        QFETCH(QString, statement);
        QFETCH(QStringList, radioNames);
        Program program;
        frmLijst* list = program.OpenList();
        for (int click = 0; click < 2; ++click) {
            ClickHeader(list, column);
            QCOMPARE(QString::fromStdString(list->datUsers.Statement()), statement);
            QCOMPARE(Column(list, 1), radioNames);
        }
        // A chosen user stays chosen in the new order.
        ClickRow(list, radioNames.indexOf("bram z"));
        // Clicks a different header than the one just used, so a new statement is run while a user
        // is chosen.
        ClickHeader(list, column == 1 ? 2 : 1);
        QCOMPARE(list->GeselecteerdId, 3);
        QCOMPARE(Highlighted(list).size(), 1);
        // The highlighted row, looked up in the id column, must hold 3, so the highlight moved
        // with the user and did not stay on the old row number.
        QCOMPARE(Column(list, 0).at(Highlighted(list).at(0)), QString("3"));
    }

    // Header indexes outside the five sort columns, here 0 (the hidden id) and 6 (past the last
    // column), rerun the current statement. They are called directly because neither can be
    // clicked.
    void headerOutsideTheFiveRerunsTheCurrentStatement()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickHeader(list, 3);
        // The new row has last name 'Bos'. It sorts between Aerts and Claes, so 'nieuw' appears
        // second only if the list reloaded.
        program.installation.Exec("INSERT INTO Users (id, achternaam, radionaam) VALUES (9, 'Bos', 'nieuw')");
        list->dbgLijst_HeadClick(0);
        list->dbgLijst_HeadClick(6);
        QCOMPARE(list->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [AchterNaam]"));
        QCOMPARE(Column(list, 1), QStringList({"zoe a", "nieuw", "erik C", "Anna M", "bram z"}));
    }

    // Delete with nobody chosen shows one exclamation box with only OK and leaves all four rows in
    // the database.
    void deleteWithoutChosenUserOnlyComplains()
    {
        Program program;
        frmLijst* list = program.OpenList();
        list->tlbLijstButtons[2]->trigger();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        const auto& shown = program.scripted.messages.shown[0];
        QCOMPARE(shown.text, QString("Kies eerst de te verwijderen gebruiker !"));
        QCOMPARE(shown.title, QString("Foutmelding"));
        QCOMPARE(shown.icon, MessageIcon::Exclamation);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QCOMPARE(CountRows(program.installation), 4);
    }

    // Row 1 in radio name order is bram z, id 3. The Yes answer is queued before the trigger
    // because the scripted message box consumes it when the question appears.
    void deleteAfterClickAsksAndYesDeletesThatRow()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickRow(list, 1);
        QCOMPARE(list->GeselecteerdId, 3);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        list->tlbLijstButtons[2]->trigger();
        const auto& shown = program.scripted.messages.shown.at(0);
        QCOMPARE(shown.text, QString("Bent U zeker dat U deze gebruiker wenst te verwijderen ? "));
        QCOMPARE(shown.title, QString("Gebruiker verwijderen"));
        QCOMPARE(shown.icon, MessageIcon::Question);
        QCOMPARE(shown.buttons, MessageButtons::YesNo);
        // Ids 2, 4, 1 remain once id 3 is gone.
        QCOMPARE(Column(list, 0), QStringList({"2", "4", "1"}));
        // The delete is in the change log, once, by this program.
        const std::vector<LoggedChange> log = ReadChangeLog(program.installation.DatabaseFile(), {});
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(log[0].action, std::string("verwijderd"));
        QCOMPARE(log[0].userId, std::optional<std::int64_t>(3));
        QCOMPARE(log[0].program, std::string(WindowsProgramName));
        // The user after the deleted one is current, but not chosen: the next delete needs a new choice.
        QCOMPARE(list->dbgLijst->currentIndex().row(), 1);
        QVERIFY(Highlighted(list).isEmpty());
        QCOMPARE(CountRows(program.installation), 3);
        QCOMPARE(list->GeselecteerdId, 0);

        // The current row alone does not count as a choice, so this second delete only gets the
        // error box.
        list->tlbLijstButtons[2]->trigger();
        QCOMPARE(program.scripted.messages.shown.back().title, QString("Foutmelding"));
    }

    // Three ways a delete must change nothing: a No answer, a chosen row already removed from the
    // table, and a table emptied behind the list. In each case the choice is cleared afterwards.
    void deleteChangesNothingOnNoVanishedRowOrEmptyTable()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickRow(list, 0);
        // A No answer must leave the rows in place but still drop the choice.
        program.scripted.messages.Answer(MessageAnswer::No);
        list->Wissen();
        QCOMPARE(CountRows(program.installation), 4);
        QCOMPARE(list->GeselecteerdId, 0);
        QVERIFY(Highlighted(list).isEmpty());

        ClickRow(list, 0);
        // Removes Anna (id 2, row 0) behind the list's back, so the list still shows a row that no
        // longer exists.
        program.installation.Exec("DELETE FROM Users WHERE id = 2");
        list->Wissen();
        // No question for a row that went.
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(list->GeselecteerdId, 0);

        // The list still shows the user, but the table is empty.
        ClickRow(list, 0);
        program.installation.Exec("DELETE FROM Users");
        list->Wissen();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(list->GeselecteerdId, 0);

        // Vernieuw reloads the now empty table. With no rows and nothing chosen, Wissen falls back
        // to the error message.
        list->Vernieuw();
        list->Wissen();
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Kies eerst de te verwijderen gebruiker !"));
    }

    // The row the operator sees highlighted is the one a delete acts on, however it got there.
    void deleteTakesTheHighlightedRow()
    {
        // Click Anna (id 2), then Down twice to erik C at row 2. The highlight and GeselecteerdId
        // must follow the keys, not the last click.
        Program program;
        frmLijst* list = program.OpenList();
        ClickRow(list, 0);
        QCOMPARE(list->GeselecteerdId, 2);
        list->dbgLijst->setFocus();
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QCOMPARE(list->dbgLijst->currentIndex().row(), 2);
        QCOMPARE(Highlighted(list), QList<int>({2}));
        QCOMPARE(list->GeselecteerdId, 4);
        program.scripted.messages.Answer(MessageAnswer::Yes);
        list->tlbLijstButtons[2]->trigger();
        // erik C (id 4) was deleted, leaving ids 2, 3, 1.
        QCOMPARE(Column(list, 0), QStringList({"2", "3", "1"}));

        // Ctrl+click takes the highlight away: nothing is chosen.
        ClickRow(list, 1);
        const QModelIndex second = list->dbgLijst->model()->index(1, 1);
        QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->dbgLijst->visualRect(second).center());
        QVERIFY(Highlighted(list).isEmpty());
        list->tlbLijstButtons[2]->trigger();
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Kies eerst de te verwijderen gebruiker !"));
        QCOMPARE(CountRows(program.installation), 3);
    }

    // Ids are 64-bit: another program may insert a user whose id does not fit in 32 bits.
    void usersWithWideIdsAreDeletedAndOpenedByTheirOwnId()
    {
        // 4294967301 is 2^32 + 5. Radio names 'a vijf' and 'b breed' put the wide id in row 1, so
        // ClickRow(list, 1) picks it.
        Program program(R"(INSERT INTO Users (id, voornaam, radionaam) VALUES
            (5, 'Vijf', 'a vijf'), (4294967301, 'Breed', 'b breed'))");
        frmLijst* list = program.OpenList();
        ClickRow(list, 1);
        // Comparing against an int64 value shows the full id was kept and not cut to 32 bits,
        // which would give 5.
        QCOMPARE(list->GeselecteerdId, std::int64_t(4294967301));
        program.scripted.messages.Answer(MessageAnswer::Yes);
        list->tlbLijstButtons[2]->trigger();
        QCOMPARE(Column(list, 0), QStringList({"5"}));

        // 8589934597 is 2^33 + 5, added behind the list. After Vernieuw it is row 1 ('x' after 'a
        // vijf'). Double-clicking it must hand the editor that exact id, and Positioneer must find
        // it.
        program.installation.Exec("INSERT INTO Users (id, voornaam, radionaam) VALUES (8589934597, 'X', 'x')");
        list->Vernieuw();
        const QPoint cell = list->dbgLijst->visualRect(list->dbgLijst->model()->index(1, 1)).center();
        QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(program.scripted.state.GebruikerId, std::int64_t(8589934597));
        QCOMPARE(program.main.OpenChild<frmUsers>()->txtVoornaam->text(), QString("X"));
        list->Positioneer(8589934597);
        QCOMPARE(list->dbgLijst->currentIndex().row(), 1);
    }

    // With nobody chosen, the first arrow key chooses the current row; the next ones move.
    void theFirstArrowKeyChoosesTheCurrentRow()
    {
        // With nobody chosen, the first Down chooses the current row 0 (Anna, id 2) instead of
        // moving. The second Down moves to row 1 (bram z, id 3).
        Program program;
        frmLijst* list = program.OpenList();
        list->dbgLijst->setFocus();
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QCOMPARE(Highlighted(list), QList<int>({0}));
        QCOMPARE(list->GeselecteerdId, 2);
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QCOMPARE(Highlighted(list), QList<int>({1}));
        QCOMPARE(list->GeselecteerdId, 3);
    }

    // Return with no choice opens no editor. After Down chooses a user, Return passes that id in
    // GebruikerId and the editor shows the same radio name as the grid's current row.
    void enterOpensTheChosenUserAndNothingWithoutOne()
    {
        Program program;
        frmLijst* list = program.OpenList();
        list->dbgLijst->setFocus();
        QTest::keyClick(list->dbgLijst, Qt::Key_Return);
        QVERIFY(!program.main.OpenChild<frmUsers>());
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QTest::keyClick(list->dbgLijst, Qt::Key_Return);
        QCOMPARE(program.scripted.state.GebruikerId, list->GeselecteerdId);
        QVERIFY(program.main.OpenChild<frmUsers>());
        QCOMPARE(program.main.OpenChild<frmUsers>()->txtRadionaam->text(),
                 Column(list, 1).at(list->dbgLijst->currentIndex().row()));
    }

    // Typed text is matched against radio name, last name, function and level, ignoring case and
    // surrounding blanks. The matching rows keep the chosen sort: "dj-" finds DJ-3 (zoe a) and
    // dj-1 (bram z), shown by radio name or by last name (Aerts before Zeeman).
    void searchKeepsMatchingRowsInTheSortAndCountsThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing") << "" << 1 << QStringList({"Anna M", "bram z", "erik C", "zoe a"});
        QTest::newRow("radio name, any case") << "ZOE" << 1 << QStringList({"zoe a"});
        QTest::newRow("last name") << "claes" << 1 << QStringList({"erik C"});
        QTest::newRow("function") << "techn" << 1 << QStringList({"zoe a"});
        QTest::newRow("level") << "dj-" << 1 << QStringList({"bram z", "zoe a"});
        QTest::newRow("level, sorted by last name") << "dj-" << 3 << QStringList({"zoe a", "bram z"});
        QTest::newRow("blanks around") << "  maes " << 1 << QStringList({"Anna M"});
        QTest::newRow("none") << "xyz" << 1 << QStringList();
    }

    // After sorting and typing, the grid holds only the matches, and lblAantal reads "<matches>
    // van 4".
    void searchKeepsMatchingRowsInTheSortAndCountsThem()
    {
        QFETCH(QString, typed);
        QFETCH(int, sortColumn);
        QFETCH(QStringList, shown);
        Program program;
        frmLijst* list = program.OpenList();
        ClickHeader(list, sortColumn);
        list->txtZoek->setFocus();
        QTest::keyClicks(list->txtZoek, typed);
        QCOMPARE(Column(list, 1), shown);
        QCOMPARE(list->lblAantal->text(), QString("%1 van 4").arg(shown.size()));
        // The search box must sit entirely above the grid.
        QCOMPARE(list->txtZoek->y() + list->txtZoek->height() <= list->dbgLijst->y(), true);
    }

    // Return in the search box opens a user only when one row is left or one is highlighted. "a"
    // leaves several and none chosen; "zee" leaves only bram z (Zeeman), id 3.
    void enterInTheSearchBoxOpensTheOnlyOneOrTheHighlightedUser()
    {
        Program program;
        frmLijst* list = program.OpenList();
        list->txtZoek->setFocus();
        QTest::keyClicks(list->txtZoek, "a");
        QTest::keyClick(list->txtZoek, Qt::Key_Return);
        QVERIFY2(!program.main.OpenChild<frmUsers>(), "Enter opened a user while several are left and none chosen");
        list->txtZoek->clear();
        QTest::keyClicks(list->txtZoek, "zee");
        QCOMPARE(Column(list, 1), QStringList({"bram z"}));
        QTest::keyClick(list->txtZoek, Qt::Key_Return);
        QVERIFY(program.main.OpenChild<frmUsers>());
        QCOMPARE(program.main.OpenChild<frmUsers>()->txtRadionaam->text(), QString("bram z"));
        QCOMPARE(program.scripted.state.GebruikerId, 3);
        // Escape empties the box first and the list shows everyone again; the window stays.
        program.main.Unload(program.main.OpenChild<frmUsers>());
        list->txtZoek->setFocus();
        // Escape in a non-empty box clears it and restores all four rows without closing the
        // window.
        QTest::keyClick(list->txtZoek, Qt::Key_Escape);
        QVERIFY(list->txtZoek->text().isEmpty());
        QCOMPARE(list->lblAantal->text(), QString("4 van 4"));
        QVERIFY(program.main.OpenChild<frmLijst>());
        // Down goes to the grid; the highlighted user opens from the box as well.
        QTest::keyClick(list->txtZoek, Qt::Key_Down);
        QVERIFY(list->dbgLijst->hasFocus());
        QCOMPARE(list->GeselecteerdId, 3);
        // Down then Up lands back on bram z, so the choice still holds id 3.
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        QTest::keyClick(list->dbgLijst, Qt::Key_Up);
        QCOMPARE(list->GeselecteerdId, 3);
        // The keys go straight to txtZoek. "a" still leaves several rows, but the highlighted bram
        // z (id 3) matches and opens on Return.
        QTest::keyClicks(list->txtZoek, "a");
        QTest::keyClick(list->txtZoek, Qt::Key_Return);
        QCOMPARE(program.scripted.state.GebruikerId, 3);
    }

    // With many users the search waits for a pause in the typing; Enter does not wait.
    void aLargeTableIsSearchedAfterAPauseInTheTyping()
    {
        // Seeds 50000 users with radio names R1 to R50000 through a recursive CTE, leaving ids to
        // the database.
        Program program("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) INSERT INTO "
                        "Users (voornaam, achternaam, radionaam, level) SELECT 'V' || i, 'A' || i, 'R' || i, 'DJ-1' "
                        "FROM n");
        frmLijst* list = program.OpenList();
        QCOMPARE(list->lblAantal->text(), QString("50000 van 50000"));
        list->txtZoek->setFocus();
        QTest::keyClicks(list->txtZoek, "R4999");
        // Right after typing, the count is unchanged, because the search has not run yet.
        QCOMPARE(list->lblAantal->text(), QString("50000 van 50000"));
        // QTRY_COMPARE polls until the delayed search runs. "R4999" matches R4999 and R49990 to
        // R49999, eleven rows.
        QTRY_COMPARE(list->lblAantal->text(), QString("11 van 50000"));
        QTest::keyClicks(list->txtZoek, "9");
        QTest::keyClick(list->txtZoek, Qt::Key_Return);
        // Enter runs the search at once: "R49999" matches one row, and that single row opens.
        QCOMPARE(list->lblAantal->text(), QString("1 van 50000"));
        QVERIFY(program.main.OpenChild<frmUsers>());
        QCOMPARE(program.main.OpenChild<frmUsers>()->txtRadionaam->text(), QString("R49999"));
    }

    // The displayed tooltips add each button's shortcut keys. Delete, Insert, Escape, Ctrl+N,
    // Ctrl+F and Ctrl+W must act from the grid; from the search box, Delete edits text and Ctrl+N
    // still adds a user.
    void theKeysReachEveryButtonAndShowInTheTooltips()
    {
        Program program;
        frmLijst* list = program.OpenList();
        const QStringList shown = {"Gebruiker toevoegen (Ins, Ctrl+N)", "Gebruiker verwijderen (Del)",
                                   "Gebruikerslijst afdrukken (Ctrl+P)", "Verlaat dit scherm (Esc, Ctrl+W)"};
        for (int index = 1; index <= 4; ++index) {
            QWidget* button = list->tlbLijst->widgetForAction(list->tlbLijstButtons[index]);
            QCOMPARE(ShownToolTip(button), shown[index - 1]);
            QCOMPARE(button->toolTip(), list->tlbLijstButtons[index]->toolTip());
        }
        list->dbgLijst->setFocus();
        // Delete in the grid with nothing chosen gives the error, and after Down chooses a user it
        // asks. The No answer keeps all four rows.
        QTest::keyClick(list->dbgLijst, Qt::Key_Delete);
        QCOMPARE(program.scripted.messages.shown.back().text, QString("Kies eerst de te verwijderen gebruiker !"));
        QTest::keyClick(list->dbgLijst, Qt::Key_Down);
        program.scripted.messages.Answer(MessageAnswer::No);
        QTest::keyClick(list->dbgLijst, Qt::Key_Delete);
        QCOMPARE(program.scripted.messages.shown.back().title, QString("Gebruiker verwijderen"));
        QCOMPARE(CountRows(program.installation), 4);
        QTest::keyClick(list->dbgLijst, Qt::Key_Insert);
        QVERIFY(program.main.OpenChild<frmUsers>());
        QVERIFY(program.scripted.state.NieuweGebruiker);
        program.main.Unload(program.main.OpenChild<frmUsers>());
        // Ctrl+N from the search box, where Delete deletes a character and no user.
        list->txtZoek->setFocus();
        QTest::keyClicks(list->txtZoek, "ab");
        // Left then Delete removes the 'b' after the cursor, leaving "a". The key edits the box
        // and never reaches the delete action.
        QTest::keyClick(list->txtZoek, Qt::Key_Left);
        QTest::keyClick(list->txtZoek, Qt::Key_Delete);
        QCOMPARE(list->txtZoek->text(), QString("a"));
        QTest::keyClick(list->txtZoek, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(program.main.OpenChild<frmUsers>());
        program.main.Unload(program.main.OpenChild<frmUsers>());
        list->dbgLijst->setFocus();
        QTest::keyClick(list->dbgLijst, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(list->txtZoek->hasFocus());
        QTest::keyClick(list->txtZoek, Qt::Key_W, Qt::ControlModifier);
        // QTRY_VERIFY waits because the window is not gone at the moment the key is handled.
        QTRY_VERIFY(!program.main.OpenChild<frmLijst>());
        list = program.OpenList();
        list->dbgLijst->setFocus();
        QTest::keyClick(list->dbgLijst, Qt::Key_Escape);
        QTRY_VERIFY(!program.main.OpenChild<frmLijst>());
    }

    // Marks rows with an icon and a tooltip that says what is wrong. 'DJ-7' is reported as an
    // unknown level, and 'ANNA M' and 'Anna M' both count as sharing a radio name despite the
    // different case. bram z, with level NONE and the given ma value, gets neither icon nor
    // warning.
    void usersWithWarningsAreMarkedWithWhatToDo()
    {
        Program program;
        program.installation.Exec("UPDATE Users SET level = 'DJ-7' WHERE id = 1; UPDATE Users SET radionaam = 'ANNA M' "
                                  "WHERE id = 4; UPDATE Users SET level = 'NONE', ma = '"
                                  + std::string(24, '1') + "' WHERE id IN (2, 3)");
        frmLijst* list = program.OpenList();
        QCOMPARE(Column(list, 1), QStringList({"Anna M", "ANNA M", "bram z", "zoe a"}));
        auto* model = list->dbgLijst->model();
        const QStringList expected
            = {"hoort ook bij een andere gebruiker", "hoort ook bij een andere gebruiker", "", "\"DJ-7\" bestaat niet"};
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString tip = model->index(row, 1).data(Qt::ToolTipRole).toString();
            // The icon must be present exactly when a warning is expected. contains("") always
            // holds, so for bram z only the missing icon is checked.
            QCOMPARE(model->index(row, 1).data(Qt::DecorationRole).isValid(), !expected[row].isEmpty());
            QVERIFY2(tip.contains(expected[row]), qPrintable(tip));
        }
    }

    // A double-click below the last row opens the editor for a new user with GebruikerId 0, even
    // though bram z was chosen by the click before.
    void doubleClickOnEmptySpaceOpensTheEditorForANewUser()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickRow(list, 1);
        const QRect last = list->dbgLijst->visualRect(list->dbgLijst->model()->index(3, 1));
        // Three row heights under the last row is outside every cell, which the next check
        // confirms.
        const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
        QVERIFY(!list->dbgLijst->indexAt(below).isValid());
        QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(program.scripted.state.GebruikerId, 0);
        QVERIFY(program.scripted.state.NieuweGebruiker);
        QVERIFY(program.main.OpenChild<frmUsers>());
        QCOMPARE(program.main.OpenChild<frmUsers>()->txtVoornaam->text(), QString());
    }

    // NieuweGebruiker is set to true first, so the check that the double-click sets it to false
    // means something. Row 2, column 2 is Erik, id 4.
    void doubleClickHandsTheUserToTheEditor()
    {
        Program program;
        frmLijst* list = program.OpenList();
        program.scripted.state.NieuweGebruiker = true;
        const QPoint cell = list->dbgLijst->visualRect(list->dbgLijst->model()->index(2, 2)).center();
        QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(list->GeselecteerdId, 4);
        QCOMPARE(program.scripted.state.GebruikerId, 4);
        QCOMPARE(program.scripted.state.NieuweGebruiker, false);
    }

    // Positioneer(1) makes zoe a (id 1, row 3) current, highlighted and chosen. An unknown id such
    // as 77 goes back to row 0 with nothing chosen, and grid updates must be switched back on
    // either way.
    void positioneerMakesTheRowCurrentOrLeavesTheFirst()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickRow(list, 0);
        list->Positioneer(1);
        QCOMPARE(list->dbgLijst->currentIndex().row(), 3);
        // The user is shown chosen, and chosen it is.
        QCOMPARE(Highlighted(list), QList<int>({3}));
        QCOMPARE(list->GeselecteerdId, 1);
        list->Positioneer(77);
        QCOMPARE(list->dbgLijst->currentIndex().row(), 0);
        QVERIFY(Highlighted(list).isEmpty());
        QCOMPARE(list->GeselecteerdId, 0);
        QVERIFY(list->dbgLijst->updatesEnabled());
    }

    // Closing with button 4 after sorting by level and choosing a user must destroy the window. A
    // new open then starts over in radio name order with nothing chosen.
    void reopenedListStartsInRadioNameOrderWithNoUserChosen()
    {
        Program program;
        frmLijst* list = program.OpenList();
        ClickHeader(list, 5);
        ClickRow(list, 1);
        // QPointer becomes null once the window is deleted, which QTRY_VERIFY waits for.
        QPointer<frmLijst> closing = list;
        list->tlbLijstButtons[4]->trigger();
        QTRY_VERIFY(!closing);
        QVERIFY(program.main.MdiArea()->subWindowList().isEmpty());
        list = program.OpenList();
        QCOMPARE(list->datUsers.Statement(), std::string("SELECT * FROM Users ORDER BY [Radionaam]"));
        QCOMPARE(list->GeselecteerdId, 0);
    }

    // The columns start at their own widths, may be resized by the operator, and share the room when the window
    // grows.
    void columnsShareTheWidthOfAGrowingWindow()
    {
        // Columns are Interactive and the last one does not stretch. After the operator widens
        // column 1 by 100 and the frame is maximized, columns 1 to 5 must add up to the viewport
        // width, each middle column above 150, with column 1 still wider than column 2.
        Program program;
        frmLijst* list = program.OpenList();
        QHeaderView* header = list->dbgLijst->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Interactive);
        QVERIFY(!header->stretchLastSection());
        auto shown = [&] {
            int total = 0;
            for (int column = 1; column <= 5; ++column) {
                total += header->sectionSize(column);
            }
            return total;
        };
        QVERIFY(header->sectionSize(1) >= 150);
        header->resizeSection(1, header->sectionSize(1) + 100); // the operator widens the radio name
        auto* frame = qobject_cast<QMdiSubWindow*>(list->parentWidget());
        frame->showMaximized();
        // Polls because the columns are spread out after the resize has been handled.
        QTRY_COMPARE(shown(), list->dbgLijst->viewport()->width());
        for (int column = 2; column <= 4; ++column) {
            QVERIFY(header->sectionSize(column) > 150);
        }
        QVERIFY(header->sectionSize(1) > header->sectionSize(2));
    }

    // Typing the start of a name goes to the first user at or after it in the order shown, and chooses that user.
    void typingGoesToTheFirstUserAtOrAfterIt()
    {
        // Keyboard search in the grid: "e" goes to erik C (id 4) and chooses him. Waiting longer
        // than keyboardInputInterval starts a fresh search for the next keys.
        Program program;
        frmLijst* list = program.OpenList();
        list->dbgLijst->setFocus();
        QTest::keyClicks(list->dbgLijst, "e");
        QCOMPARE(Column(list, 1).at(list->dbgLijst->currentIndex().row()), QString("erik C"));
        QCOMPARE(list->GeselecteerdId, 4);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        // No name starts with "bz". The first name at or after "bz" in order is erik C ("bram z"
        // sorts before it), so the row does not change.
        QTest::keyClicks(list->dbgLijst, "bz");
        QCOMPARE(Column(list, 1).at(list->dbgLijst->currentIndex().row()), QString("erik C"));
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list->dbgLijst, "br");
        QCOMPARE(Column(list, 1).at(list->dbgLijst->currentIndex().row()), QString("bram z"));

        ClickHeader(list, 3); // by last name: Aerts, Claes, Maes, Zeeman
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list->dbgLijst, "m");
        // After sorting by last name, "m" must find Maes, so the search follows the shown order
        // and column, and the row it lands on is highlighted.
        QCOMPARE(Column(list, 3).at(list->dbgLijst->currentIndex().row()), QString("Maes"));
        QCOMPARE(Highlighted(list), QList<int>({list->dbgLijst->currentIndex().row()}));
    }

    void gridFollowsTheWindowSize()
    {
        Program program;
        frmLijst* list = program.OpenList();
        // The grid sits at (5, 46). At 600x400 it must measure 592x351, 8 pixels narrower and 49
        // lower than the window.
        QCOMPARE(list->dbgLijst->pos(), QPoint(5, 46));
        list->resize(600, 400);
        QCOMPARE(list->dbgLijst->size(), QSize(600 - 8, 400 - 49));
        list->resize(5, 30);
        // Too small: the grid keeps its size.
        QCOMPARE(list->dbgLijst->size(), QSize(600 - 8, 400 - 49));
    }

    // With no printer installed, the print button only shows one warning box.
    void telephoneListWithoutPrinterOnlyWarns()
    {
        Program program;
        program.scripted.printers.installed = false;
        frmLijst* list = program.OpenList();
        list->tlbLijstButtons[3]->trigger();
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QCOMPARE(program.scripted.messages.shown[0].text, QString("Er is geen printer geinstalleerd"));
        QCOMPARE(program.scripted.messages.shown[0].title, QString("Waarschuwing"));
    }

    // With a printer, the print button opens a preview titled "Telefoonlijst" and shows no
    // message.
    void telephoneListWithPrinterOpensTheReport()
    {
        Program program;
        frmLijst* list = program.OpenList();
        list->tlbLijstButtons[3]->trigger();
        QVERIFY(program.scripted.messages.shown.empty());
        QVERIFY(list->rptPrint.Preview());
        QCOMPARE(list->rptPrint.Preview()->windowTitle(), QString("Telefoonlijst"));
    }

    // Without database settings, OpenList returns null after one message and no subwindow is left
    // behind.
    void noDatabaseFolderIsReportedAndNoWindowOpens()
    {
        Program program(Users, false);
        QVERIFY(!program.OpenList());
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.startsWith("Er is geen databasemap ingesteld"));
        QVERIFY(program.main.MdiArea()->subWindowList().isEmpty());
    }

    // Skipped on the server setup. With the database file removed, a No answer leaves no window
    // and no file, and the message names the full path. A Yes answer creates the file and opens an
    // empty list.
    void missingDatabaseIsOfferedAndMadeOnlyOnYes()
    {
        GB_QSKIP_ON_SERVER("dit geval gaat over het bestand users.mdb");
        Program program;
        const std::string file = program.installation.DatabaseFile();
        std::filesystem::remove(file);
        program.scripted.messages.Answer(MessageAnswer::No);
        QVERIFY(!program.OpenList());
        QVERIFY(program.scripted.messages.shown[0].text.contains(QString::fromStdString(file)));
        QVERIFY(!std::filesystem::exists(file));

        program.scripted.messages.Answer(MessageAnswer::Yes);
        frmLijst* list = program.OpenList();
        QVERIFY(list);
        QVERIFY(std::filesystem::exists(file));
        QCOMPARE(list->dbgLijst->model()->rowCount(), 0);
    }

    // Skipped on the server setup. A file of 3000 'x' bytes at the database path is refused and
    // reported by its path, and its contents must be left byte for byte as written.
    void foreignFileIsReportedByPath()
    {
        GB_QSKIP_ON_SERVER("dit geval gaat over het bestand users.mdb");
        Program program;
        const std::string file = program.installation.DatabaseFile();
        test::WriteFile(file, std::string(3000, 'x'));
        QVERIFY(!program.OpenList());
        QCOMPARE(program.scripted.messages.shown.size(), size_t(1));
        QVERIFY(program.scripted.messages.shown[0].text.contains(QString::fromStdString(file)));
        QCOMPARE(test::ReadFile(file), std::string(3000, 'x'));
    }
};

// The QApplication must exist before any widget is built. UseDutch is applied before qExec runs
// the slots, which compare Dutch texts.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    UseDutch(app);
    ListWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "list_window_test.moc"
