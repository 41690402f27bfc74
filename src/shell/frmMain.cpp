#include "frmMain.h"

#include "components/atomic_file.h"
#include "editor/frmUsers.h"
#include "levels/frmLevels.h"
#include "levels/rights.h"
#include "settings/settings.h"
#include "setup/frmSetup.h"
#include "setup/frmWijzigingen.h"
#include "setup/user_export.h"
#include "shell/frmSplash.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/frmLijst.h"

#include <QCloseEvent>
#include <QToolBar>

namespace gb {
namespace {

// The program's own square symbol: its small drawing up to 24 pixels, where the full one would blur, the full one
// above. The splash window keeps the wide banner.
QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24}) {
        icon.addPixmap(QIcon(":/icons/app-small.svg").pixmap(size, size));
    }
    for (const int size : {32, 48, 64, 128, 256}) {
        icon.addPixmap(QIcon(":/icons/app.svg").pixmap(size, size));
    }
    return icon;
}

} // namespace

frmMain::frmMain(AppState& state, Services& services)
    : rptPrint(services.printers)
    , m_state(state)
    , m_services(services)
    , m_mdi(new QMdiArea(this))
{
    setObjectName("frmMain");
    setWindowTitle("Gebruikersbeheer");
    setWindowIcon(ProgramIcon());
    m_mdi->setObjectName("mdiArea");
    // A window opens at its own size, also while another one is maximised.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdi);
    CreateToolbar();
    resize(1024, 720);
}

void frmMain::CreateToolbar()
{
    static constexpr std::array<PictureButton, 6> buttons = {{
        {"Gebruikers", ":/icons/users.svg"},
        {"Gebruikersniveaus bepalen", ":/icons/levels.svg"},
        {"Statistieken", ":/icons/stats.svg"},
        {"Instellingen", ":/icons/settings.svg"},
        {"Informatie over dit programma", ":/icons/info.svg"},
        {"Verlaat het programma", ":/icons/exit.svg"},
    }};
    tlbMain = addToolBar("tlbMain");
    tlbMain->setObjectName("tlbMain");
    tlbMain->setMovable(false);
    AddPictureButtons(tlbMain, buttons, tlbMainButtons, [this](int index) { tlbMain_ButtonClick(index); });
}

void frmMain::Form_Load()
{
    LeesInstellingen(m_iniCon, m_state);
    RemoveLeftovers();
    // Unloaded at once: before the event loop runs, a deferred delete would wait for the program's end.
    delete m_splash.data();
}

void frmMain::RemoveLeftovers()
{
    std::vector<std::string> files = {SettingsFile(m_state.SettingsFolder), ExportFile(m_state.DataFolder)};
    if (!DatabaseFolderProblem(m_state.DatabasePath)) {
        files.push_back(PlainRightsFile(m_state.DatabasePath));
        files.push_back(ScrambledRightsFile(m_state.DatabasePath));
    }
    for (const auto& file : files) {
        RemoveStaleTemporaryFiles(file);
    }
}

void frmMain::tlbMain_ButtonClick(int index)
{
    switch (index) {
        case 1:
            ShowLijst();
            break;
        case 2:
            ShowLevels();
            break;
        case 3:
            Afdrukken();
            break;
        case 4:
            ShowSetup();
            break;
        case 5:
            ShowSplash();
            break;
        case 6:
            m_services.ender.EndProgram();
            break;
        default:
            break;
    }
}

void frmMain::Afdrukken()
{
    RunReportOnScreen(rptPrint, m_services.messages, this,
                      QString::fromStdString(FileIn(m_state.ReportFolder, "userstat.rpt")),
                      QString::fromStdString(FileIn(m_state.DatabasePath, "users.mdb")));
}

frmLijst* frmMain::ShowLijst()
{
    return ShowChild<frmLijst>(m_state, m_services, *this);
}

frmUsers* frmMain::ShowUsers()
{
    if (frmUsers* open = OpenChild<frmUsers>()) {
        open->HandOverAgain();
    }
    return ShowChild<frmUsers>(m_state, m_services, *this);
}

frmLevels* frmMain::ShowLevels()
{
    return ShowChild<frmLevels>(m_state, m_services, *this);
}

frmSetup* frmMain::ShowSetup()
{
    return ShowChild<frmSetup>(m_state, m_services, *this);
}

frmWijzigingen* frmMain::ShowWijzigingen()
{
    return ShowChild<frmWijzigingen>(m_state, m_services, *this);
}

QWidget* frmMain::OpenWindow(WindowKind kind) const
{
    switch (kind) {
        case WindowKind::Lijst:
            return OpenChild<frmLijst>();
        case WindowKind::Users:
            return OpenChild<frmUsers>();
        case WindowKind::Levels:
            return OpenChild<frmLevels>();
        case WindowKind::Setup:
            return OpenChild<frmSetup>();
        case WindowKind::Wijzigingen:
            return OpenChild<frmWijzigingen>();
    }
    return nullptr;
}

QWidget* frmMain::ShowWindow(WindowKind kind)
{
    switch (kind) {
        case WindowKind::Lijst:
            return ShowLijst();
        case WindowKind::Users:
            return ShowUsers();
        case WindowKind::Levels:
            return ShowLevels();
        case WindowKind::Setup:
            return ShowSetup();
        case WindowKind::Wijzigingen:
            return ShowWijzigingen();
    }
    return nullptr;
}

void frmMain::ShowSplash()
{
    if (m_splash && m_splash->isVisible()) {
        m_splash->raise();
        m_splash->activateWindow();
        return;
    }
    m_splash = new frmSplash;
    m_splash->Form_Load();
    m_splash->show();
    m_splash->activateWindow();
}

QMdiSubWindow* frmMain::AddChild(QWidget* window)
{
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    return sub;
}

void frmMain::Activate(QWidget* window)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (sub) {
        sub->show();
        m_mdi->setActiveSubWindow(sub);
    }
}

void frmMain::Maximise(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->showMaximized();
    }
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The child windows close through their own closing handlers.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
}

// An MDI child closes through its frame, so that frame and window go together.
void frmMain::Unload(QWidget* window)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->close();
        return;
    }
    window->close();
}

} // namespace gb
