#pragma once

#include "ui/report_engine.h"
#include "ui/window_host.h"
#include "users/record_source.h"

#include <QWidget>
#include <array>
#include <cstdint>

class QAction;
class QTableView;
class QToolBar;

namespace gb {

struct AppState;
struct Services;
class UsersModel;

// The user list: every user in a grid sorted by one of five columns, with buttons to add, delete and print.
class frmLijst : public QWidget
{
    Q_OBJECT
public:
    static constexpr WindowKind Kind = WindowKind::Lijst;

    frmLijst(AppState& state, Services& services, WindowHost& host);

    // Opens the database and fills the grid. False when the database cannot be opened; the operator has been
    // told why, and the window is not shown.
    bool Form_Load();

    void dbgLijst_Click();
    void dbgLijst_DblClick();
    void dbgLijst_HeadClick(int column);
    void tlbLijst_ButtonClick(int index);
    void Wissen();
    void Afdrukken();
    void Positioneer(const std::int32_t& Sleutel);
    // Runs the record source again and redraws the grid, as after a save in the editor.
    void Vernieuw();

    QToolBar* tlbLijst;
    std::array<QAction*, 5> tlbLijstButtons {}; // 1 to 4
    QTableView* dbgLijst;
    RecordSource datUsers;
    ReportEngine rptPrint;
    std::int32_t GeselecteerdId = 0;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateToolbar();
    void Form_Resize();
    bool OpenDatabase();
    void RunStatement(const std::string& statement, int currentRow);
    void SelectCurrentRowOnly();
    std::int32_t IdOfCurrentRow() const;
    void ReportDatabaseError(const std::exception& error);

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    UsersModel* m_model;
};

} // namespace gb
