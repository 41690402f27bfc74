#pragma once

#include "ui/window_host.h"
#include "users/record_source.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace gb {

struct AppState;
struct Services;
class Encryptie;

// The program settings: the folder of the database files, and the export and import of all users. A new folder is
// saved when the window closes, after which the program ends so that it starts again on the new folder.
class frmSetup : public QWidget
{
    Q_OBJECT
public:
    static constexpr WindowKind Kind = WindowKind::Setup;

    frmSetup(AppState& state, Services& services, WindowHost& host);
    ~frmSetup() override;

    bool Form_Load();
    void cmdPath_Click();
    void cmdExport_Click();
    void cmdImport_Click();
    void cmdWijzigingen_Click();
    void cmdExit_Click();

    QTabWidget* SSTab1;
    QLabel* Label1;
    QLineEdit* txtPath;
    QPushButton* cmdPath;
    QGroupBox* Frame1;
    QPushButton* cmdExport;
    QLabel* Label2;
    QGroupBox* Frame2;
    QPushButton* cmdImport;
    QPushButton* cmdWijzigingen;
    QLabel* Label3;
    QPushButton* cmdExit;
    RecordSource datUsers;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* CreateFilesTab();
    QWidget* CreateToolsTab();
    bool Bewaar();

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    std::unique_ptr<Encryptie> m_encryptie;
};

} // namespace gb
