#pragma once

#include "ui/report_engine.h"
#include "ui/window_host.h"
#include "users/record_source.h"

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolBar;

namespace gb {

struct AppState;
struct Services;
class UsersModel;

// The user list: every user in a grid sorted by one of five columns, with buttons to add, delete and print, and a
// search box that keeps the rows in which what was typed occurs.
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
    void dbgLijst_KeyboardSearch(const QString& typed);
    void tlbLijst_ButtonClick(int index);
    // Keeps the rows in which the search text occurs, in the same order, and says how many.
    void txtZoek_Change();
    // Enter in the search box: opens the highlighted user, or the only one left.
    void txtZoek_Enter();
    void Wissen();
    void Afdrukken();
    // Makes the user's row current and chosen (highlighted); when the user is not in the list, the first row is
    // current and nobody is chosen.
    void Positioneer(const std::int64_t& Sleutel);
    // Runs the record source again and redraws the grid, as after a save in the editor. The current user stays
    // current, and chosen if it was.
    void Vernieuw();

    QToolBar* tlbLijst;
    std::array<QAction*, 5> tlbLijstButtons {}; // 1 to 4
    QTableView* dbgLijst;
    QLineEdit* txtZoek;
    // "n van m": the users shown of all users.
    QLabel* lblAantal;
    RecordSource datUsers;
    ReportEngine rptPrint;
    // The id of the chosen user: the row the operator sees highlighted, which a delete acts on. 0 for nobody.
    std::int64_t GeselecteerdId = 0;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateToolbar();
    void CreateSearch();
    void CreateKeys();
    void Form_Resize();
    void ShowCount();
    bool OpenDatabase();
    void RunStatement(const std::string& statement);
    void SelectCurrentRowOnly();
    void ShareWidth(int width);
    // Makes `row` (clamped to the rows there are) the current row, highlighted (chosen) or with nobody chosen.
    void ShowRow(int row, bool chosen);
    std::optional<int> RowOf(std::int64_t id) const;
    std::int64_t IdOfCurrentRow() const;
    std::int64_t HighlightedId() const;
    void ReportDatabaseError(const std::exception& error);

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    UsersModel* m_model;
    // Set while code moves the current row, so that the move chooses nobody by itself.
    bool m_placing = false;
    // The column the rows are sorted on, and what was typed to search in it.
    std::string m_sortField = "radionaam";
    QString m_search;
    QElapsedTimer m_searchTyping;
    // In a large table the search waits for a pause in the typing, so that each key does not read the table.
    QTimer* m_searchPause;
    std::int64_t m_tableCount = 0;
};

} // namespace gb
