#pragma once

#include "ui/window_host.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace gb {

struct AppState;
struct Services;

// The change log of the users database: who changed which user or which level's rights, when and how, newest
// first, for one user or one period when asked. Only reads: a database without a log shows an empty list.
class frmWijzigingen : public QWidget
{
    Q_OBJECT
public:
    static constexpr WindowKind Kind = WindowKind::Wijzigingen;

    frmWijzigingen(AppState& state, Services& services, WindowHost& host);

    // Shows the whole log. False when the database cannot be read; the operator has been told why.
    bool Form_Load();
    // Shows the changes that the filter boxes ask for.
    void cmdToon_Click();

    QLineEdit* txtGebruiker; // an id or a radio name; empty for every user
    QLineEdit* txtVan; // the first day, JJJJ-MM-DD; empty for no bound
    QLineEdit* txtTot; // the last day, JJJJ-MM-DD; empty for no bound
    QPushButton* cmdToon;
    QTableView* dbgWijzigingen;
    QPushButton* cmdExit;

private:
    bool Show();

    AppState& m_state;
    Services& m_services;
    WindowHost& m_host;
    QStandardItemModel* m_model;
};

} // namespace gb
