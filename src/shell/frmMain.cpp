/*
 * The program's main window: an MDI area that holds the child windows (list, users, levels, setup,
 * changes), a toolbar of six picture buttons with keys, and a start panel shown while no database
 * folder is set. Form_Load reads the settings into the shared AppState, removes stale temporary
 * files and decides whether the start panel shows. One event filter, on both the viewport and the
 * whole application, keeps that panel placed on every resize and turns Alt pressed and released
 * alone into focus on the toolbar. Children go in through AddChild and are activated, maximised
 * and closed through their MDI frame, and the main window refuses to close while any child stays
 * open.
 */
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
#include "users/database_error.h"
#include "users/frmLijst.h"
#include "users/schema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace gb {
namespace {

// The program's own square symbol: its small drawing up to 24 pixels, where the full one would blur, the full one
// above. The splash window keeps the wide banner.
QIcon ProgramIcon()
{
    // Both drawings go into one icon at fixed sizes, so a request for 16 to 24 pixels is served
    // from the small drawing and larger ones from the full drawing.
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
    CreateStartPanel();
    CreateKeys();
    resize(1024, 720);
}

void frmMain::CreateStartPanel()
{
    // The panel is parented to the viewport, so it floats over the MDI area in viewport
    // coordinates, and the filter installed below lets eventFilter place it again on each viewport
    // resize.
    pnlStart = new QFrame(m_mdi->viewport());
    pnlStart->setObjectName("pnlStart");
    pnlStart->setFrameShape(QFrame::StyledPanel);
    pnlStart->setAutoFillBackground(true);
    lblStart = new QLabel("<b>Er is nog geen databasemap ingesteld.</b><br><br>Het programma weet niet waar de "
                          "gebruikersdatabase (users.mdb) van de studio staat. Kies de map waarin ze staat, of maak "
                          "een nieuwe, lege database. Bewaar de map daarna in de instellingen en start het programma "
                          "opnieuw.",
                          pnlStart);
    lblStart->setObjectName("lblStart");
    lblStart->setWordWrap(true);
    cmdKiesMap = new QPushButton("&Databasemap kiezen...", pnlStart);
    cmdKiesMap->setObjectName("cmdKiesMap");
    cmdNieuweDatabase = new QPushButton("&Nieuwe database maken...", pnlStart);
    cmdNieuweDatabase->setObjectName("cmdNieuweDatabase");
    connect(cmdKiesMap, &QPushButton::clicked, this, &frmMain::cmdKiesMap_Click);
    connect(cmdNieuweDatabase, &QPushButton::clicked, this, &frmMain::cmdNieuweDatabase_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdKiesMap);
    buttons->addWidget(cmdNieuweDatabase);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(pnlStart);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(lblStart);
    layout->addLayout(buttons);
    pnlStart->hide();
    m_mdi->viewport()->installEventFilter(this);
}

void frmMain::PlaceStartPanel()
{
    const QRect area = m_mdi->viewport()->rect();
    // Example: in a 1000 by 600 viewport the width is min(560, 976) = 560 and x = 500 − 280 = 220.
    // With a height of 200, y = max(12, 200 − 100) = 100, a third of the way down. A 400-pixel
    // viewport gives a width of 376.
    const int width = std::min(560, area.width() - 24);
    const int height = std::max(pnlStart->layout()->totalHeightForWidth(width), pnlStart->sizeHint().height());
    pnlStart->setGeometry(area.center().x() - width / 2, std::max(12, area.height() / 3 - height / 2), width, height);
}

// At a first start the keyboard is on the first way on.
void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The panel is visible only when no database path is set, so focus is moved only on that first
    // start.
    if (pnlStart->isVisible()) {
        cmdKiesMap->setFocus();
    }
}

void frmMain::cmdKiesMap_Click()
{
    // ShowSetup may return null, and then nothing more happens; otherwise the setup window's
    // folder picker opens at once.
    if (frmSetup* setup = ShowSetup()) {
        setup->cmdPath_Click();
    }
}

void frmMain::cmdNieuweDatabase_Click()
{
    const auto folder
        = m_services.folders.Pick(this, QDir::homePath(), "Kies de map voor de nieuwe gebruikersdatabase");
    // Cancelling the picker leaves everything as it was.
    if (!folder) {
        return;
    }
    const std::string path = QDir::cleanPath(*folder).toStdString();
    std::string file;
    try {
        // The new file's path is kept for the message below; a DatabaseError is shown and stops
        // here, before the setup window opens.
        file = InitUsersDatabase(path);
    } catch (const DatabaseError& error) {
        ShowError(m_services.messages, this, error, "Nieuwe database");
        return;
    }
    m_services.messages.Show(this,
                             QString("De nieuwe, lege gebruikersdatabase staat in \"%1\".\n\nIn de instellingen die "
                                     "nu openen staat die map al ingevuld: sluit ze en antwoord Ja, en start het "
                                     "programma dan opnieuw.")
                                 .arg(QString::fromStdString(file)),
                             "Nieuwe database", MessageIcon::Information, MessageButtons::Ok);
    if (frmSetup* setup = ShowSetup()) {
        // The setup window gets the folder, not the file, in its path box.
        setup->txtPath->setText(QString::fromStdString(path));
    }
}

void frmMain::CreateKeys()
{
    // Entry 0 stays empty so that index N holds the keys of toolbar button N, counted from 1 as
    // tlbMain_ButtonClick counts them: Ctrl+G for the list, Ctrl+L levels, Ctrl+Shift+P
    // statistics, Ctrl+Comma settings, F1 information, Ctrl+Q exit.
    const std::array<QList<QKeySequence>, 7> keys = {{
        {},
        {QKeySequence(Qt::CTRL | Qt::Key_G)},
        {QKeySequence(Qt::CTRL | Qt::Key_L)},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {QKeySequence(Qt::Key_F1)},
        {QKeySequence(Qt::CTRL | Qt::Key_Q)},
    }};
    for (int index = 1; index <= 6; ++index) {
        GiveKeys(tlbMain, tlbMainButtons[index], keys[index]);
    }
    // F10 does what a lone Alt does: focus on the first toolbar button.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &frmMain::FocusToolbar);
    // Key events go to the focused widget, not to this window, so the filter watches the whole
    // application and eventFilter checks whose window each event is for.
    QApplication::instance()->installEventFilter(this);
}

void frmMain::FocusToolbar()
{
    // The first button may have no widget, and then focus stays where it is.
    if (QWidget* first = tlbMain->widgetForAction(tlbMainButtons[1])) {
        first->setFocus(Qt::ShortcutFocusReason);
    }
}

// Alt pressed and released alone, in this window, goes to the toolbar, as it goes to the menu bar elsewhere.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize) {
        PlaceStartPanel();
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool mine = widget && widget->window() == this;
        if (event->type() == QEvent::KeyPress) {
            // Every key press sets the flag anew, so Alt counts only when nothing else was pressed
            // before its release. With Alt+D the D press clears it, and an auto-repeated Alt from
            // holding the key clears it too.
            m_altAlone = mine && key->key() == Qt::Key_Alt && !key->isAutoRepeat();
        } else if (key->key() == Qt::Key_Alt && m_altAlone && mine) {
            m_altAlone = false;
            FocusToolbar();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A mouse click between press and release also cancels the lone Alt.
        m_altAlone = false;
    }
    // Whether an event is stopped is left to the base class, so this filter itself blocks no
    // event.
    return QMainWindow::eventFilter(watched, event);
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
    // The lambda hands the clicked button's number to tlbMain_ButtonClick.
    AddPictureButtons(tlbMain, buttons, tlbMainButtons, [this](int index) { tlbMain_ButtonClick(index); });
}

void frmMain::Form_Load()
{
    // The settings are read first, because every step after this uses the paths in m_state.
    LeesInstellingen(m_iniCon, m_state);
    RemoveLeftovers();
    // Report indexes are added only when the database folder has no problem.
    if (!DatabaseFolderProblem(m_state.DatabasePath)) {
        AddReportIndexes(UsersDatabaseFile(m_state.DatabasePath));
    }
    // Only an empty path shows the start panel; a path that is set but has a problem does not.
    pnlStart->setVisible(m_state.DatabasePath.empty());
    // The panel is placed here as well, because the viewport may already have its size and no
    // resize need follow.
    PlaceStartPanel();
    // Unloaded at once: before the event loop runs, a deferred delete would wait for the program's end.
    delete m_splash.data();
}

void frmMain::RemoveLeftovers()
{
    // The settings and export files are always checked; the rights files only when the database
    // folder has no problem, since their paths come from it.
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
    // An already open users window is told HandOverAgain before ShowChild brings it up.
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
    // An about window that is already visible is only raised and activated; no second one is made.
    if (m_splash && m_splash->isVisible()) {
        m_splash->raise();
        m_splash->activateWindow();
        return;
    }
    m_splash = new frmSplash;
    m_splash->Form_Load();
    // Not a child of the main window, but kept above it by the window manager.
    winId();
    m_splash->winId();
    // The winId calls create the native windows, so both handles can exist. The transient parent
    // is set only when both do, keeping the about window above this one.
    if (QWindow* own = windowHandle(); own && m_splash->windowHandle()) {
        m_splash->windowHandle()->setTransientParent(own);
    }
    m_splash->show();
    m_splash->activateWindow();
}

QMdiSubWindow* frmMain::AddChild(QWidget* window)
{
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    // Closing the frame deletes the frame together with the window it holds.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    return sub;
}

void frmMain::Activate(QWidget* window)
{
    // AddChild wraps each child in a QMdiSubWindow, so its parent widget is that frame; a window
    // without one is left as it is.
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
    // A child whose own closing handler refused stays in the list, and then the program's window
    // stays open as well.
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    // The about window goes with the program's window.
    if (m_splash) {
        m_splash->close();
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
    // A window without an MDI frame is closed by itself.
    window->close();
}

} // namespace gb
