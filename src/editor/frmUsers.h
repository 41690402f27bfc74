#pragma once

#include "editor/schedule.h"
#include "editor/user_form.h"
#include "ui/window_host.h"
#include "users/user_cursor.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace gb {

struct AppState;
struct Services;
class Encryptie;
class NavigationBar;

// The user editor: one user's personal data, access level, password and weekly access hours.
class frmUsers : public QWidget
{
    Q_OBJECT
public:
    static constexpr WindowKind Kind = WindowKind::Users;

    frmUsers(AppState& state, Services& services, WindowHost& host);
    ~frmUsers() override;

    // Opens the database and shows the user the list asked for, or nothing for a new user. False when the
    // database cannot be opened; the operator has been told why.
    bool Form_Load();
    // The list asks again while the editor is open: a new user is shown empty (a new user being typed in stays
    // as typed); a request for an existing user keeps the user shown.
    void HandOverAgain();
    void Invullen();
    void ToonUser();
    void cmdSave_Click();
    void cmdExit_Click();
    // Escape: leaves as the exit button does, after asking whether to save typed changes.
    void LeaveByKey();
    // True when the controls hold something else than the user as shown or last saved.
    bool HasUnsavedChanges() const;
    void cmdSet_Click(int index);
    void cmdReset_Click(int index);
    void Label17_Click(int index);
    // Another window of this program changed users (an import): the user shown takes the stored values of every
    // box the operator has not changed; a box the operator changed keeps its text, and the save then asks.
    void StoredUserChanged();

    QGroupBox* Frame1;
    QLineEdit* txtVoornaam;
    QLineEdit* txtAchternaam;
    QLineEdit* txtRadionaam;
    QLineEdit* txtAdres;
    QLineEdit* txtPostcode;
    QLineEdit* txtGemeente;
    QLineEdit* txtTelefoon;
    QLineEdit* txtGSM;
    QLineEdit* txtEmail;
    QLineEdit* txtFunktie;
    QPlainTextEdit* txtOpmerking;
    QTabWidget* tabSec;
    QComboBox* cobFunktie;
    QLineEdit* txtPaswoord;
    QLineEdit* txtLogins;
    QLineEdit* txtLogdate;
    std::array<QCheckBox*, GridSize> chkMa {};
    std::array<QLabel*, Days> Label16 {};
    std::array<QLabel*, HoursPerDay> Label17 {};
    std::array<QPushButton*, Days> cmdSet {};
    std::array<QPushButton*, Days> cmdReset {};
    NavigationBar* sdbUsers;
    QPushButton* cmdSave;
    QPushButton* cmdExit;
    // Holds the frame "Gegevens", so that a work area smaller than the window scrolls it and keeps the navigation
    // bar and the buttons in sight.
    QScrollArea* scrGegevens;

    // The users one at a time in radio-name order; its current row is the user on display.
    UserCursor datUsers;
    DayStrings DagUren;

    // The user on display, which a save writes: a new one (not yet stored), or a stored one by id. Neither when
    // the user asked for was not found.
    bool ShowsNewUser() const { return m_isNew; }
    // The whole window at its natural size, the frame "Gegevens" unscrolled.
    QSize sizeHint() const override;
    std::optional<std::int64_t> ShownId() const { return m_shownId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* CreateGegevens();
    QWidget* CreateSecurityTab();
    QWidget* CreateHoursTab();
    void SetTabOrder();
    void Fill();
    void ShowEmpty();
    void TakeFocus();
    std::optional<std::int64_t> CurrentId() const;
    void ShowPassword(const FieldValue& stored);
    void LoadSchedule();
    HourGrid ReadGrid() const;
    void WriteGrid(const HourGrid& grid);
    void FillRadioName();
    bool BeginPendingRow();
    void RefreshList(bool maximise);
    QWidget* ControlFor(int field) const;
    QWidget* ControlForColumn(std::string_view column) const;
    // The one-line text boxes with the column each shows.
    std::array<std::pair<std::string_view, QLineEdit*>, 10> LineBoxes() const;
    void ShowError(const std::exception& error);
    UserForm FormShown() const;
    // Stores the form, first checking that the stored row is still as `expected`; asks the operator what to do
    // when it is not. True when stored.
    bool Store(const UserForm& form);
    void RememberStored();
    // The values of every control the save reads, trimmed as the save takes them, to tell typed changes.
    std::string Snapshot() const;
    void KeepSnapshot();
    // Asks whether to save typed changes; false when the window should stay (the save failed).
    bool MayLeave();
    // The list, refreshed, maximised and on the user shown, as after the exit button.
    void PositionList();
    void CreateKeys();
    void FitInWorkArea();

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    std::unique_ptr<Encryptie> m_encryptie;
    bool m_isNew = false;
    std::optional<std::int64_t> m_shownId;
    // The first and last name as the user shown was read or last saved; nothing for a new user.
    std::optional<std::pair<QString, QString>> m_storedNames;
    // The user shown as it was read or last saved: what a save expects to find stored.
    std::optional<ReadRow> m_asRead;
    std::string m_snapshot;
    // Set once the window is on its way out, so that its closing asks nothing more.
    bool m_leaving = false;
};

// A stored last-login moment as the editor shows it: the local short date, then the time; the date alone at
// midnight. Text that is no date is shown as it is.
QString LoginDateText(const QString& stored);

} // namespace gb
