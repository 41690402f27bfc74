/*
 * Runs the program settings window: a tab for typing or picking the database folder, and a tab
 * that exports users, imports them and opens the change log. Form_Load must run before any tool is
 * used. It points datUsers at the users database of the current folder, turns the three tool
 * buttons on only when that database opens, and creates the Encryptie that export and import both
 * use through m_encryptie. Import first plans, then shows a preview, then applies the plan, then
 * refreshes any open list or editor. The typed folder is only saved on close, after the operator
 * agrees, and a successful save ends the program for a restart.
 */
#include "frmSetup.h"

#include "components/encryptie.h"
#include "db/database.h"
#include "editor/frmUsers.h"
#include "settings/settings.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/change_log.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace gb {
namespace {

// The database as a message names it: the file in quotes, or the server and the database (as every failure on a
// server names them) where the folder points to one.
QString DatabaseShown(const std::string& database)
{
    // The quoted file is the answer whenever the folder does not locate a PostgreSQL database, or
    // when locating or opening it throws a db::Error.
    const QString file = "\"" + QString::fromStdString(database) + "\"";
    try {
        const db::Target target = db::Locate(database);
        if (target.engine == db::Engine::PostgreSQL) {
            // A separate read-only connection is opened only to ask for its Location, so the
            // message names the server and database rather than the folder.
            return QString::fromStdString(db::Open(target, {.mode = db::OpenMode::ReadOnly})->Location());
        }
    } catch (const db::Error&) {
        // The import is done; the message names the folder's file when the server cannot be asked again.
    }
    return file;
}

// Used both as the window title and as the caption of every error or refusal message this window
// shows.
constexpr const char* Title = "Programmainstellingen";

} // namespace

// Both tabs are built here, but their tool buttons get their real state only in Form_Load.
frmSetup::frmSetup(AppState& state, Services& services, WindowHost& host)
    : m_state(state)
    , m_services(services)
    , m_host(host)
{
    setObjectName("frmSetup");
    setWindowTitle(Title);
    setWindowIcon(QIcon(":/icons/settings.svg"));
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->addTab(CreateFilesTab(), "Bestanden");
    SSTab1->addTab(CreateToolsTab(), "Tools");
    cmdExit = MakePictureButton(this, "cmdExit", {"Verlaat dit scherm", ":/icons/exit.svg"});
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Escape leaves as the exit button does; Ctrl+W is the frame's close, which runs the same closing.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context Escape fires only while focus is inside this window, so it does not close
    // the settings from another window.
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, [this] { cmdExit_Click(); });
    ShowKeys(cmdExit, {QKeySequence(Qt::Key_Escape), CloseKey});
    LetCloseKeyPass(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addWidget(cmdExit, 0, Qt::AlignRight);
    setMinimumSize(480, 230);
}

frmSetup::~frmSetup() = default;

QWidget* frmSetup::CreateFilesTab()
{
    auto* page = new QWidget;
    Label1 = new QLabel("Databasepath", page);
    Label1->setObjectName("Label1");
    txtPath = new QLineEdit(page);
    txtPath->setObjectName("txtPath");
    Label1->setBuddy(txtPath);
    cmdPath = new QPushButton("...", page);
    cmdPath->setObjectName("cmdPath");
    cmdPath->setToolTip("Kies de map van de databasebestanden");
    // The browse button stays narrow so the path box takes the width of the row.
    cmdPath->setFixedWidth(32);
    connect(cmdPath, &QPushButton::clicked, this, [this] { cmdPath_Click(); });
    auto* grid = new QGridLayout(page);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtPath, 0, 1);
    grid->addWidget(cmdPath, 0, 2);
    // The empty row below takes all spare height, keeping the path row at the top of the tab.
    grid->setRowStretch(1, 1);
    return page;
}

QWidget* frmSetup::CreateToolsTab()
{
    auto* page = new QWidget;
    Frame1 = new QGroupBox("Gebruikerslijst Exporteren", page);
    Frame1->setObjectName("Frame1");
    cmdExport = MakePictureButton(Frame1, "cmdExport", {"Gebruikerslijst exporteren", ":/icons/export.svg"});
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    // The folder in this text is read from m_state.DataFolder once, when the tab is built; a later
    // change of DataFolder does not show here.
    Label2 = new QLabel("Deze functie exporteert de gebruikersdatabase naar een tekstbestand dat nieuwe versies van "
                        "het programma kunnen inlezen. Het bestand wordt geschreven in de map EXPORT van het "
                        "programma.\n\nDie map is hier: "
                            + QString::fromStdString(ExportFolder(m_state.DataFolder)),
                        Frame1);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->addWidget(cmdExport, 0, Qt::AlignTop);
    frameLayout->addWidget(Label2, 1);
    Frame2 = new QGroupBox("Gebruikerslijst Importeren", page);
    Frame2->setObjectName("Frame2");
    cmdImport = new QPushButton("Gebruikers importeren...", Frame2);
    cmdImport->setObjectName("cmdImport");
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    Label3 = new QLabel("Leest een exportbestand in: nieuwe gebruikers worden toegevoegd, bestaande (met dezelfde "
                        "radionaam) bijgewerkt. U ziet eerst wat er zal veranderen.",
                        Frame2);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(true);
    // The log of who changed what, beside the import that is one of the ways users change.
    cmdWijzigingen = new QPushButton("Wijzigingen...", Frame2);
    cmdWijzigingen->setObjectName("cmdWijzigingen");
    cmdWijzigingen->setToolTip("Toont wie wat wijzigde aan de gebruikers en aan de rechten van de toegangsniveaus");
    connect(cmdWijzigingen, &QPushButton::clicked, this, [this] { cmdWijzigingen_Click(); });
    auto* importLayout = new QHBoxLayout(Frame2);
    importLayout->addWidget(cmdImport, 0, Qt::AlignTop);
    importLayout->addWidget(cmdWijzigingen, 0, Qt::AlignTop);
    importLayout->addWidget(Label3, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addStretch(1);
    return page;
}

// The tools are switched off first, so they stay off on every failure path: an empty path, a
// missing database, or a throw from Refresh. The reason goes into the tooltips of export and
// import only; the change-log button just stays disabled. The result is always true.
bool frmSetup::Form_Load()
{
    cmdExport->setEnabled(false);
    cmdImport->setEnabled(false);
    cmdWijzigingen->setEnabled(false);
    if (!m_state.DatabasePath.empty()) {
        txtPath->setText(QString::fromStdString(m_state.DatabasePath));
        const std::string database = UsersDatabaseFile(m_state.DatabasePath);
        // The file is checked for before opening, so a missing database gives a clear tooltip
        // rather than an open error.
        if (UsersDatabaseThere(database)) {
            try {
                datUsers.DatabaseName(database);
                datUsers.Statement(sql::ById);
                // Refresh is what proves the database readable; the buttons are enabled only after
                // it returns.
                datUsers.Refresh();
                cmdExport->setEnabled(true);
                cmdImport->setEnabled(true);
                cmdWijzigingen->setEnabled(true);
            } catch (const std::exception& error) {
                cmdExport->setToolTip(QString::fromStdString(error.what()));
                cmdImport->setToolTip(cmdExport->toolTip());
            }
        } else {
            cmdExport->setToolTip(QString("Er is geen database \"%1\".").arg(QString::fromStdString(database)));
            cmdImport->setToolTip(cmdExport->toolTip());
        }
    }
    // The scrambler is made whatever the database step did, so export and import always find one
    // after Form_Load; closeEvent releases it.
    m_encryptie = std::make_unique<Encryptie>();
    m_encryptie->ZetSleutel(SysteemSleutel);
    GiveFixedDialogBorder(this);
    txtPath->setFocus();
    return true;
}

// Only the text box changes; nothing is saved until the window closes and the operator agrees.
void frmSetup::cmdPath_Click()
{
    const std::string typed = txtPath->text().toStdString();
    // The dialog starts in the typed folder when that folder exists, else in the program folder.
    const QString start = MapBestaat(typed) ? txtPath->text() : QString::fromStdString(m_state.ProgramFolder);
    if (const auto folder = m_services.folders.Pick(this, start, "Geef de locatie van de databasebestanden")) {
        txtPath->setText(*folder);
    }
}

void frmSetup::cmdExport_Click()
{
    try {
        std::vector<ExportWarning> warnings;
        // Any result other than Written, such as EmptyTable for a table without users, ends here
        // without a message.
        if (ExportUsers(datUsers, *m_encryptie, m_state.DataFolder, &warnings) != ExportResult::Written) {
            return;
        }
        const QString written = "Klaar met export\n\nHet bestand staat in \""
            + QString::fromStdString(ExportFile(m_state.DataFolder)) + "\".";
        if (warnings.empty()) {
            m_services.messages.Show(this, written, "Mededeling", MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        // DescribeExportWarnings names at most this many users and counts the rest; for example,
        // 25 warnings give 20 named users and the line "en nog 5 gebruiker(s)".
        constexpr std::size_t Listed = 20;
        m_services.messages.Show(
            this, written + "\n\n" + QString::fromStdString(DescribeExportWarnings(warnings, Listed)).trimmed(),
            "Mededeling", MessageIcon::Exclamation, MessageButtons::Ok);
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
    }
}

void frmSetup::cmdWijzigingen_Click()
{
    m_host.ShowWindow(WindowKind::Wijzigingen);
}

// Nothing is written before the operator has seen what the import will do and confirmed it.
void frmSetup::cmdImport_Click()
{
    try {
        // The file dialog starts in the export folder when it exists, so the usual export file is
        // close at hand, else in the data folder.
        const std::string folder = ExportFolder(m_state.DataFolder);
        const QString start = QString::fromStdString(MapBestaat(folder) ? folder : m_state.DataFolder);
        const auto file = m_services.files.Open(this, start, "Kies het bestand met de gebruikers",
                                                "Gebruikers (*.exp);;Alle bestanden (*)");
        if (!file) {
            return;
        }
        // The import writes to the same database that Form_Load gave to datUsers, which is also
        // the one the export reads.
        const std::string database = datUsers.DatabaseName();
        const ImportPlan plan = PlanImport(file->toStdString(), database, *m_encryptie, false);
        const QString named = *file;
        const int refusedLines = RefusedLineCount(plan);
        // The word follows the count: 1 gives "1 regel", 0 or 3 give "0 regels" and "3 regels".
        const QString lineWord = refusedLines == 1 ? "regel" : "regels";
        // When the plan writes nothing, either every line was refused or the file brings no
        // changes; both cases end with a message and no preview.
        if (!Writes(plan)) {
            // No overview was shown: the message gives the first refused line's reason itself.
            const QString refused = plan.refused.empty()
                ? QString()
                : QString("\n\n%1 %2 geweigerd, bijvoorbeeld %3: %4.")
                      .arg(refusedLines)
                      .arg(lineWord)
                      .arg(QString::fromStdString(LinesOf(plan.refused.front())))
                      .arg(QString::fromStdString(plan.refused.front().reason));
            m_services.messages.Show(
                this,
                (RefusesAll(plan)
                     ? "Er is niets te importeren: elke regel van het bestand \"" + named + "\" is geweigerd."
                     : "Er is niets te importeren: het bestand \"" + named + "\" brengt geen wijzigingen.")
                    + refused,
                "Mededeling", MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        // Declining the preview returns before ApplyImport, so the database is left as it was.
        if (!m_services.previews.Confirm(this, "Gebruikers importeren",
                                         QString::fromStdString(DescribePlan(plan, true)), "Importeren")) {
            return;
        }
        // The author recorded for these changes carries the program name with " (import)", so the
        // change log can tell an import apart from edits made by hand.
        const ImportCounts counts
            = ApplyImport(plan, database, *m_encryptie, CurrentAuthor(std::string(WindowsProgramName) + " (import)"));
        // An open list shows the users as they are now, as after a save in the editor; an open editor shows its
        // user as stored now, keeping what the operator typed.
        if (auto* list = m_host.Open<frmLijst>()) {
            list->Vernieuw();
        }
        if (auto* editor = m_host.Open<frmUsers>()) {
            editor->StoredUserChanged();
        }
        // The overview named the refused lines with their reasons: the closing message only counts them.
        m_services.messages.Show(
            this,
            QString("Klaar met import: %1 toegevoegd, %2 gewijzigd, %3 verwijderd.")
                    .arg(counts.added)
                    .arg(counts.changed)
                    .arg(counts.removed)
                + QString("\n\nBestand: \"%1\"\nDatabase: %2").arg(named, DatabaseShown(database))
                + (plan.refused.empty() ? QString()
                                        : QString("\n\n%1 %2 van het bestand geweigerd, zoals het overzicht toonde.")
                                              .arg(refusedLines)
                                              .arg(lineWord)),
            "Mededeling", MessageIcon::Information, MessageButtons::Ok);
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
    }
}

void frmSetup::cmdExit_Click()
{
    m_host.Unload(this);
}

// The folder is checked first; a refusal is shown and nothing is written. Otherwise it is stored
// through the host's settings connection, and any exception is shown and counts as not saved.
bool frmSetup::Bewaar()
{
    const std::string folder = txtPath->text().toStdString();
    if (const auto refusal = DatabasePathRefusal(m_state.SettingsFolder, folder)) {
        m_services.messages.Show(this, QString::fromStdString(*refusal), Title, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        return false;
    }
    try {
        BewaarDatabasePath(m_host.iniCon(), m_state.SettingsFolder, folder);
        return true;
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
        return false;
    }
}

// A No answer closes without saving. A Yes with a successful save shows the restart notice and
// ends the program. A Yes with a failed save keeps the window open.
void frmSetup::closeEvent(QCloseEvent* event)
{
    if (m_services.messages.Show(this, "Wijziging bewaren ? ", "Instellingen", MessageIcon::Question,
                                 MessageButtons::YesNo)
        == MessageAnswer::Yes) {
        if (!Bewaar()) {
            // The folder was not saved: stay open, so that nothing typed is lost and no restart is asked for.
            event->ignore();
            return;
        }
        m_services.messages.Show(this, "Start het programma opnieuw !", "Herstarten", MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        m_services.ender.EndProgram();
    }
    // The scrambler is released on each path that closes the window.
    m_encryptie.reset();
    event->accept();
}

} // namespace gb
