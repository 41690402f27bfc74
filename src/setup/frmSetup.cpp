#include "frmSetup.h"

#include "components/encryptie.h"
#include "settings/settings.h"
#include "setup/user_export.h"
#include "setup/user_import.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace gb {
namespace {

constexpr const char* Title = "Programmainstellingen";

} // namespace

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
    cmdPath->setFixedWidth(32);
    connect(cmdPath, &QPushButton::clicked, this, [this] { cmdPath_Click(); });
    auto* grid = new QGridLayout(page);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtPath, 0, 1);
    grid->addWidget(cmdPath, 0, 2);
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
    Label2 = new QLabel("Deze functie exporteert de gebruikersdatabase naar een tekstbestand dat nieuwe versies van "
                        "het programma kunnen inlezen. Het bestand wordt geschreven in de map EXPORT van het "
                        "programma.",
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
    auto* importLayout = new QHBoxLayout(Frame2);
    importLayout->addWidget(cmdImport, 0, Qt::AlignTop);
    importLayout->addWidget(Label3, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addStretch(1);
    return page;
}

bool frmSetup::Form_Load()
{
    cmdExport->setEnabled(false);
    cmdImport->setEnabled(false);
    if (!m_state.DatabasePath.empty()) {
        txtPath->setText(QString::fromStdString(m_state.DatabasePath));
        const std::string database = UsersDatabaseFile(m_state.DatabasePath);
        if (UsersDatabaseThere(database)) {
            try {
                datUsers.DatabaseName(database);
                datUsers.Statement(sql::ById);
                datUsers.Refresh();
                cmdExport->setEnabled(true);
                cmdImport->setEnabled(true);
            } catch (const std::exception& error) {
                cmdExport->setToolTip(QString::fromStdString(error.what()));
                cmdImport->setToolTip(cmdExport->toolTip());
            }
        } else {
            cmdExport->setToolTip(QString("Er is geen database \"%1\".").arg(QString::fromStdString(database)));
            cmdImport->setToolTip(cmdExport->toolTip());
        }
    }
    m_encryptie = std::make_unique<Encryptie>();
    m_encryptie->ZetSleutel(SysteemSleutel);
    GiveFixedDialogBorder(this);
    txtPath->setFocus();
    return true;
}

void frmSetup::cmdPath_Click()
{
    const std::string typed = txtPath->text().toStdString();
    const QString start = MapBestaat(typed) ? txtPath->text() : QString::fromStdString(m_state.ProgramFolder);
    if (const auto folder = m_services.folders.Pick(this, start, "Geef de locatie van de databasebestanden")) {
        txtPath->setText(*folder);
    }
}

void frmSetup::cmdExport_Click()
{
    try {
        if (ExportUsers(datUsers, *m_encryptie, m_state.DataFolder) == ExportResult::Written) {
            m_services.messages.Show(this, "Klaar met export", "Mededeling", MessageIcon::Information,
                                     MessageButtons::Ok);
        }
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
    }
}

// Nothing is written before the operator has seen what the import will do and confirmed it.
void frmSetup::cmdImport_Click()
{
    try {
        const std::string folder = ExportFolder(m_state.DataFolder);
        const QString start = QString::fromStdString(MapBestaat(folder) ? folder : m_state.DataFolder);
        const auto file = m_services.files.Open(this, start, "Kies het bestand met de gebruikers",
                                                "Gebruikers (*.exp);;Alle bestanden (*)");
        if (!file) {
            return;
        }
        const std::string database = datUsers.DatabaseName();
        const ImportPlan plan = PlanImport(file->toStdString(), database, *m_encryptie, false);
        const QString refused = plan.refused.empty()
            ? QString()
            : QString("\n\n%1 regel(s) geweigerd; de reden staat in het overzicht, bijvoorbeeld "
                      "regel %2: %3.")
                  .arg(plan.refused.size())
                  .arg(plan.refused.front().line)
                  .arg(QString::fromStdString(plan.refused.front().reason));
        if (!Writes(plan)) {
            m_services.messages.Show(this, "Er is niets te importeren: het bestand brengt geen wijzigingen." + refused,
                                     "Mededeling", MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        if (!m_services.previews.Confirm(this, "Gebruikers importeren",
                                         QString::fromStdString(DescribePlan(plan, true)), "Importeren")) {
            return;
        }
        const ImportCounts counts = ApplyImport(plan, database, *m_encryptie);
        // An open list shows the users as they are now, as after a save in the editor.
        if (auto* list = m_host.Open<frmLijst>()) {
            list->Vernieuw();
        }
        m_services.messages.Show(this,
                                 QString("Klaar met import: %1 toegevoegd, %2 gewijzigd, %3 verwijderd.")
                                         .arg(counts.added)
                                         .arg(counts.changed)
                                         .arg(counts.removed)
                                     + refused,
                                 "Mededeling", MessageIcon::Information, MessageButtons::Ok);
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
    }
}

void frmSetup::cmdExit_Click()
{
    m_host.Unload(this);
}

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
    m_encryptie.reset();
    event->accept();
}

} // namespace gb
