#pragma once

#include "components/ini_component.h"
#include "shell/frmSplash.h"
#include "ui/report_engine.h"
#include "ui/window_host.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <array>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QToolBar;

namespace gb {

class frmLevels;
class frmLijst;
class frmSetup;
class frmWijzigingen;
class frmUsers;
struct AppState;
struct Services;

// The main window: an MDI parent whose toolbar opens the other windows, runs the statistics report and ends
// the program. Each child window exists at most once. It hosts the child windows.
class frmMain : public QMainWindow, public WindowHost
{
    Q_OBJECT
public:
    frmMain(AppState& state, Services& services);

    // Reads the settings, then closes the splash window.
    void Form_Load();
    void tlbMain_ButtonClick(int index);
    void Afdrukken();
    void ShowSplash();
    // The user list, opened when it is not open.
    frmLijst* ShowLijst();
    // The user editor, opened on the user the list handed over, or brought forward when it is open.
    frmUsers* ShowUsers();
    frmLevels* ShowLevels();
    frmSetup* ShowSetup();
    frmWijzigingen* ShowWijzigingen();

    QWidget* OpenWindow(WindowKind kind) const override;
    QWidget* ShowWindow(WindowKind kind) override;
    void Activate(QWidget* window) override;
    void Maximise(QWidget* window) override;
    void Unload(QWidget* window) override;
    IniComponent& iniCon() override { return m_iniCon; }

    QToolBar* tlbMain;
    std::array<QAction*, 7> tlbMainButtons {}; // 1 to 6
    ReportEngine rptPrint;

    QMdiArea* MdiArea() const { return m_mdi; }
    frmSplash* Splash() const { return m_splash; }

    // The open child window of this kind, or nullptr.
    template<class Window> Window* OpenChild() const
    {
        for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
            if (auto* window = qobject_cast<Window*>(sub->widget())) {
                return window;
            }
        }
        return nullptr;
    }

    // Brings the open child of this kind forward, or makes one, runs its load handler and shows it. A load
    // handler that returns false (it could not load and has told the operator) leaves no window.
    template<class Window, class... Args> Window* ShowChild(Args&&... args)
    {
        if (Window* open = OpenChild<Window>()) {
            Activate(open);
            return open;
        }
        auto* window = new Window(std::forward<Args>(args)...);
        QMdiSubWindow* sub = AddChild(window);
        if (!window->Form_Load()) {
            delete sub;
            return nullptr;
        }
        sub->show();
        m_mdi->setActiveSubWindow(sub);
        // The keyboard goes to the control the window's load handler chose, or to the window.
        (window->focusWidget() ? window->focusWidget() : window)->setFocus();
        return window;
    }

    // No menu to hide the toolbar: it is the only way to the program's commands.
    QMenu* createPopupMenu() override { return nullptr; }

    // The guide of a first start, shown over the work area while no database folder is set: it says so and offers
    // the two ways on.
    QFrame* pnlStart;
    QLabel* lblStart;
    QPushButton* cmdKiesMap;
    QPushButton* cmdNieuweDatabase;
    // Opens the settings window and its folder picker.
    void cmdKiesMap_Click();
    // Makes a new, empty database in a folder the operator picks, and opens the settings window on that folder.
    void cmdNieuweDatabase_Click();

    // Puts the keyboard on the first toolbar button, as F10 and Alt alone do.
    void FocusToolbar();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateToolbar();
    void CreateKeys();
    void CreateStartPanel();
    void PlaceStartPanel();
    // Removes the temporary files that writers killed in an earlier run left behind, a plain export among them.
    void RemoveLeftovers();
    QMdiSubWindow* AddChild(QWidget* window);

    IniComponent m_iniCon;
    AppState& m_state;
    Services& m_services;
    QMdiArea* m_mdi;
    QPointer<frmSplash> m_splash;
    // Alt is down and no other key has come since: its release goes to the toolbar.
    bool m_altAlone = false;
};

} // namespace gb
