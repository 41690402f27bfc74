#include "frmLijst.h"

#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/database_error.h"
#include "users/schema.h"
#include "users/users_model.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <algorithm>
#include <string>

namespace gb {
namespace {

// Twips at 15 to the pixel.
constexpr int Twips(int twips)
{
    return twips / 15;
}

constexpr QSize DesignedClientSize(Twips(10665), Twips(8205));
constexpr QPoint GridTopLeft(Twips(75), Twips(690));
constexpr int RightMargin = Twips(120);
constexpr int BottomMargin = Twips(740);
constexpr const char* Title = "Gebruikers";

const char* StatementForColumn(int column)
{
    switch (column) {
        case 1:
            return sql::ByRadionaam;
        case 2:
            return sql::ByVoornaam;
        case 3:
            return sql::ByAchternaam;
        case 4:
            return sql::ByFunktie;
        case 5:
            return sql::ByLevel;
        default:
            return nullptr;
    }
}

} // namespace

frmLijst::frmLijst(AppState& state, Services& services, WindowHost& host)
    : rptPrint(services.printers)
    , m_state(state)
    , m_services(services)
    , m_host(host)
{
    setObjectName("frmLijst");
    setWindowTitle(Title);
    setWindowIcon(QIcon(":/icons/users.svg"));
    CreateToolbar();

    m_model = new UsersModel(datUsers, this);
    dbgLijst = new QTableView(this);
    dbgLijst->setObjectName("dbgLijst");
    dbgLijst->setModel(m_model);
    dbgLijst->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgLijst->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgLijst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgLijst->setAlternatingRowColors(true);
    dbgLijst->setWordWrap(false);
    dbgLijst->verticalHeader()->setDefaultSectionSize(dbgLijst->fontMetrics().height() + 6);
    dbgLijst->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbgLijst->verticalHeader()->hide();
    dbgLijst->horizontalHeader()->setSectionsClickable(true);
    dbgLijst->horizontalHeader()->setHighlightSections(false);
    dbgLijst->horizontalHeader()->setStretchLastSection(true);
    dbgLijst->move(GridTopLeft);

    // The clicked row becomes the grid's current row before the handlers read it.
    connect(dbgLijst, &QTableView::clicked, this, [this](const QModelIndex& index) {
        dbgLijst->setCurrentIndex(index);
        dbgLijst_Click();
    });
    connect(dbgLijst, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        dbgLijst->setCurrentIndex(index);
        dbgLijst_DblClick();
    });
    connect(dbgLijst->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { dbgLijst_HeadClick(column); });
    connect(dbgLijst->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectCurrentRowOnly(); });
    resize(DesignedClientSize);
}

void frmLijst::CreateToolbar()
{
    static constexpr std::array<PictureButton, 4> buttons = {{
        {"Gebruiker toevoegen", ":/icons/add.svg"},
        {"Gebruiker verwijderen", ":/icons/delete.svg"},
        {"Gebruikerslijst afdrukken", ":/icons/print.svg"},
        {"Verlaat dit scherm", ":/icons/exit.svg"},
    }};
    tlbLijst = new QToolBar(this);
    tlbLijst->setObjectName("tlbLijst");
    AddPictureButtons(tlbLijst, buttons, tlbLijstButtons, [this](int index) { tlbLijst_ButtonClick(index); });
}

bool frmLijst::Form_Load()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->adjustSize();
        sub->move(Twips(60), 0);
    }
    Form_Resize();
    if (!OpenDatabase()) {
        return false;
    }
    m_model->Reset();
    dbgLijst->setColumnHidden(0, true);
    dbgLijst->horizontalHeader()->setSortIndicatorShown(true);
    dbgLijst->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    for (int column = 1; column <= 4; ++column) {
        dbgLijst->setColumnWidth(column, 150);
    }
    if (m_model->rowCount() > 0) {
        dbgLijst->setCurrentIndex(m_model->index(0, 1));
    }
    return true;
}

bool frmLijst::OpenDatabase()
{
    std::string file;
    try {
        file = UsersDatabaseFile(m_state.DatabasePath);
        datUsers.DatabaseName(file);
        datUsers.Statement(sql::ByRadionaamOnOpen);
        datUsers.Refresh();
        return true;
    } catch (const DatabaseError& error) {
        if (error.kind() != DatabaseError::Kind::FileMissing) {
            ReportDatabaseError(error);
            return false;
        }
    }
    const QString question = QString("De database \"%1\" bestaat niet.\n\nWilt u daar een nieuwe, lege database maken?")
                                 .arg(QString::fromStdString(file));
    if (m_services.messages.Show(this, question, Title, MessageIcon::Question, MessageButtons::YesNo)
        != MessageAnswer::Yes) {
        return false;
    }
    try {
        CreateUsersDatabase(file);
        datUsers.Refresh();
        return true;
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
        return false;
    }
}

void frmLijst::ReportDatabaseError(const std::exception& error)
{
    ShowError(m_services.messages, this, error, Title);
}

QSize frmLijst::sizeHint() const
{
    return DesignedClientSize;
}

void frmLijst::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmLijst::Form_Resize()
{
    tlbLijst->setGeometry(0, 0, width(), GridTopLeft.y() - 2);
    // Below these sizes (a minimised window) the grid keeps its last size.
    if (width() >= RightMargin) {
        dbgLijst->resize(width() - RightMargin, dbgLijst->height());
    }
    if (height() >= BottomMargin) {
        dbgLijst->resize(dbgLijst->width(), height() - BottomMargin);
    }
}

std::int32_t frmLijst::IdOfCurrentRow() const
{
    const QModelIndex current = dbgLijst->currentIndex();
    if (!current.isValid()) {
        return 0;
    }
    return static_cast<std::int32_t>(datUsers.IdAt(static_cast<std::size_t>(current.row())));
}

void frmLijst::dbgLijst_Click()
{
    GeselecteerdId = IdOfCurrentRow();
}

void frmLijst::dbgLijst_DblClick()
{
    dbgLijst_Click();
    m_state.GebruikerId = GeselecteerdId;
    m_state.NieuweGebruiker = m_state.GebruikerId < 1;
    m_host.ShowWindow(WindowKind::Users);
}

void frmLijst::dbgLijst_HeadClick(int column)
{
    const char* statement = StatementForColumn(column);
    if (statement) {
        dbgLijst->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    }
    RunStatement(statement ? std::string(statement) : datUsers.Statement(), 0);
}

void frmLijst::RunStatement(const std::string& statement, int currentRow)
{
    try {
        datUsers.Statement(statement);
        datUsers.Refresh();
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
    }
    m_model->Reset();
    const int rows = m_model->rowCount();
    if (rows > 0) {
        dbgLijst->setCurrentIndex(m_model->index(std::min(currentRow, rows - 1), 1));
    }
}

// The current row keeps its place, so that after a delete the next user is current.
void frmLijst::Vernieuw()
{
    RunStatement(datUsers.Statement(), std::max(dbgLijst->currentIndex().row(), 0));
}

void frmLijst::SelectCurrentRowOnly()
{
    const QModelIndex current = dbgLijst->currentIndex();
    if (current.isValid()) {
        dbgLijst->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void frmLijst::tlbLijst_ButtonClick(int index)
{
    switch (index) {
        case 1:
            m_state.NieuweGebruiker = true;
            m_host.ShowWindow(WindowKind::Users);
            break;
        case 2:
            Wissen();
            break;
        case 3:
            Afdrukken();
            break;
        case 4:
            m_host.Unload(this);
            break;
        default:
            break;
    }
}

void frmLijst::Wissen()
{
    if (GeselecteerdId == 0) {
        m_services.messages.Show(this, "Kies eerst de te verwijderen gebruiker !", "Foutmelding",
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        return;
    }
    const std::string criterion = "id=" + std::to_string(GeselecteerdId);
    try {
        if (datUsers.RecordCount() > 0) {
            datUsers.MoveFirst();
            datUsers.FindFirst(criterion);
            if (!datUsers.NoMatch()
                && m_services.messages.Show(this, "Bent U zeker dat U deze gebruiker wenst te verwijderen ? ",
                                            "Gebruiker verwijderen", MessageIcon::Question, MessageButtons::YesNo)
                    == MessageAnswer::Yes) {
                datUsers.Delete();
                Vernieuw();
            }
        }
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
    }
    GeselecteerdId = 0;
}

void frmLijst::Afdrukken()
{
    RunReportOnScreen(rptPrint, m_services.messages, this,
                      QString::fromStdString(FileIn(m_state.ProgramFolder, "rep/telefoon.rpt")),
                      QString::fromStdString(FileIn(m_state.DatabasePath, "users.mdb")));
}

void frmLijst::Positioneer(const std::int32_t& Sleutel)
{
    dbgLijst->setUpdatesEnabled(false);
    const int rows = m_model->rowCount();
    int found = 0;
    for (int row = 0; row < rows; ++row) {
        if (datUsers.IdAt(static_cast<std::size_t>(row)) == Sleutel) {
            found = row;
            break;
        }
    }
    if (rows > 0) {
        dbgLijst->setCurrentIndex(m_model->index(found, 1));
        dbgLijst->scrollTo(m_model->index(found, 1), QAbstractItemView::PositionAtCenter);
    }
    dbgLijst->setUpdatesEnabled(true);
}

} // namespace gb
