// A seeded random walk of operator actions through the user list and the user editor, with another program
// changing the table in between, the user the editor shows among others. Beside the real windows and database it
// keeps a simple model of the table and of what the editor shows and read, and checks after every action: nothing
// escaped a handler, the table holds exactly the rows the model says (a save changes exactly the row shown or adds
// exactly one, so that no change of the other program disappears unless the operator chose to save over it), the
// change log holds each change of the windows once and no password, the editor shows the row its id names, and a
// delete takes the highlighted row.
//
// The test command runs a fixed set of seeds. For a longer walk:
//   GB_WALK_SEEDS=100 GB_WALK_FIRST_SEED=1000 GB_WALK_STEPS=200 operator_walk_test
// A failure names its seed and the last actions; run that seed again with GB_WALK_FIRST_SEED and GB_WALK_SEEDS=1.

#include "components/encryptie.h"
#include "editor/frmUsers.h"
#include "editor/navigation_bar.h"
#include "editor/schedule.h"
#include "shell/frmMain.h"
#include "shell/startup.h"
#include "support/test_program.h"
#include "users/frmLijst.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <stdexcept>

using namespace gb;

namespace {

// Drives the program's windows through a test harness and checks them against a model kept beside
// them: OperatorWalkTest turns each seed into a Walk, whose Run calls Act and then CheckAfterwards
// once per step. Act picks, by the seeded generator, either a change over a second database
// connection, which updates m_table at once, or a list or editor action, which records in
// m_identity, m_expectedMessages, m_fillCheck and m_logged what the windows should show, ask and
// log. CheckAfterwards compares the messages, the stored rows, the change log, the list's
// highlight and the editor against that record. Columns fixes the order of a Row, so one index
// names the same column in the model, the SQL reads and the editor checks.
constexpr std::array<const char*, 20> Columns
    = {"voornaam",  "achternaam", "radionaam", "adres", "postcode", "gemeente", "tel", "gsm", "email", "funktie",
       "opmerking", "paswoord",   "level",     "ma",    "di",       "wo",       "do",  "vr",  "za",    "zo"};
// Index of "paswoord" in Columns; the model keeps this column in plain text.
constexpr int Paswoord = 11;
constexpr int Level = 12;
// Index of "ma"; the seven day columns follow it, so FirstDay + 6 is "zo" (19).
constexpr int FirstDay = 13;

// A stored row as the operator knows it: the twenty columns of the export order, the password in plain text.
// Null is kept apart from the empty text.
using Row = std::array<std::optional<std::string>, 20>;
using Table = std::map<std::int64_t, Row>;

// An expected message that ends with this is matched on the text before it.
constexpr std::string_view Prefix = "...";

// A check of the walk that failed; the test names the seed and the steps that led there.
struct WalkFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Each check throws, so a walk stops at its first broken rule and walk() reports it with the seed
// and the recent actions.
void Expect(bool holds, const std::string& what)
{
    if (!holds) {
        throw WalkFailure(what);
    }
}

// Used in failure messages: each value is quoted, a null is written as NULL, and each is followed
// by a space, so ("a", null) gives "'a' NULL ". The message at the table check relies on that
// trailing space before "instead of".
std::string Describe(const Row& row)
{
    std::string text;
    for (const auto& value : row) {
        text += (value ? "'" + *value + "'" : std::string("NULL")) + " ";
    }
    return text;
}

// What the editor stands for: a new user, a stored user by id, or nobody (the user asked for was not found).
struct Identity
{
    enum class Kind
    {
        New,
        Stored,
        Nobody
    } kind;
    // Only meaningful for Stored; New and Nobody are built with id 0, so any two New identities
    // compare equal.
    std::int64_t id = 0;

    // The defaulted comparison checks kind and id, which is how CheckAfterwards compares the
    // editor's claim with m_identity.
    bool operator==(const Identity&) const = default;
};

// Owns the test program, a second connection to its database and the model; copying is deleted
// because the connection is held by a unique_ptr and the program's windows are not to be
// duplicated.
class Walk
{
public:
    // The program is built from the SeedUsers statement, so the walk starts with five stored
    // users.
    Walk(unsigned seed, int steps)
        : m_random(seed)
        , m_steps(steps)
        , m_program(SeedUsers())
    {
        // The other program opens the same database as the windows do: users.mdb or the server of users.pg.
        try {
            // The second connection opens the database file the installation names, the same one
            // the windows use.
            m_db = db::Open(db::Locate(m_program.installation.DatabaseFile()), db::OpenOptions {});
        } catch (const db::Error& error) {
            throw std::runtime_error(std::string("cannot open the database as the other program: ") + error.what());
        }
        // Gives the second connection a busy timeout, since the windows' connection uses the same
        // database between the walk's statements.
        m_db->BusyTimeout(2000);
        // The model starts from what is actually stored, so the ids the database assigned to the
        // seed rows are the model's keys.
        m_table = Stored();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    void Run()
    {
        // Opens the list before the first step, so the walk does not start with no window at all.
        m_program.main.tlbMainButtons[1]->trigger();
        for (int step = 0; step < m_steps; ++step) {
            // Remembers how many messages were shown before this step, so CheckAfterwards looks
            // only at the ones this step caused.
            m_shownBefore = m_program.scripted.messages.shown.size();
            // Expectations belong to a single step: each step starts with no expected message and
            // no fill check.
            m_expectedMessages.clear();
            m_fillCheck = false;
            Act();
            CheckAfterwards();
        }
    }

    const std::deque<std::string>& Log() const { return m_log; }

private:
    // ---- the data ------------------------------------------------------------------------------------------

    static std::string SeedUsers()
    {
        // Only these fourteen columns get values; the rest of each seed row stays NULL, which the
        // model reads back as nullopt.
        std::string sql = "INSERT INTO Users (voornaam, achternaam, radionaam, adres, gsm, email, funktie, opmerking, "
                          "paswoord, level, ma, di, wo, aantal_logins) VALUES ";
        // Seven values per row, in this order: first name, last name, radio name, address, GSM,
        // level and plain password. Note that row[5] lands in "level" and row[6] in "paswoord".
        const char* rows[][7] = {
            {"Anna", "Peeters", "Anna P", "Kerkstraat 1", "0470", "DJ-2", "geheim"},
            {"Bram", "Claes", "Bram C", "-", "-", "BOSS", "wacht"},
            {"Chloé", "Dewit", "Chloé D", NULL, NULL, "SPECIAAL", "x"},
            {"Dirk", "Aerts", "dirk a", "Markt 4", "0499", "DJ-1", "dirk"},
            {"Emma", "Maes", "Emma M", NULL, "0411", "NONE", "emma"},
        };
        bool first = true;
        for (const auto& row : rows) {
            // A null pointer becomes the SQL literal NULL, so the third row stores a NULL address
            // and GSM.
            auto text = [](const char* value) { return value ? "'" + std::string(value) + "'" : std::string("NULL"); };
            // Fixed for every seed row: email and remark are NULL, funktie is '-', Monday is 24
            // ones, Tuesday is only 23 zeros, Wednesday is NULL and the login count is 3. The
            // password is scrambled with SysteemEncryptie, as stored rows hold it.
            sql += std::string(first ? "" : ", ") + "(" + text(row[0]) + ", " + text(row[1]) + ", " + text(row[2])
                + ", " + text(row[3]) + ", " + text(row[4]) + ", NULL, '-', NULL, '"
                + SysteemEncryptie().Versleutel(row[6]) + "', " + text(row[5]) + ", '" + std::string(24, '1') + "', '"
                + std::string(23, '0') + "', NULL, 3)";
            first = false;
        }
        return sql;
    }

    // Reads every stored row into a Table keyed by id, in the Columns order, with the password
    // unscrambled. It is used for the model's start, for the check after each step and to find the
    // row a save of a new user added.
    Table Stored() const
    {
        Table table;
        std::string sql = "SELECT id";
        for (const char* column : Columns) {
            // Each column name is quoted, so that day names such as "do" are read as identifiers
            // and not as SQL keywords.
            sql += std::string(", \"") + column + "\"";
        }
        try {
            const auto statement = m_db->Prepare(sql + " FROM Users");
            while (statement->Step()) {
                Row row;
                for (int c = 0; c < 20; ++c) {
                    // Column 0 of the result is the id, so model column c is result column c + 1.
                    // A NULL leaves the optional empty, keeping it apart from an empty text.
                    if (const auto text = statement->Text(c + 1)) {
                        // The password is unscrambled so the model compares plain text. A new
                        // scrambling of the same password then gives an equal row.
                        row[c] = c == Paswoord ? SysteemEncryptie().Ontsleutel(std::string(*text)) : std::string(*text);
                    }
                }
                table[statement->Int64(0)] = row;
            }
        } catch (const db::Error& error) {
            // Expect(false) throws, so a read failure ends the walk instead of returning a partial
            // table.
            Expect(false, std::string("the other program cannot read the table: ") + error.what());
        }
        return table;
    }

    void Exec(const std::string& sql)
    {
        try {
            // The other program's statements go straight to the database. A failure ends the walk,
            // because the model would then no longer match the table.
            m_db->Execute(sql);
        } catch (const db::Error& error) {
            Expect(false, std::string("the other program failed: ") + error.what());
        }
    }

    // ---- randomness ----------------------------------------------------------------------------------------

    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    // Pick returns a uniform value from 0 to count - 1, so count must be at least 1. Chance(30) is
    // true for the 30 values 0..29 of 100.
    bool Chance(int percent) { return Pick(100) < percent; }

    QString SomeText()
    {
        // The pool holds leading and trailing spaces, an empty text, spaces only, a tab and
        // non-ASCII letters. These reach Save's trimming and its checks for required boxes.
        static const std::array<const char*, 14> pool
            = {"Aa", "  Bb  ", "", "   ", "Émile", "x;y", "\tTab", "Zoë", "Van Dam", "dj-1", "b", "DJ", "a  b", "Ł€"};
        return QString::fromUtf8(pool[Pick(static_cast<int>(pool.size()))]);
    }

    // Types plain ASCII key by key; other text (accents, a tab) arrives as pasted.
    static void Type(QLineEdit* box, const QString& text)
    {
        // Focus first, then clear, so the new text replaces the old instead of being appended to
        // it.
        box->setFocus();
        box->clear();
        // Only printable ASCII (0x20 to 0x7E) is typed key by key; any other character sends the
        // whole text the other way.
        const bool keys = std::ranges::all_of(text, [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
        if (keys) {
            QTest::keyClicks(box, text);
        } else {
            // Inserted as text, so a tab becomes part of the value rather than a key press.
            box->insert(text);
        }
    }

    // ---- the windows ---------------------------------------------------------------------------------------

    frmLijst* List() const { return m_program.main.OpenChild<frmLijst>(); }
    // List and Editor return null when that window is not open; Act, Leave and the checks branch
    // on this.
    frmUsers* Editor() const { return m_program.main.OpenChild<frmUsers>(); }

    std::int64_t HighlightedId(frmLijst* list) const
    {
        // The view is expected to have at most one selected row; CheckAfterwards checks this after
        // every step.
        const auto rows = list->dbgLijst->selectionModel()->selectedRows();
        // Returns 0 when nothing is highlighted, so an id of 0 means that no user is chosen.
        return rows.isEmpty() ? 0 : list->datUsers.IdAt(rows.constFirst().row());
    }

    QPoint CellCentre(frmLijst* list, int row)
    {
        // Column 1 is used for clicks. The view scrolls to the cell first, so its visual rectangle
        // lies inside the viewport and the click hits it.
        const QModelIndex index = list->dbgLijst->model()->index(row, 1);
        list->dbgLijst->scrollTo(index);
        return list->dbgLijst->visualRect(index).center();
    }

    // ---- the actions ---------------------------------------------------------------------------------------

    void Note(const std::string& action)
    {
        // Only the last 25 actions are kept; they are what a failure prints.
        m_log.push_back(action);
        if (m_log.size() > 25) {
            m_log.pop_front();
        }
    }

    // Picks the kind of action from one draw. Draws 0..7 are the other program. Draws 8..13 change
    // a user when the editor shows a stored one. Otherwise, when both windows are open, draws
    // below 55 go to the editor and the rest to the list. A single open window gets every
    // remaining draw.
    void Act()
    {
        // Both windows are looked up fresh on each step, because the previous action may have
        // closed either one.
        frmLijst* list = List();
        frmUsers* editor = Editor();
        const int choice = Pick(100);
        if (choice < 8) {
            // About 8 in 100 steps let the other program change the table between the operator's
            // actions.
            OtherProgram();
        } else if (choice < 14 && editor && m_identity.kind == Identity::Kind::Stored && !m_table.empty()) {
            // Extra changes aimed at the shown user, so that saves often meet a change made since
            // the editor read the row.
            ChangeAUser();
        } else if (!list && !editor) {
            Note("open the list");
            m_program.main.tlbMainButtons[1]->trigger();
        } else if (editor && (choice < 55 || !list)) {
            EditorAction(editor);
        } else if (list) {
            ListAction(list);
        } else {
            Note("open the list");
            m_program.main.tlbMainButtons[1]->trigger();
        }
    }

    void OtherProgram()
    {
        // Kind 0 deletes, kind 1 inserts and kind 3 changes a user. Kind 2, and kinds 0 and 3 when
        // the table is empty, only count a login.
        const int kind = Pick(4);
        if (kind == 0 && !m_table.empty()) {
            auto it = m_table.begin();
            // Picks a random existing row; the model is erased in step with the delete.
            std::advance(it, Pick(static_cast<int>(m_table.size())));
            Note("another program deletes user " + std::to_string(it->first));
            Exec("DELETE FROM Users WHERE id = " + std::to_string(it->first));
            m_table.erase(it);
        } else if (kind == 1) {
            const std::string name = "Ander" + std::to_string(Pick(1000));
            const bool oddDay = Chance(30);
            // Monday is either 24 equal hours or, in 30 of 100 cases, 23 ones. CheckEditorShows
            // expects a value that is not 24 long to show no hour ticked.
            const std::string monday = oddDay ? std::string(23, '1') : std::string(24, Chance(50) ? '1' : '0');
            Note("another program adds " + name);
            Exec("INSERT INTO Users (voornaam, achternaam, radionaam, paswoord, level, ma, gsm) VALUES ('" + name
                 + "', 'Extern', '" + name + " E', '" + SysteemEncryptie().Versleutel("pw" + name) + "', 'DJ-3', '"
                 + monday + "', NULL)");
            Row row;
            row[0] = name;
            row[1] = "Extern";
            row[2] = name + " E";
            row[Paswoord] = "pw" + name;
            row[Level] = "DJ-3";
            row[FirstDay] = monday;
            // LastInsertId of the same connection gives the new row's key. The model lists only
            // the columns set here; the others stay nullopt, as NULL in the table.
            m_table[m_db->LastInsertId()] = row;
        } else if (kind == 3 && !m_table.empty()) {
            ChangeAUser();
        } else {
            // Only aantal_logins and laatste_login change, and neither is in Columns, so the model
            // stays as it is. A save that follows must therefore raise no conflict.
            Note("another program counts a login");
            Exec("UPDATE Users SET aantal_logins = coalesce(aantal_logins, 0) + 1, laatste_login = "
                 "'2026-12-12 10:00:00'");
        }
    }

    // Mostly the user the editor shows: the save that follows must not lose this change unless told to.
    void ChangeAUser()
    {
        std::int64_t id = 0;
        // In 80 of 100 cases the target is the user the editor shows, if he is still stored;
        // otherwise it is a random row.
        if (m_identity.kind == Identity::Kind::Stored && m_table.contains(m_identity.id) && Chance(80)) {
            id = m_identity.id;
        } else {
            auto it = m_table.begin();
            std::advance(it, Pick(static_cast<int>(m_table.size())));
            id = it->first;
        }
        // A reference into the model, so each case updates the model together with its SQL.
        Row& row = m_table.at(id);
        const std::string value = "Ander" + std::to_string(Pick(1000));
        switch (Pick(5)) {
            case 0:
                Note("another program renames user " + std::to_string(id) + " to " + value);
                // The rename also sets the level, so two columns change in one statement.
                Exec("UPDATE Users SET voornaam = '" + value + "', level = 'BOSS' WHERE id = " + std::to_string(id));
                row[0] = value;
                row[Level] = "BOSS";
                break;
            case 1:
                Note("another program gives user " + std::to_string(id) + " the GSM " + value);
                Exec("UPDATE Users SET gsm = '" + value + "' WHERE id = " + std::to_string(id));
                // Index 7 is "gsm" in Columns.
                row[7] = value;
                break;
            case 2:
                Note("another program gives user " + std::to_string(id) + " a new password");
                Exec("UPDATE Users SET paswoord = '" + SysteemEncryptie().Versleutel(value)
                     + "' WHERE id = " + std::to_string(id));
                row[Paswoord] = value;
                break;
            case 3: {
                Note("another program scrambles the password of user " + std::to_string(id) + " anew");
                // The password is scrambled anew but stays the same in plain text. The model row
                // is unchanged, so this must not count as another program's change when the editor
                // saves.
                const std::string same = row[Paswoord].value_or("");
                Exec("UPDATE Users SET paswoord = '" + SysteemEncryptie().Versleutel(same)
                     + "' WHERE id = " + std::to_string(id));
                row[Paswoord] = same;
                break;
            }
            default:
                Note("another program opens Sunday for user " + std::to_string(id));
                Exec("UPDATE Users SET zo = '" + std::string(24, '1') + "' WHERE id = " + std::to_string(id));
                // FirstDay + 6 is "zo": the whole Sunday is opened, 24 ones.
                row[FirstDay + 6] = std::string(24, '1');
                break;
        }
    }

    void ListAction(frmLijst* list)
    {
        // The row count comes from the view's model, so rows the list does not show cannot be
        // picked.
        const int rows = list->dbgLijst->model()->rowCount();
        // Eleven cases: click (2), a key, a header, add, double click, double click below the
        // rows, delete (2), close and reopen.
        switch (Pick(11)) {
            case 0:
            case 1:
                if (rows > 0) {
                    const int row = Pick(rows);
                    Note("click row " + std::to_string(row));
                    // A single click highlights a row; CheckAfterwards then expects GeselecteerdId
                    // to follow it.
                    QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, CellCentre(list, row));
                }
                break;
            case 2: {
                static const std::array<Qt::Key, 6> keys
                    = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
                const Qt::Key key = keys[Pick(static_cast<int>(keys.size()))];
                Note("key " + QKeySequence(key).toString().toStdString() + " in the list");
                list->dbgLijst->setFocus();
                // Focus is set first, so the key moves the list's current row.
                QTest::keyClick(list->dbgLijst, key);
                break;
            }
            case 3: {
                const int column = Pick(7);
                Note("header " + std::to_string(column));
                // Header sections 1 to 5 are clicked at their middle. Columns 0 and 6 call
                // dbgLijst_HeadClick directly instead of going through a click.
                if (column >= 1 && column <= 5) {
                    QHeaderView* header = list->dbgLijst->horizontalHeader();
                    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                             header->height() / 2));
                } else {
                    list->dbgLijst_HeadClick(column);
                }
                break;
            }
            case 4:
                Note("add a user");
                // Toolbar button 1 of the list is Add.
                AskForNewUser([list] { list->tlbLijstButtons[1]->trigger(); });
                break;
            case 5:
                if (rows > 0) {
                    const int row = Pick(rows);
                    const std::int64_t id = list->datUsers.IdAt(row);
                    Note("double click row " + std::to_string(row) + " (user " + std::to_string(id) + ")");
                    // A double click opens the editor only when none is open. With an editor
                    // already open, the identity is left as it was and CheckAfterwards checks it
                    // is still the one shown.
                    const bool opens = !Editor();
                    const QPoint cell = CellCentre(list, row);
                    QTest::mouseClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
                    QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, cell);
                    if (opens) {
                        // The list may still show a user the other program has deleted; the editor
                        // then stands for nobody.
                        m_identity = m_table.contains(id) ? Identity {Identity::Kind::Stored, id}
                                                          : Identity {Identity::Kind::Nobody};
                        m_storedNames = StoredNames(m_identity);
                        // The editor was just filled, so this step checks every box against the
                        // model and records what was read.
                        m_fillCheck = true;
                    }
                }
                break;
            case 6: {
                // With no rows the fallback rectangle has height 0, so its bottom() is -1 and the
                // click lands at y = 9.
                const QRect last = rows > 0 ? list->dbgLijst->visualRect(list->dbgLijst->model()->index(rows - 1, 1))
                                            : QRect(0, 0, 10, 0);
                const QPoint below(20, last.bottom() + 10);
                // Below the last row the double click is only tried when that point is still
                // inside the viewport, because a full list has no empty area there.
                if (rows == 0 || (last.isValid() && below.y() < list->dbgLijst->viewport()->height())) {
                    Note("double click below the rows");
                    AskForNewUser(
                        [list, below] { QTest::mouseDClick(list->dbgLijst->viewport(), Qt::LeftButton, {}, below); });
                }
                break;
            }
            case 7:
            case 8:
                // Two of the eleven list cases try a delete.
                Delete(list);
                break;
            case 9:
                Note("close the list");
                // Toolbar button 4 closes the list. Events are processed so the closing is done
                // before the next step looks for the window.
                list->tlbLijstButtons[4]->trigger();
                QApplication::processEvents();
                break;
            default:
                Note("open the list from the main toolbar");
                m_program.main.tlbMainButtons[1]->trigger();
                break;
        }
    }

    // Add and a double click on no row ask the editor for a new user: a closed editor opens empty, an open one
    // shows an empty new user unless it shows a new one already.
    template<class Action> void AskForNewUser(Action&& action)
    {
        // Whether an editor was open decides whether the identity changes.
        const bool wasOpen = Editor() != nullptr;
        action();
        Expect(Editor() != nullptr, "asking for a new user leaves no editor");
        // An open editor that already shows a new user keeps it, typed text included, so the
        // identity stays New and no fill check is made.
        if (!wasOpen || m_identity.kind != Identity::Kind::New) {
            m_identity = {Identity::Kind::New};
            m_storedNames.reset();
            m_fillCheck = true;
        }
    }

    void Delete(frmLijst* list)
    {
        // The delete acts on the highlighted row, so its id is read before the button is pressed.
        const std::int64_t highlighted = HighlightedId(list);
        const bool yes = Chance(60);
        Note("delete (highlighted user " + std::to_string(highlighted) + "), answer " + (yes ? "Ja" : "Nee"));
        // With nothing highlighted the only expected message is the hint, with no question asked.
        if (highlighted == 0) {
            m_expectedMessages.push_back("Kies eerst de te verwijderen gebruiker !");
        } else if (m_table.contains(highlighted)) {
            m_expectedMessages.push_back("Bent U zeker dat U deze gebruiker wenst te verwijderen ? ");
            // The answer is scripted before the click; the check after the click proves the
            // question used it.
            m_program.scripted.messages.Answer(yes ? MessageAnswer::Yes : MessageAnswer::No);
            if (yes) {
                m_table.erase(highlighted);
                // A confirmed delete made by the windows is one entry in the change log.
                ++m_logged;
            }
        }
        // Toolbar button 2 of the list is Delete.
        list->tlbLijstButtons[2]->trigger();
        Expect(m_program.scripted.messages.answers.empty(), "the delete asked no question");
        // Whatever the answer, a delete attempt leaves no row highlighted and no user chosen.
        Expect(HighlightedId(list) == 0 && list->GeselecteerdId == 0, "a delete attempt leaves somebody chosen");
    }

    void EditorAction(frmUsers* editor)
    {
        // The eleven line edits in Row order, ending with the password box.
        const std::array<QLineEdit*, 11> boxes
            = {editor->txtVoornaam, editor->txtAchternaam, editor->txtRadionaam, editor->txtAdres,
               editor->txtPostcode, editor->txtGemeente,   editor->txtTelefoon,  editor->txtGSM,
               editor->txtEmail,    editor->txtFunktie,    editor->txtPaswoord};
        // Sixteen cases: typing (3), remark, level, an hour box, a day button, an hour heading, a
        // navigation step (2), focus, save (2), exit, close and clearing.
        switch (Pick(16)) {
            case 0:
            case 1:
            case 2: {
                QLineEdit* box = boxes[Pick(static_cast<int>(boxes.size()))];
                const QString text = SomeText();
                Note("type '" + text.toStdString() + "' into " + box->objectName().toStdString());
                Type(box, text);
                break;
            }
            case 3: {
                // Half of the remarks have line breaks, which the save stores as they are, apart
                // from trimming spaces.
                const QString text = Chance(50) ? SomeText() : QString("regel\nregel 2\n");
                Note("type a remark");
                editor->txtOpmerking->setFocus();
                editor->txtOpmerking->setPlainText(text);
                break;
            }
            case 4:
                if (Chance(50)) {
                    // The range is -1 to 4, and QComboBox takes -1 as having no current item.
                    const int item = Pick(6) - 1;
                    Note("choose level item " + std::to_string(item));
                    editor->cobFunktie->setCurrentIndex(item);
                } else {
                    const QString text = SomeText();
                    Note("type level '" + text.toStdString() + "'");
                    editor->cobFunktie->setFocus();
                    // The level is typed into the combo box's own line edit, so free text is tried
                    // too.
                    Type(editor->cobFunktie->lineEdit(), text);
                }
                break;
            case 5: {
                // chkMa holds the hour boxes of all days, indexed day * HoursPerDay + hour, as
                // Save and CheckEditorShows read them.
                const int box = Pick(GridSize);
                Note("tick hour box " + std::to_string(box));
                // Tab 1 holds the hour boxes, so it is shown before clicking.
                editor->tabSec->setCurrentIndex(1);
                // The click lands 4 pixels from the left edge, at mid height.
                QTest::mouseClick(editor->chkMa[box], Qt::LeftButton, {}, QPoint(4, editor->chkMa[box]->height() / 2));
                break;
            }
            case 6: {
                const int day = Pick(Days);
                const bool set = Chance(50);
                Note(std::string(set ? "set" : "reset") + " day " + std::to_string(day));
                editor->tabSec->setCurrentIndex(1);
                QTest::mouseClick(set ? editor->cmdSet[day] : editor->cmdReset[day], Qt::LeftButton);
                break;
            }
            case 7: {
                const int hour = Pick(HoursPerDay);
                Note("hour heading " + std::to_string(hour));
                editor->tabSec->setCurrentIndex(1);
                // A click on an hour heading; Save later reads whatever boxes it changed.
                QTest::mouseClick(editor->Label17[hour], Qt::LeftButton);
                break;
            }
            case 8:
            case 9: {
                static const std::array<const char*, 4> buttons
                    = {"sdbUsers_First", "sdbUsers_Previous", "sdbUsers_Next", "sdbUsers_Last"};
                const char* name = buttons[Pick(4)];
                auto* button = editor->sdbUsers->findChild<QToolButton*>(name);
                // A disabled button, such as First on the first row, is skipped with no note and
                // no change.
                if (button->isEnabled()) {
                    Note(std::string("step ") + name);
                    // A step drops typed changes only after asking; the walk drops them.
                    if (editor->HasUnsavedChanges()) {
                        // The question is answered No before the click, and the step expects that
                        // question.
                        m_program.scripted.messages.Answer(MessageAnswer::No);
                        m_expectedMessages.push_back("Wijziging bewaren ? ");
                    }
                    QTest::mouseClick(button, Qt::LeftButton);
                    // After the step the editor shows whatever row the navigation reached.
                    m_identity = {Identity::Kind::Stored, *editor->datUsers.CurrentId()};
                    m_storedNames = StoredNames(m_identity);
                    m_fillCheck = true;
                }
                break;
            }
            case 10:
                Note("focus a name box");
                (Chance(50) ? editor->txtVoornaam : editor->txtAchternaam)->setFocus();
                break;
            case 11:
            case 12:
                Save(editor, Chance(50));
                break;
            case 13:
                Note("leave by the exit button");
                Leave(editor, true);
                break;
            case 14:
                Note("close the editor's window");
                Leave(editor, false);
                break;
            default:
                Note("clear the required boxes");
                // Each of the three boxes is cleared with chance 50, which makes saves that fail
                // on a required field.
                for (QLineEdit* box : {editor->txtVoornaam, editor->txtRadionaam, editor->txtPaswoord}) {
                    if (Chance(50)) {
                        box->clear();
                    }
                }
                break;
        }
    }

    void Save(frmUsers* editor, bool shortcut)
    {
        // Predicts the stored row and the messages from the editor's boxes, presses save in one of
        // two ways, then updates the model, m_logged and the identity to match what should now be
        // stored.
        Note(shortcut ? "save with Ctrl+S" : "save with the button");
        // Ctrl+S is sent to the focused widget, so focus must be inside the editor for the
        // shortcut to reach it.
        if (shortcut && !editor->isAncestorOf(QApplication::focusWidget())) {
            // The operator clicks into the editor before pressing the keys.
            QWidget* box = Chance(50) ? static_cast<QWidget*>(editor->txtVoornaam) : editor->txtGSM;
            Note("(first into " + box->objectName().toStdString() + ")");
            box->setFocus();
        }
        auto text = [](QLineEdit* box) { return box->text().toStdString(); };
        // Trims spaces only: "  Bb  " becomes "Bb" and "   " becomes "", while "\tTab" keeps its
        // tab.
        auto trimmed = [](const std::string& value) {
            const auto first = value.find_first_not_of(' ');
            return first == std::string::npos ? std::string()
                                              : value.substr(first, value.find_last_not_of(' ') - first + 1);
        };
        QWidget* focus = QApplication::focusWidget();
        std::string radio = text(editor->txtRadionaam);
        // Both ways of saving leave a name box first, which fills the radio name, unless the names are those of
        // the stored user shown.
        const std::pair<QString, QString> names(editor->txtVoornaam->text(), editor->txtAchternaam->text());
        // For example, names "Aa" and " b " with focus in a name box give the radio name "Aa b".
        // If both names are empty the radio name trims to "", and the save reports the radio name
        // as missing.
        if ((focus == editor->txtVoornaam || focus == editor->txtAchternaam) && m_storedNames != names) {
            radio = trimmed(text(editor->txtVoornaam)) + " " + trimmed(text(editor->txtAchternaam));
        }
        Row expected;
        expected[0] = trimmed(text(editor->txtVoornaam));
        expected[1] = trimmed(text(editor->txtAchternaam));
        expected[2] = trimmed(radio);
        const std::array<std::string, 8> optional
            = {text(editor->txtAdres),    text(editor->txtPostcode),
               text(editor->txtGemeente), text(editor->txtTelefoon),
               text(editor->txtGSM),      text(editor->txtEmail),
               text(editor->txtFunktie),  editor->txtOpmerking->toPlainText().toStdString()};
        for (int i = 0; i < 8; ++i) {
            const std::string value = trimmed(optional[i]);
            // An empty optional field is stored as "-", not as NULL.
            expected[3 + i] = value.empty() ? "-" : value;
        }
        expected[Paswoord] = trimmed(text(editor->txtPaswoord));
        expected[Level] = trimmed(editor->cobFunktie->currentText().toStdString());
        for (int day = 0; day < Days; ++day) {
            std::string hours;
            for (int hour = 0; hour < HoursPerDay; ++hour) {
                // One character per hour, '1' if ticked, so each day is stored as 24 characters.
                hours += editor->chkMa[day * HoursPerDay + hour]->isChecked() ? '1' : '0';
            }
            expected[FirstDay + day] = hours;
        }

        // The first empty field in this order is the one reported. For example, both names empty
        // reports only the first name.
        const std::array<std::pair<int, const char*>, 5> checks = {{{0, "Voornaam moet ingevuld worden"},
                                                                    {1, "Achternaam moet ingevuld worden"},
                                                                    {2, "Radionaam moet ingevuld worden"},
                                                                    {Level, "Kies een toegangsniveau"},
                                                                    {Paswoord, "Paswoord moet ingevuld worden"}}};
        const char* missing = nullptr;
        for (const auto& [field, message] : checks) {
            if (expected[field]->empty()) {
                missing = message;
                break;
            }
        }
        // The model before the save, so a new user's row can be found as the only id added.
        const Table before = m_table;
        // Another program changed the user since the editor read him: the save asks, and only "Nee" (save ours
        // over it) may replace the other program's values.
        const bool conflict = !missing && m_identity.kind == Identity::Kind::Stored && m_table.contains(m_identity.id)
            && m_asRead && m_table.at(m_identity.id) != *m_asRead;
        MessageAnswer answer = MessageAnswer::Cancel;
        if (missing) {
            m_expectedMessages.push_back(missing);
        } else if (m_identity.kind == Identity::Kind::Stored && !m_table.contains(m_identity.id)) {
            m_expectedMessages.push_back(
                "Deze gebruiker bestaat niet meer in de database: hij is intussen verwijderd. Er is niets bewaard.");
        } else if (conflict) {
            static constexpr std::array<MessageAnswer, 3> answers
                = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel};
            answer = answers[Pick(3)];
            Note(std::string("(the editor asks; the answer is ")
                 + (answer == MessageAnswer::Yes      ? "Ja: keep theirs"
                        : answer == MessageAnswer::No ? "Nee: save ours"
                                                      : "Annuleren")
                 + ")");
            // The message names the radio name as the other program stored it; Prefix makes only
            // this beginning be compared.
            m_expectedMessages.push_back("Gebruiker \"" + m_table.at(m_identity.id)[2].value_or("") + "\" (id "
                                         + std::to_string(m_identity.id) + ") is intussen door een ander gewijzigd."
                                         + std::string(Prefix));
            m_program.scripted.messages.Answer(answer);
        }
        if (shortcut) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        } else {
            QTest::mouseClick(editor->cmdSave, Qt::LeftButton);
        }
        // Every scripted answer must have been used, so a conflict the model expects is also one
        // the editor asked about.
        Expect(m_program.scripted.messages.answers.empty(), "the save asked nothing about another program's change");
        // Ja keeps the other program's values: nothing is written, and the editor is refilled and
        // checked against the model.
        if (conflict && answer == MessageAnswer::Yes) {
            // Theirs is shown, exactly as stored.
            m_storedNames = StoredNames(m_identity);
            m_fillCheck = true;
            return;
        }
        // Any expected message other than a conflict answered Nee means the save stored nothing,
        // so the model stays as it was.
        if (missing || (!m_expectedMessages.empty() && !(conflict && answer == MessageAnswer::No))) {
            return; // nothing stored: the table must be as it was
        }
        m_storedNames = names;
        if (m_identity.kind == Identity::Kind::Stored) {
            // A save that changes nothing is no change for the log.
            m_logged += m_table.at(m_identity.id) != expected ? 1 : 0;
            m_table[m_identity.id] = expected;
            // Later conflicts are judged against what this save stored.
            m_asRead = expected;
            return;
        }
        // A new user, or nobody: exactly one row is added, with what the editor showed.
        const Table after = Stored();
        std::optional<std::int64_t> added;
        for (const auto& [id, row] : after) {
            if (!before.contains(id)) {
                Expect(!added, "a save added more than one row");
                added = id;
            }
        }
        Expect(added.has_value(), "the save of a new user added no row");
        // The model takes the predicted row; the check after this step then compares it with what
        // was stored under that id.
        m_table[*added] = expected;
        m_asRead = expected;
        ++m_logged;
        // From now on the editor stands for the row it just added.
        m_identity = {Identity::Kind::Stored, *added};
    }

    void Leave(frmUsers* editor, bool byButton)
    {
        // The identity is kept, so the list's highlight can be checked after the editor has
        // closed.
        const Identity leaving = m_identity;
        if (byButton) {
            QTest::mouseClick(editor->cmdExit, Qt::LeftButton);
        } else {
            // The frame's close asks about typed changes first; the walk drops them.
            if (editor->HasUnsavedChanges()) {
                m_program.scripted.messages.Answer(MessageAnswer::No);
                m_expectedMessages.push_back("Wijziging bewaren ? ");
            }
            // The editor's parent is taken to be its MDI subwindow; closing that frame is the
            // operator's window close.
            qobject_cast<QMdiSubWindow*>(editor->parentWidget())->close();
        }
        // Processes pending events so the window is really gone before the checks.
        QApplication::processEvents();
        Expect(Editor() == nullptr, "the editor did not close");
        // After the exit button, or when a list is open, a user who is still stored must be the
        // one highlighted in the list.
        if ((byButton || List()) && leaving.kind == Identity::Kind::Stored && m_table.contains(leaving.id)) {
            frmLijst* list = List();
            Expect(list != nullptr, "leaving the editor leaves no list");
            Expect(HighlightedId(list) == leaving.id,
                   "the list is not put on user " + std::to_string(leaving.id) + " after the editor's exit");
        }
    }

    // The names a stored user is shown with (empty for one that has gone); nothing for a new user or nobody.
    std::optional<std::pair<QString, QString>> StoredNames(const Identity& identity) const
    {
        // A new user or nobody gives nullopt, which never equals the editor's names, so leaving a
        // name box always fills the radio name.
        if (identity.kind != Identity::Kind::Stored) {
            return std::nullopt;
        }
        if (!m_table.contains(identity.id)) {
            // A user who has gone gives two empty names.
            return std::pair<QString, QString>();
        }
        const Row& row = m_table.at(identity.id);
        return std::pair(QString::fromStdString(row[0].value_or("")), QString::fromStdString(row[1].value_or("")));
    }

    // ---- the checks ----------------------------------------------------------------------------------------

    void CheckAfterwards()
    {
        const auto& shown = m_program.scripted.messages.shown;
        std::vector<std::string> messages;
        // Only the messages from this step are compared.
        for (std::size_t i = m_shownBefore; i < shown.size(); ++i) {
            messages.push_back(shown[i].text.toStdString());
        }
        // An expected text ending in Prefix matches any shown text starting with what comes before
        // it; any other expected text must match exactly.
        const auto matches = [](const std::string& shownText, const std::string& expected) {
            return expected.ends_with(Prefix)
                ? shownText.starts_with(expected.substr(0, expected.size() - Prefix.size()))
                : shownText == expected;
        };
        // Order and count matter: the shown messages must match the expected ones one by one.
        Expect(std::ranges::equal(messages, m_expectedMessages, matches),
               "messages: " + (messages.empty() ? std::string("none") : messages.front()) + " ("
                   + std::to_string(messages.size()) + " shown, " + std::to_string(m_expectedMessages.size())
                   + " expected)");

        const Table stored = Stored();
        // Every stored row must be in the model and equal to it; the size check that follows then
        // catches a model row missing from the table.
        for (const auto& [id, row] : stored) {
            Expect(m_table.contains(id), "user " + std::to_string(id) + " is in the table but should not be");
            Expect(m_table.at(id) == row,
                   "user " + std::to_string(id) + " holds " + Describe(row) + "instead of " + Describe(m_table.at(id)));
        }
        Expect(stored.size() == m_table.size(), "a user is missing from the table");
        CheckLog();

        // Checks the list only when it is open.
        if (frmLijst* list = List()) {
            const auto highlighted = list->dbgLijst->selectionModel()->selectedRows();
            Expect(highlighted.size() <= 1, "more than one row is highlighted");
            const std::int64_t id = HighlightedId(list);
            // GeselecteerdId must follow the highlight, including 0 when nothing is highlighted.
            Expect(list->GeselecteerdId == id, "the chosen user is not the highlighted one");
            if (id != 0) {
                // A highlighted row must also be the view's current row.
                Expect(highlighted.constFirst().row() == list->dbgLijst->currentIndex().row(),
                       "the highlighted row is not the current row");
            }
        }

        frmUsers* editor = Editor();
        if (!editor) {
            return;
        }
        // What the editor says it shows: a new user, a shown id, or nobody when neither holds.
        const Identity claimed = editor->ShowsNewUser() ? Identity {Identity::Kind::New}
            : editor->ShownId()                         ? Identity {Identity::Kind::Stored, *editor->ShownId()}
                                                        : Identity {Identity::Kind::Nobody};
        Expect(claimed == m_identity, "the editor stands for another user than the one it was given");
        // The rows are compared only right after a fill. Later steps may have edited the boxes on
        // purpose.
        if (m_fillCheck) {
            CheckEditorShows(editor);
            // What the editor just showed is what its next save expects to find stored.
            m_asRead.reset();
            if (m_identity.kind == Identity::Kind::Stored && m_table.contains(m_identity.id)) {
                m_asRead = m_table.at(m_identity.id);
            }
        }
    }

    // Every change the windows made is in the change log once (the other program's are not), and no password
    // reaches it, plain or scrambled: a changed password is only named.
    void CheckLog()
    {
        // Counts the entries of Wijzigingen and compares the count with m_logged. It also scans
        // WijzigingKolommen for password values.
        std::int64_t entries = 0;
        std::string passwordColumns;
        bool scrambled = false;
        // Before the first change there is no log at all.
        if (!m_db->Columns("Wijzigingen").empty()) {
            try {
                const auto count = m_db->Prepare("SELECT count(*) FROM Wijzigingen");
                if (count->Step()) {
                    entries = count->Int64(0);
                }
                const auto columns = m_db->Prepare(
                    "SELECT kolom, coalesce(oud, '<null>'), coalesce(nieuw, '<null>') FROM WijzigingKolommen");
                while (columns->Step()) {
                    const std::string column(columns->Text(0).value_or(""));
                    const std::string old(columns->Text(1).value_or(""));
                    const std::string now(columns->Text(2).value_or(""));
                    // Any old or new value containing "v1:" counts as a scrambled password.
                    scrambled
                        = scrambled || old.find("v1:") != std::string::npos || now.find("v1:") != std::string::npos;
                    // A password row is accepted only with no old value and the new text "paswoord
                    // gewijzigd"; any other value pair is collected and fails the check.
                    if (column == "paswoord" && (old != "<null>" || now != "paswoord gewijzigd")) {
                        passwordColumns += old + " -> " + now + "; ";
                    }
                }
            } catch (const db::Error& error) {
                Expect(false, std::string("the change log cannot be read: ") + error.what());
            }
        }
        // The other program's changes are not counted in m_logged; only changes made through the
        // windows are.
        Expect(entries == m_logged,
               "the change log holds " + std::to_string(entries) + " changes instead of " + std::to_string(m_logged));
        Expect(!scrambled, "a scrambled password is in the change log");
        Expect(passwordColumns.empty(), "a password value is in the change log: " + passwordColumns);
    }

    // Right after it was filled, the editor shows exactly the row its identity names (empty for a new user or
    // for nobody; a stored user that has gone since shows empty too).
    void CheckEditorShows(frmUsers* editor)
    {
        // A Row left default is all nullopt, so a new user, nobody or a user who has gone expects
        // every box empty.
        Row shown;
        if (m_identity.kind == Identity::Kind::Stored && m_table.contains(m_identity.id)) {
            shown = m_table.at(m_identity.id);
        }
        const std::array<QLineEdit*, 10> boxes
            = {editor->txtVoornaam, editor->txtAchternaam, editor->txtRadionaam, editor->txtAdres, editor->txtPostcode,
               editor->txtGemeente, editor->txtTelefoon,   editor->txtGSM,       editor->txtEmail, editor->txtFunktie};
        // The ten text boxes map to model columns 0 to 9; the remark (10) and the password are
        // checked separately.
        for (int i = 0; i < 10; ++i) {
            Expect(boxes[i]->text().toStdString() == shown[i].value_or(""),
                   boxes[i]->objectName().toStdString() + " shows '" + boxes[i]->text().toStdString() + "'");
        }
        Expect(editor->txtOpmerking->toPlainText().toStdString() == shown[10].value_or(""), "txtOpmerking");
        Expect(editor->txtPaswoord->text().toStdString() == shown[Paswoord].value_or(""), "txtPaswoord");
        Expect(editor->cobFunktie->currentText().toStdString() == shown[Level].value_or(""), "cobFunktie");
        for (int day = 0; day < Days; ++day) {
            const std::string stored = shown[FirstDay + day].value_or("");
            for (int hour = 0; hour < HoursPerDay; ++hour) {
                // A day value that is not exactly 24 characters, such as the 23-zero Tuesday of
                // the seed rows, shows no ticked hour.
                const bool granted = stored.size() == 24 && stored[hour] == '1';
                Expect(editor->chkMa[day * HoursPerDay + hour]->isChecked() == granted,
                       "hour box " + std::to_string(day * HoursPerDay + hour));
            }
        }
    }

    // Seeded once per walk, so a seed repeats the same sequence of actions.
    std::mt19937 m_random;
    int m_steps;
    test::TestProgram m_program;
    std::unique_ptr<db::Connection> m_db;
    Table m_table;
    // Nobody at the start, since the walk opens only the list.
    Identity m_identity {Identity::Kind::Nobody};
    // The names of the stored user as the editor showed or saved them: leaving a name box keeps the radio name
    // while the names are still these.
    std::optional<std::pair<QString, QString>> m_storedNames;
    // Set by actions that refill the editor; Run clears it before each step.
    bool m_fillCheck = false;
    // The stored user as the editor last read or saved him.
    std::optional<Row> m_asRead;
    // The changes the windows made, each of which the change log holds once.
    std::int64_t m_logged = 0;
    // Index into the harness's list of shown messages at the start of the step.
    std::size_t m_shownBefore = 0;
    std::vector<std::string> m_expectedMessages;
    std::deque<std::string> m_log;
};

int FromEnvironment(const char* name, int fallback)
{
    // An unset or non-numeric variable falls back to the default.
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

} // namespace

class OperatorWalkTest : public QObject
{
    Q_OBJECT

private slots:
    // The whole test is skipped when the suite server is not available.
    void initTestCase() { GB_QSKIP_WITHOUT_SUITE_SERVER(); }
    // Closes every window after each seed, so the next walk starts from a fresh main window.
    void cleanup() { test::CloseAllWindows(); }

    void walk_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("steps");
        // Eight seeds starting at 1, with 300 steps each, unless the environment says otherwise.
        const int seeds = FromEnvironment("GB_WALK_SEEDS", 8);
        const int first = FromEnvironment("GB_WALK_FIRST_SEED", 1);
        const int steps = FromEnvironment("GB_WALK_STEPS", 300);
        // One data row per seed, named by its seed, so a failure names the seed to run again.
        for (int seed = first; seed < first + seeds; ++seed) {
            QTest::addRow("seed %d", seed) << static_cast<unsigned>(seed) << steps;
        }
    }

    void walk()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, steps);
        // A fresh Walk per seed, with its own program, connection and model.
        Walk walk(seed, steps);
        try {
            walk.Run();
        } catch (const std::exception& error) {
            QString steps;
            for (const std::string& step : walk.Log()) {
                steps += "\n  " + QString::fromStdString(step);
            }
            // The failure shows the seed, the check that broke and up to 25 recent actions.
            QFAIL(qPrintable(QString("seed %1: %2\nlast steps:%3").arg(seed).arg(error.what(), steps)));
        }
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The language is set on the application before qExec runs any slot; the windows' messages are
    // compared against Dutch texts.
    UseDutch(app);
    OperatorWalkTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "operator_walk_test.moc"
