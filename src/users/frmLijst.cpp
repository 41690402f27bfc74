/*
 * The users list window: a grid fed from the record source datUsers through UsersModel, a toolbar
 * to add, delete, print and close, and a search box whose text filters the rows. GeselecteerdId
 * follows the highlighted row, while the grid's current row can exist without a highlight. ShowRow
 * is the one place that sets both, and each refresh, sort or filter ends there. Opening a user
 * hands GebruikerId and NieuweGebruiker to the host's Users window. After construction, Form_Load
 * must run to open the database and fill the grid.
 */
#include "frmLijst.h"

#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/schema.h"
#include "users/users_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <string>

namespace gb {
namespace {

// Twips at 15 to the pixel.
constexpr int Twips(int twips)
{
    // Integer division drops the rest: Twips(740) is 49, and Twips(120) is 8.
    return twips / 15;
}

// 711 by 547 pixels.
constexpr QSize DesignedClientSize(Twips(10665), Twips(8205));
// (5, 46): the grid starts below the toolbar strip.
constexpr QPoint GridTopLeft(Twips(75), Twips(690));
constexpr int RightMargin = Twips(120);
constexpr int BottomMargin = Twips(740);
constexpr const char* Title = "Gebruikers";
// The search box and its count, right of the toolbar's buttons.
constexpr int SearchWidth = 220;
constexpr int CountWidth = 130;
// From this many users on, the search waits this long after the last key typed.
constexpr std::int64_t LargeTable = 50000;
constexpr int TypingPauseMs = 300;
// The starting widths of the grid's columns; the hidden id has none.
constexpr std::array<int, 6> ColumnWidths = {0, 150, 150, 150, 150, 100};

// The grid, whose keyboard search (typing the start of a name) goes to the window instead of reading the rows
// one by one, where Enter opens the chosen user as a double click does, and where the first arrow key with
// nobody chosen chooses the current row rather than the one past it.
class Grid : public QTableView
{
public:
    using QTableView::QTableView;
    // The constructor sets both callbacks right after it creates the grid.
    std::function<void(const QString&)> search;
    std::function<void()> open;

    // Replaces QTableView's item-by-item search with dbgLijst_KeyboardSearch.
    void keyboardSearch(const QString& typed) override { search(typed); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // Only Enter without modifiers opens; with a modifier the key gets the default handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            open();
            return;
        }
        // ShowRow can leave a current row without a highlight; the first plain arrow then
        // highlights that row without moving.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && event->modifiers() == Qt::NoModifier
            && currentIndex().isValid() && selectionModel()->selectedRows().isEmpty()) {
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// Maps a grid column to the statement that sorts on it. Column 0 and unknown columns give nullptr,
// and dbgLijst_HeadClick then reruns the current statement.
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
    CreateSearch();

    m_model = new UsersModel(datUsers, m_services.levelsWithRights, this);
    auto* grid = new Grid(this);
    grid->search = [this](const QString& typed) { dbgLijst_KeyboardSearch(typed); };
    // With nobody highlighted, Enter does nothing, unlike a double click below the rows, which
    // asks for a new user.
    grid->open = [this] {
        if (HighlightedId() != 0) {
            dbgLijst_DblClick();
        }
    };
    dbgLijst = grid;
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
    dbgLijst->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dbgLijst->move(GridTopLeft);

    // The grid has made the clicked row current (and highlighted it) when the handlers run.
    connect(dbgLijst, &QTableView::clicked, this, [this] { dbgLijst_Click(); });
    connect(dbgLijst, &QTableView::doubleClicked, this, [this] { dbgLijst_DblClick(); });
    // The viewport's filter handles width changes and double clicks below the last row (see
    // eventFilter).
    dbgLijst->viewport()->installEventFilter(this);
    connect(dbgLijst->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { dbgLijst_HeadClick(column); });
    // Moving the current row highlights it too, except while ShowRow places it (m_placing).
    connect(dbgLijst->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectCurrentRowOnly(); });
    connect(dbgLijst->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GeselecteerdId = HighlightedId(); });
    CreateKeys();
    // Tab goes from the search box into the grid.
    setTabOrder(txtZoek, dbgLijst);
    resize(DesignedClientSize);
}

void frmLijst::CreateSearch()
{
    txtZoek = new QLineEdit(this);
    txtZoek->setObjectName("txtZoek");
    txtZoek->setPlaceholderText("Zoeken");
    txtZoek->setClearButtonEnabled(true);
    txtZoek->setToolTip("Toont de gebruikers met deze tekst in radionaam, naam, funktie of level");
    ShowKeys(txtZoek, {QKeySequence::Find});
    txtZoek->installEventFilter(this);
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(TypingPauseMs);
    connect(m_searchPause, &QTimer::timeout, this, [this] { txtZoek_Change(); });
    connect(txtZoek, &QLineEdit::textChanged, this, [this] {
        // On a large table, each key restarts the single-shot pause, so the filter runs once, 300
        // ms after the last key. Smaller tables filter at every change.
        if (m_tableCount >= LargeTable) {
            m_searchPause->start();
        } else {
            txtZoek_Change();
        }
    });
    connect(txtZoek, &QLineEdit::returnPressed, this, [this] {
        // Enter does not wait for the pause.
        if (m_searchPause->isActive()) {
            m_searchPause->stop();
            txtZoek_Change();
        }
        txtZoek_Enter();
    });
    lblAantal = new QLabel(this);
    lblAantal->setObjectName("lblAantal");
    lblAantal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The keys of the toolbar's buttons, each where a Linux desktop user tries it first.
void frmLijst::CreateKeys()
{
    // The buttons are numbered from 1 to 4, as tlbLijst_ButtonClick numbers them.
    GiveKeys(tlbLijst, tlbLijstButtons[1], {QKeySequence(Qt::Key_Insert), QKeySequence::New},
             Qt::WidgetWithChildrenShortcut);
    GiveKeys(tlbLijst, tlbLijstButtons[2], {QKeySequence(Qt::Key_Delete)}, Qt::WidgetWithChildrenShortcut);
    GiveKeys(tlbLijst, tlbLijstButtons[3], {QKeySequence::Print}, Qt::WidgetWithChildrenShortcut);
    // Ctrl+W is the window frame's own key for closing, which closes this window as its exit button does.
    GiveKeys(tlbLijst, tlbLijstButtons[4], {QKeySequence(Qt::Key_Escape)}, Qt::WidgetWithChildrenShortcut);
    ShowKeys(tlbLijst->widgetForAction(tlbLijstButtons[4]), {QKeySequence(Qt::Key_Escape), CloseKey});
    // Adding the actions to the window as well lets their keys work while focus is in the grid or
    // the search box.
    for (int index = 1; index <= 4; ++index) {
        addAction(tlbLijstButtons[index]);
    }
    LetCloseKeyPass(this);
    // Selecting the box's text on Find lets the next typing replace the old search.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        txtZoek->setFocus(Qt::ShortcutFocusReason);
        txtZoek->selectAll();
    });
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
    // Inside an MDI frame, the frame fits this window's sizeHint and sits 4 pixels from the left.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->adjustSize();
        sub->move(Twips(60), 0);
    }
    Form_Resize();
    // On failure nothing is read into the grid and Form_Load returns false.
    if (!OpenDatabase()) {
        return false;
    }
    m_model->Reset();
    ShowCount();
    // Hiding and sizing come after Reset, once the model has its columns; column 1 is marked
    // ascending, as a header click marks it.
    dbgLijst->setColumnHidden(0, true);
    dbgLijst->horizontalHeader()->setSortIndicatorShown(true);
    dbgLijst->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    for (std::size_t column = 1; column < ColumnWidths.size(); ++column) {
        dbgLijst->setColumnWidth(static_cast<int>(column), ColumnWidths[column]);
    }
    ShareWidth(dbgLijst->viewport()->width());
    // Starts on the first row, current but not highlighted.
    ShowRow(0, false);
    return true;
}

bool frmLijst::OpenDatabase()
{
    // Declared outside the try so the question below can name the file.
    std::string file;
    try {
        file = UsersDatabaseFile(m_state.DatabasePath);
        datUsers.DatabaseName(file);
        datUsers.Statement(sql::ByRadionaamOnOpen);
        datUsers.LogChanges(CurrentAuthor(WindowsProgramName), nullptr);
        datUsers.Refresh();
        return true;
    } catch (const DatabaseError& error) {
        // Only a missing file leads to the offer of a new database; any other error is reported
        // and the window does not open.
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
        // The statement and the change-log author set in the first attempt still hold for this
        // Refresh.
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
    // 44 pixels: the height of the strip holding toolbar, search box and count.
    const int strip = GridTopLeft.y() - 2;
    // Keeps the search box and count at the right edge, but never left of 160 pixels, room for
    // four 40-pixel buttons. At width 711: 711 - 220 - 130 - 8 = 353.
    const int searchLeft = std::max(width() - SearchWidth - CountWidth - RightMargin, 4 * 40);
    tlbLijst->setGeometry(0, 0, searchLeft, strip);
    const int boxHeight = txtZoek->sizeHint().height();
    // Centres the box vertically in the strip.
    txtZoek->setGeometry(searchLeft, (strip - boxHeight) / 2, SearchWidth, boxHeight);
    lblAantal->setGeometry(searchLeft + SearchWidth, 0, CountWidth, strip);
    // Below these sizes (a minimised window) the grid keeps its last size.
    if (width() >= RightMargin) {
        dbgLijst->resize(width() - RightMargin, dbgLijst->height());
    }
    if (height() >= BottomMargin) {
        dbgLijst->resize(dbgLijst->width(), height() - BottomMargin);
    }
}

std::int64_t frmLijst::IdOfCurrentRow() const
{
    const QModelIndex current = dbgLijst->currentIndex();
    // 0 means no current row, and also covers a row the record source no longer has.
    if (!current.isValid() || current.row() >= datUsers.RecordCount()) {
        return 0;
    }
    return datUsers.IdAt(static_cast<std::size_t>(current.row()));
}

std::int64_t frmLijst::HighlightedId() const
{
    // Single selection means at most one row, so the first is the chosen user; 0 means nobody is
    // chosen.
    const QModelIndexList rows = dbgLijst->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.constFirst().row() >= datUsers.RecordCount()) {
        return 0;
    }
    return datUsers.IdAt(static_cast<std::size_t>(rows.constFirst().row()));
}

std::optional<int> frmLijst::RowOf(std::int64_t id) const
{
    // A linear scan over every shown row, asking datUsers for each id.
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (datUsers.IdAt(static_cast<std::size_t>(row)) == id) {
            return row;
        }
    }
    return std::nullopt;
}

void frmLijst::dbgLijst_Click()
{
    GeselecteerdId = HighlightedId();
}

void frmLijst::dbgLijst_DblClick()
{
    // Rereads the highlight, so a double click on an empty spot opens the editor for a new user.
    dbgLijst_Click();
    m_state.GebruikerId = GeselecteerdId;
    // An id below 1 (nobody chosen) makes the editor start a new user.
    m_state.NieuweGebruiker = m_state.GebruikerId < 1;
    m_host.ShowWindow(WindowKind::Users);
}

// Typing in the grid goes to the first user whose sort column starts at or after what was typed; keys typed
// in quick succession make one text, as in any list.
void frmLijst::dbgLijst_KeyboardSearch(const QString& typed)
{
    if (typed.isEmpty()) {
        return;
    }
    // A pause longer than the platform's keyboard input interval starts a new search text.
    if (!m_searchTyping.isValid() || m_searchTyping.elapsed() > QApplication::keyboardInputInterval()) {
        m_search.clear();
    }
    m_search += typed;
    m_searchTyping.start();
    try {
        const std::size_t row = datUsers.FirstRowAtOrAfter(m_sortField, m_search.toStdString());
        // A row past the end (typed text beyond the last name) changes nothing.
        if (row < static_cast<std::size_t>(m_model->rowCount())) {
            // Column 1, because column 0 is hidden; the current-row change then highlights the row
            // through SelectCurrentRowOnly.
            dbgLijst->setCurrentIndex(m_model->index(static_cast<int>(row), 1));
            dbgLijst->scrollTo(dbgLijst->currentIndex());
        }
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
    }
}

// The shown columns fill the grid's width, keeping the proportions they have (the operator may have changed
// them), and together never narrower than their starting widths.
void frmLijst::ShareWidth(int width)
{
    QHeaderView* header = dbgLijst->horizontalHeader();
    int total = 0;
    int least = 0;
    for (std::size_t column = 1; column < ColumnWidths.size(); ++column) {
        total += header->sectionSize(static_cast<int>(column));
        least += ColumnWidths[column];
    }
    // The target is at least 700, so narrowing the window below that gives a horizontal scroll
    // instead of squeezed columns.
    const int target = std::max(width, least);
    // Nothing to share when the columns have no width yet or already fill the target.
    if (total <= 0 || total == target) {
        return;
    }
    int given = 0;
    const int last = static_cast<int>(ColumnWidths.size()) - 1;
    for (int column = 1; column < last; ++column) {
        // Keeps each column's proportion; long long keeps the product in range. With widths 150,
        // 150, 150, 150, 100 (700) and target 1400, each of the first four gets 300.
        const int share = static_cast<int>(static_cast<long long>(header->sectionSize(column)) * target / total);
        header->resizeSection(column, share);
        given += share;
    }
    // The last column takes the rest (200 in that example), so rounding never leaves the sum off
    // the target.
    header->resizeSection(last, target - given);
}

bool frmLijst::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is claimed at ShortcutOverride as well, or the window's Escape key (the exit button)
    // would take it first.
    if (watched == txtZoek && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape empties a search box that holds text; an empty one lets Escape leave the window.
        if (key->key() == Qt::Key_Escape && !txtZoek->text().isEmpty()) {
            event->accept();
            // The box is cleared only on the KeyPress, not at both events.
            if (event->type() == QEvent::KeyPress) {
                txtZoek->clear();
            }
            return true;
        }
        // Down and PageDown move from the search box into the grid.
        if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown)) {
            dbgLijst->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    if (watched == dbgLijst->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a width change redistributes the columns; a height change leaves them.
        if (resize->oldSize().width() != resize->size().width()) {
            ShareWidth(resize->size().width());
        }
    }
    // A double click below the last row chooses nobody, so it asks the editor for a new user.
    if (watched == dbgLijst->viewport() && event->type() == QEvent::MouseButtonDblClick
        && !dbgLijst->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        // Removing the highlight makes dbgLijst_DblClick read id 0 and ask for a new user.
        ShowRow(dbgLijst->currentIndex().row(), false);
        dbgLijst_DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmLijst::dbgLijst_HeadClick(int column)
{
    // A column without its own statement keeps the current sort field and statement.
    const char* statement = StatementForColumn(column);
    if (statement) {
        dbgLijst->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        m_sortField = UsersModel::FieldOf(column);
    }
    // Saved before the statement runs, because ShowRow afterwards sets GeselecteerdId from the new
    // highlight.
    const std::int64_t chosen = GeselecteerdId;
    RunStatement(statement ? std::string(statement) : datUsers.Statement());
    // The chosen user stays chosen in the new order; otherwise the list starts at the top.
    const auto row = chosen != 0 ? RowOf(chosen) : std::nullopt;
    ShowRow(row.value_or(0), row.has_value());
}

void frmLijst::RunStatement(const std::string& statement)
{
    // The model is reset and the count shown even after an error, so the grid always matches what
    // datUsers holds.
    try {
        datUsers.Statement(statement);
        datUsers.Refresh();
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
    }
    m_model->Reset();
    ShowCount();
}

void frmLijst::ShowCount()
{
    // The count of the rows shown is the fallback.
    std::int64_t all = datUsers.RecordCount();
    try {
        all = datUsers.TableCount();
    } catch (const DatabaseError&) {
        // The count of the rows shown stands for all of them until the database answers again.
    }
    m_tableCount = all;
    // Shown as rows shown of all rows, e.g. "12 van 340".
    lblAantal->setText(QString("%1 van %2").arg(datUsers.RecordCount()).arg(all));
}

void frmLijst::txtZoek_Change()
{
    // Stops a pending pause, because this also runs directly from textChanged and Enter.
    m_searchPause->stop();
    const std::int64_t chosen = GeselecteerdId;
    datUsers.Filter(txtZoek->text().trimmed().toStdString());
    RunStatement(datUsers.Statement());
    // The chosen user stays chosen while it matches; the only one left is chosen, ready to be opened.
    const auto row = chosen != 0 ? RowOf(chosen) : std::nullopt;
    ShowRow(row.value_or(0), row.has_value() || m_model->rowCount() == 1);
}

void frmLijst::txtZoek_Enter()
{
    // When the filter leaves one user but nobody is highlighted, Enter chooses that user before
    // opening.
    if (HighlightedId() == 0 && m_model->rowCount() == 1) {
        ShowRow(0, true);
    }
    if (HighlightedId() != 0) {
        dbgLijst_DblClick();
    }
}

void frmLijst::Vernieuw()
{
    // The current row's place is used when its user is gone; -1 (no current row) becomes 0.
    const int place = std::max(dbgLijst->currentIndex().row(), 0);
    const std::int64_t current = IdOfCurrentRow();
    // The highlight is kept only when the current row was also the chosen one.
    const bool chosen = current != 0 && GeselecteerdId == current;
    RunStatement(datUsers.Statement());
    // A user that is gone leaves its place to the next one, which is current but not chosen.
    const auto row = current != 0 ? RowOf(current) : std::nullopt;
    ShowRow(row.value_or(place), row.has_value() && chosen);
}

void frmLijst::ShowRow(int row, bool chosen)
{
    const int rows = m_model->rowCount();
    // m_placing stops SelectCurrentRowOnly from highlighting the row that setCurrentIndex makes
    // current.
    m_placing = true;
    if (rows == 0) {
        dbgLijst->selectionModel()->clear();
    } else {
        // Clamps the row, so a place past the end goes to the last row and -1 to the first.
        const QModelIndex index = m_model->index(std::clamp(row, 0, rows - 1), 1);
        dbgLijst->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        if (chosen) {
            dbgLijst->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            dbgLijst->selectionModel()->clearSelection();
        }
        dbgLijst->scrollTo(index);
    }
    m_placing = false;
    // Brings GeselecteerdId in line with the highlight just set.
    GeselecteerdId = HighlightedId();
}

// A row the operator moves to becomes the only highlighted one.
void frmLijst::SelectCurrentRowOnly()
{
    const QModelIndex current = dbgLijst->currentIndex();
    if (!m_placing && current.isValid()) {
        dbgLijst->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void frmLijst::tlbLijst_ButtonClick(int index)
{
    switch (index) {
        case 1:
            // Asks the editor for a new user; GebruikerId is left as it is.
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
    GeselecteerdId = HighlightedId();
    if (GeselecteerdId == 0) {
        m_services.messages.Show(this, "Kies eerst de te verwijderen gebruiker !", "Foutmelding",
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        return;
    }
    // The record source's criterion for the chosen user, e.g. "id=42".
    const std::string criterion = "id=" + std::to_string(GeselecteerdId);
    try {
        if (datUsers.RecordCount() > 0) {
            datUsers.MoveFirst();
            datUsers.FindFirst(criterion);
            // The question comes only when the user is found in the record source.
            if (!datUsers.NoMatch()
                && m_services.messages.Show(this, "Bent U zeker dat U deze gebruiker wenst te verwijderen ? ",
                                            "Gebruiker verwijderen", MessageIcon::Question, MessageButtons::YesNo)
                    == MessageAnswer::Yes) {
                datUsers.Delete();
                // Vernieuw then makes the next user current, without a highlight.
                Vernieuw();
            }
        }
    } catch (const DatabaseError& error) {
        ReportDatabaseError(error);
    }
    // Every attempt ends with nobody chosen: the next delete needs a new choice.
    ShowRow(dbgLijst->currentIndex().row(), false);
    GeselecteerdId = 0;
}

void frmLijst::Afdrukken()
{
    // The report reads users.mdb in the database folder itself, and the report file comes from the
    // report folder.
    RunReportOnScreen(rptPrint, m_services.messages, this,
                      QString::fromStdString(FileIn(m_state.ReportFolder, "telefoon.rpt")),
                      QString::fromStdString(FileIn(m_state.DatabasePath, "users.mdb")));
}

void frmLijst::Positioneer(const std::int64_t& Sleutel)
{
    // Painting is off while the row moves, so the grid shows only the end result, with the found
    // row centred.
    dbgLijst->setUpdatesEnabled(false);
    const auto found = RowOf(Sleutel);
    ShowRow(found.value_or(0), found.has_value());
    if (found) {
        dbgLijst->scrollTo(m_model->index(*found, 1), QAbstractItemView::PositionAtCenter);
    }
    dbgLijst->setUpdatesEnabled(true);
}

} // namespace gb
