/*
 * Editor window for one row of the Users table. The constructor builds the controls; Form_Load
 * must run next, because it makes the Encryptie and points datUsers at the database. Fill writes
 * the current row into the controls, and cmdSave_Click checks the form and writes it back through
 * Store. The steps share m_isNew and m_shownId (which row a save goes to), m_asRead (the row as
 * last read, expected on save to catch another writer), m_storedNames (when the radio name is
 * remade) and m_snapshot (what counts as unsaved). Navigating, Escape and closing all pass through
 * MayLeave before the shown user is given up.
 */
#include "frmUsers.h"

#include "components/encryptie.h"
#include "editor/navigation_bar.h"
#include "editor/user_form.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/change_log.h"
#include "users/database_error.h"
#include "users/frmLijst.h"
#include "users/row_check.h"
#include "users/schema.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <sodium.h>

namespace gb {
namespace {

constexpr const char* Title = "Gebruikers detail";
// Row headings of the hour grid, Monday first; also used in the tooltips of each day's buttons.
constexpr std::array<const char*, Days> DayNames
    = {"Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag", "Zondag"};

QLineEdit* MakeBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

std::string Text(const QLineEdit* box)
{
    return box->text().toStdString();
}

// A Null field and an empty stored text both show as an empty box.
QString FieldText(const FieldValue& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

QString LoginDateText(const QString& stored)
{
    // Three formats are tried in turn: the stored 'yyyy-MM-dd HH:mm:ss', then ISO 8601 with a T
    // between date and time, then a bare date read as midnight. Text that fits none is shown as
    // stored.
    QDateTime moment = QDateTime::fromString(stored, "yyyy-MM-dd HH:mm:ss");
    if (!moment.isValid()) {
        moment = QDateTime::fromString(stored, Qt::ISODate);
    }
    if (!moment.isValid()) {
        const QDate date = QDate::fromString(stored, "yyyy-MM-dd");
        if (!date.isValid()) {
            return stored;
        }
        moment = QDateTime(date, QTime(0, 0));
    }
    const QLocale locale;
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // A short locale format with a two-digit year, such as dd/MM/yy, is widened to dd/MM/yyyy.
    if (!dateFormat.contains("yyyy")) {
        dateFormat.replace("yy", "yyyy");
    }
    const QString date = locale.toString(moment.date(), dateFormat);
    // Midnight is shown as the date alone, so a bare stored date gets no 00:00:00.
    if (moment.time() == QTime(0, 0)) {
        return date;
    }
    return date + " " + locale.toString(moment.time(), "HH:mm:ss");
}

frmUsers::frmUsers(AppState& state, Services& services, WindowHost& host)
    : m_state(state)
    , m_services(services)
    , m_host(host)
{
    setObjectName("frmUsers");
    setWindowTitle(Title);
    setWindowIcon(QIcon(":/icons/users.svg"));

    Frame1 = new QGroupBox("Gegevens", this);
    Frame1->setObjectName("Frame1");
    tabSec = new QTabWidget(Frame1);
    tabSec->setObjectName("tabSec");
    tabSec->addTab(CreateSecurityTab(), "Security");
    tabSec->addTab(CreateHoursTab(), "Toegangsuren");
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(CreateGegevens());
    frameLayout->addWidget(tabSec, 1);

    // The bar moves through datUsers and each move refills the window. Errors of a move are shown
    // rather than thrown out of the bar.
    sdbUsers = new NavigationBar(datUsers, this);
    connect(sdbUsers, &NavigationBar::Moved, this, [this] { ToonUser(); });
    sdbUsers->Failed = [this](const std::exception& error) { ShowError(error); };

    cmdSave = MakePictureButton(this, "cmdSave", {"Bewaar de wijzigingen", ":/icons/save.svg"});
    cmdExit = MakePictureButton(this, "cmdExit", {"Verlaat dit scherm", ":/icons/exit.svg"});
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Ctrl+S saves while the keyboard is in the editor, not while it is in another window.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        // As a click on the save button does, the shortcut leaves a name box first.
        if (focusWidget() == txtVoornaam || focusWidget() == txtAchternaam) {
            FillRadioName();
        }
        cmdSave_Click();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdExit);
    buttons->addStretch(1);
    scrGegevens = new QScrollArea(this);
    scrGegevens->setObjectName("scrGegevens");
    scrGegevens->setWidget(Frame1);
    scrGegevens->setWidgetResizable(true);
    scrGegevens->setFrameShape(QFrame::NoFrame);
    scrGegevens->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scrGegevens, 1);
    layout->addWidget(sdbUsers);
    layout->addLayout(buttons);
    // Tab order and keys refer to every control, so they are set only once all of them exist, the
    // bar and buttons included.
    SetTabOrder();
    CreateKeys();
}

void frmUsers::CreateKeys()
{
    ShowKeys(cmdSave, {QKeySequence::Save});
    ShowKeys(cmdExit, {QKeySequence(Qt::Key_Escape), CloseKey});
    // Escape goes through MayLeave, as does every move of the navigation bar, so typed changes are
    // asked about whichever way the shown user is replaced.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, [this] { LeaveByKey(); });
    sdbUsers->MayMove = [this] { return MayLeave(); };
    LetCloseKeyPass(this);
}

QSize frmUsers::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const QSize frame = Frame1->sizeHint().expandedTo(Frame1->minimumSizeHint());
    const int width = std::max(frame.width(), sdbUsers->sizeHint().width()) + margins.left() + margins.right();
    // The outer layout has three rows (frame, navigation bar, buttons) with two gaps between them.
    // The button row is taken to be as high as the save button.
    const int height = frame.height() + sdbUsers->sizeHint().height() + cmdSave->sizeHint().height() + 2 * spacing
        + margins.top() + margins.bottom();
    return {width, height};
}

// A window larger than the work area would put its navigation bar and buttons out of reach: it opens no larger
// than the area, and the frame "Gegevens" scrolls.
void frmUsers::FitInWorkArea()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) {
        return;
    }
    const QSize room = sub->mdiArea()->viewport()->size();
    // The difference in size between the subwindow and this widget is its frame and title bar; it
    // is added so the whole window fits.
    const QSize frame = sub->size() - size();
    QSize wanted = sizeHint() + frame;
    if (wanted.height() > room.height()) {
        // The frame scrolls: its scroll bar takes room beside it.
        wanted.rwidth() += scrGegevens->verticalScrollBar()->sizeHint().width();
    }
    sub->resize(wanted.boundedTo(room));
    // The frame's layout may want more height at that width than its size hint said: give what is left.
    if (const int more = scrGegevens->verticalScrollBar()->maximum(); isVisible() && more > 0) {
        sub->resize(sub->width(), std::min(room.height(), sub->height() + more));
    }
    // Moves the window back inside the area without resizing it. With room 800 wide, a window 600
    // wide at x 300 moves to x 200; one wider than the room goes to 0.
    sub->move(std::min(sub->x(), std::max(0, room.width() - sub->width())),
              std::min(sub->y(), std::max(0, room.height() - sub->height())));
}

frmUsers::~frmUsers() = default;

QWidget* frmUsers::CreateGegevens()
{
    auto* page = new QWidget(Frame1);
    txtVoornaam = MakeBox(page, "txtVoornaam");
    txtAchternaam = MakeBox(page, "txtAchternaam");
    txtRadionaam = MakeBox(page, "txtRadionaam");
    txtAdres = MakeBox(page, "txtAdres");
    txtPostcode = MakeBox(page, "txtPostcode");
    txtGemeente = MakeBox(page, "txtGemeente");
    txtTelefoon = MakeBox(page, "txtTelefoon");
    txtGSM = MakeBox(page, "txtGSM");
    txtEmail = MakeBox(page, "txtEmail");
    txtFunktie = MakeBox(page, "txtFunktie");
    txtOpmerking = new QPlainTextEdit(page);
    txtOpmerking->setObjectName("txtOpmerking");
    txtOpmerking->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the comments box instead of typing a tab character.
    txtOpmerking->setTabChangesFocus(true);
    txtOpmerking->setFixedHeight(txtOpmerking->fontMetrics().lineSpacing() * 3 + 12);
    for (QLineEdit* name : {txtVoornaam, txtAchternaam}) {
        // The filter remakes the radio name when focus leaves either name box.
        name->installEventFilter(this);
    }

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    // A row without a right-hand box lets its box span columns 1 to 3.
    auto row = [&](int at, const char* caption, QWidget* box, const char* rightCaption = nullptr,
                   QWidget* rightBox = nullptr) {
        grid->addWidget(MakeLabel(page, caption, box), at, 0);
        grid->addWidget(box, at, 1, 1, rightBox ? 1 : 3);
        if (rightBox) {
            grid->addWidget(MakeLabel(page, rightCaption, rightBox), at, 2);
            grid->addWidget(rightBox, at, 3);
        }
    };
    row(0, "Voornaam", txtVoornaam, "Achternaam", txtAchternaam);
    row(1, "Radionaam", txtRadionaam);
    row(2, "Adres", txtAdres);
    row(3, "Postcode", txtPostcode, "Gemeente", txtGemeente);
    row(4, "Telefoon", txtTelefoon, "GSM", txtGSM);
    row(5, "e-mail", txtEmail);
    row(6, "Funktie", txtFunktie);
    row(7, "Opmerking", txtOpmerking);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

QWidget* frmUsers::CreateSecurityTab()
{
    auto* page = new QWidget;
    cobFunktie = new QComboBox(page);
    cobFunktie->setObjectName("cobFunktie");
    cobFunktie->setEditable(true);
    cobFunktie->addItems({"NONE", "DJ-1", "DJ-2", "DJ-3", "BOSS"});
    cobFunktie->setCurrentIndex(-1);
    // With NoInsert, a typed level is kept as the combo's text for the save but is never added to
    // the list. Index -1 starts the combo empty.
    cobFunktie->setInsertPolicy(QComboBox::NoInsert);
    // Typed text is taken as it stands: no completion to a list item.
    cobFunktie->setCompleter(nullptr);
    txtPaswoord = MakeBox(page, "txtPaswoord");
    txtPaswoord->setEchoMode(QLineEdit::Password);
    txtPaswoord->setStyleSheet("lineedit-password-character: 42;");
    txtLogins = MakeBox(page, "txtLogins");
    txtLogdate = MakeBox(page, "txtLogdate");
    for (QLineEdit* shown : {txtLogins, txtLogdate}) {
        // Login count and date are display only: read-only and unfocusable, so Tab skips them, and
        // Snapshot leaves them out.
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    // Wide enough for a date and time in full.
    txtLogdate->setMinimumWidth(txtLogdate->fontMetrics().horizontalAdvance("88/88/8888 88:88:88") + 24);
    auto* grid = new QGridLayout(page);
    grid->addWidget(MakeLabel(page, "Toegangsniveau", cobFunktie), 0, 0);
    grid->addWidget(cobFunktie, 0, 1);
    grid->addWidget(MakeLabel(page, "Paswoord", txtPaswoord), 1, 0);
    grid->addWidget(txtPaswoord, 1, 1);
    grid->addWidget(MakeLabel(page, "Aantal logins", txtLogins), 2, 0);
    grid->addWidget(txtLogins, 2, 1);
    grid->addWidget(MakeLabel(page, "Laatste login", txtLogdate), 3, 0);
    grid->addWidget(txtLogdate, 3, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* frmUsers::CreateHoursTab()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        auto* heading = new QLabel(QString("%1").arg(hour, 2, 10, QChar('0')), page);
        heading->setObjectName(QString("Label17_%1").arg(hour));
        heading->setAlignment(Qt::AlignCenter);
        heading->setCursor(Qt::PointingHandCursor);
        heading->setToolTip(QString("Uur %1 voor de hele week aan of uit").arg(hour, 2, 10, QChar('0')));
        // A label has no click signal, so the filter turns a mouse release on a heading into
        // Label17_Click for that hour.
        heading->installEventFilter(this);
        grid->addWidget(heading, 0, hour + 1);
        Label17[hour] = heading;
    }
    for (int day = 0; day < Days; ++day) {
        auto* heading = new QLabel(DayNames[day], page);
        heading->setObjectName(QString("Label16_%1").arg(day));
        grid->addWidget(heading, day + 1, 0);
        Label16[day] = heading;
        for (int hour = 0; hour < HoursPerDay; ++hour) {
            // The boxes are kept day by day in one array: day 1 (Dinsdag), hour 3 is index
            // HoursPerDay + 3. ReadGrid and WriteGrid rely on this layout.
            const int index = day * HoursPerDay + hour;
            auto* box = new QCheckBox(page);
            box->setObjectName(QString("chkMa_%1").arg(index));
            grid->addWidget(box, day + 1, hour + 1, Qt::AlignCenter);
            chkMa[index] = box;
        }
        cmdSet[day] = new QPushButton("X", page);
        cmdSet[day]->setObjectName(QString("cmdSet_%1").arg(day));
        cmdSet[day]->setToolTip(QString("%1: de hele dag toegang").arg(DayNames[day]));
        cmdReset[day] = new QPushButton(QString(), page);
        cmdReset[day]->setObjectName(QString("cmdReset_%1").arg(day));
        cmdReset[day]->setToolTip(QString("%1: de hele dag geen toegang").arg(DayNames[day]));
        for (QPushButton* button : {cmdSet[day], cmdReset[day]}) {
            button->setFixedSize(22, 20);
        }
        connect(cmdSet[day], &QPushButton::clicked, this, [this, day] { cmdSet_Click(day); });
        connect(cmdReset[day], &QPushButton::clicked, this, [this, day] { cmdReset_Click(day); });
        // Each day's set and reset buttons sit after its hour columns; the stretch column after
        // them keeps the grid to the left.
        grid->addWidget(cmdSet[day], day + 1, HoursPerDay + 1);
        grid->addWidget(cmdReset[day], day + 1, HoursPerDay + 2);
    }
    grid->setRowStretch(Days + 1, 1);
    grid->setColumnStretch(HoursPerDay + 3, 1);
    return page;
}

void frmUsers::SetTabOrder()
{
    // The text boxes come first in reading order, then the level and password on the Security tab.
    const std::array<QWidget*, 13> order
        = {txtVoornaam, txtAchternaam, txtRadionaam, txtAdres,     txtPostcode, txtGemeente, txtTelefoon,
           txtGSM,      txtEmail,      txtFunktie,   txtOpmerking, cobFunktie,  txtPaswoord};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    // Then the hours, the navigation bar and the buttons, in reading order.
    QWidget* last = txtPaswoord;
    const auto follow = [&last](QWidget* next) {
        setTabOrder(last, next);
        last = next;
    };
    follow(tabSec->tabBar());
    for (int day = 0; day < Days; ++day) {
        for (int hour = 0; hour < HoursPerDay; ++hour) {
            follow(chkMa[day * HoursPerDay + hour]);
        }
        follow(cmdSet[day]);
        follow(cmdReset[day]);
    }
    for (QWidget* button : sdbUsers->Buttons()) {
        follow(button);
    }
    follow(cmdSave);
    follow(cmdExit);
}

bool frmUsers::Form_Load()
{
    try {
        // Made first, because Fill (through ShowPassword) and every save need it. closeEvent asks
        // about changes only while it exists.
        m_encryptie = std::make_unique<Encryptie>();
        m_encryptie->ZetSleutel(SysteemSleutel);
        datUsers.DatabaseName(UsersDatabaseFile(m_state.DatabasePath));
        datUsers.LogChanges(CurrentAuthor(WindowsProgramName), m_encryptie.get());
        // For a new user the window stays empty; otherwise Invullen looks up the user named in
        // m_state.
        datUsers.Refresh();
        m_isNew = m_state.NieuweGebruiker;
        if (!m_isNew) {
            Invullen();
        }
    } catch (const std::exception& error) {
        ShowError(error);
        return false;
    }
    // Runs only after a successful load. The snapshot is taken after filling, so a freshly shown
    // user does not count as changed.
    sdbUsers->Sync();
    TakeFocus();
    KeepSnapshot();
    FitInWorkArea();
    return true;
}

void frmUsers::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The work area has placed the window by now: keep it inside.
    if (!event->spontaneous()) {
        FitInWorkArea();
    }
}

void frmUsers::HandOverAgain()
{
    // Clears the window only when a new user is asked for while a stored one is shown. A window
    // already empty for a new user keeps what was typed.
    if (m_state.NieuweGebruiker && !m_isNew) {
        ShowEmpty();
    }
}

// As the window opens for a new user: every control empty, the rows run again with the first one current.
void frmUsers::ShowEmpty()
{
    TakeFocus();
    for (QLineEdit* box : {txtVoornaam, txtAchternaam, txtRadionaam, txtAdres, txtPostcode, txtGemeente, txtTelefoon,
                           txtGSM, txtEmail, txtFunktie, txtPaswoord, txtLogins, txtLogdate}) {
        box->clear();
    }
    txtOpmerking->clear();
    cobFunktie->setCurrentIndex(-1);
    cobFunktie->clearEditText();
    WriteGrid(HourGrid {});
    DagUren = {};
    // With no shown id, no as-read row and no stored names, the next save adds a row, expects
    // nothing, and always remakes the radio name.
    m_isNew = true;
    m_shownId.reset();
    m_storedNames.reset();
    m_asRead.reset();
    try {
        // A failed refresh is shown, but the window is still cleared and the snapshot is still
        // taken.
        datUsers.Refresh();
    } catch (const std::exception& error) {
        ShowError(error);
    }
    sdbUsers->Sync();
    KeepSnapshot();
}

// The cursor goes to the first box, before the window is filled: leaving a name box fills the radio name from
// the names it holds, which must be those of the user shown before, not of the one about to be shown.
void frmUsers::TakeFocus()
{
    txtVoornaam->setFocus();
}

std::optional<std::int64_t> frmUsers::CurrentId() const
{
    return datUsers.CurrentId();
}

void frmUsers::Invullen()
{
    // Compares the id column with the GebruikerId handed over in m_state, e.g. "id=12".
    const std::string criterion = "id=" + std::to_string(m_state.GebruikerId);
    // With no rows or no match, the controls stay empty and m_shownId unset, so a save adds a new
    // row (BeginPendingRow).
    if (datUsers.Eof()) {
        return;
    }
    datUsers.FindFirst(criterion);
    if (datUsers.NoMatch()) {
        return;
    }
    Fill();
}

void frmUsers::ToonUser()
{
    TakeFocus();
    try {
        Fill();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

// Column names paired with their boxes; Fill, ControlForColumn and StoredUserChanged all go
// through this one list.
std::array<std::pair<std::string_view, QLineEdit*>, 10> frmUsers::LineBoxes() const
{
    return {{
        {"voornaam", txtVoornaam},
        {"achternaam", txtAchternaam},
        {"radionaam", txtRadionaam},
        {"adres", txtAdres},
        {"postcode", txtPostcode},
        {"gemeente", txtGemeente},
        {"tel", txtTelefoon},
        {"gsm", txtGSM},
        {"email", txtEmail},
        {"funktie", txtFunktie},
    }};
}

// Every control is written on each fill, so that nothing of a user shown before survives; a Null field
// leaves its control empty. The row is read as it is stored now, not as it was when the rows were listed.
void frmUsers::Fill()
{
    datUsers.Resync();
    for (const auto& [field, box] : LineBoxes()) {
        box->setText(FieldText(datUsers.Fields(field)));
    }
    txtOpmerking->setPlainText(FieldText(datUsers.Fields("opmerking")));
    cobFunktie->setCurrentText(FieldText(datUsers.Fields("level")));
    const FieldValue logins = datUsers.Fields("aantal_logins");
    txtLogins->setText(FieldText(logins));
    const FieldValue lastLogin = datUsers.Fields("laatste_login");
    txtLogdate->setText(lastLogin ? LoginDateText(QString::fromStdString(*lastLogin)) : QString());
    LoadSchedule();
    // Records which row is shown, the names that keep its radio name, and the whole row as read,
    // which Store later passes to datUsers.Expect.
    m_isNew = false;
    m_shownId = CurrentId();
    m_storedNames.emplace(txtVoornaam->text(), txtAchternaam->text());
    m_asRead = datUsers.CurrentRow();
    // The password is shown after m_asRead is taken. KeepSnapshot comes last, so the decrypted
    // password is part of the snapshot.
    ShowPassword(datUsers.Fields("paswoord"));
    // A value longer than its box shows its start.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->setCursorPosition(0);
    }
    KeepSnapshot();
}

void frmUsers::ShowPassword(const FieldValue& stored)
{
    // Cleared first, so a Null or undecryptable password leaves the box empty instead of showing
    // the previous user's.
    txtPaswoord->clear();
    if (!stored) {
        return;
    }
    try {
        std::string plain = m_encryptie->Ontsleutel(*stored, "");
        txtPaswoord->setText(QString::fromStdString(plain));
        // The local plaintext is wiped once it has been copied into the box.
        sodium_memzero(plain.data(), plain.size());
    } catch (const ScrambleError&) {
        m_services.messages.Show(this,
                                 "Het opgeslagen paswoord van deze gebruiker kan niet ontsleuteld worden.\n\n"
                                 "Het blijft ongewijzigd tot u een nieuw paswoord ingeeft en bewaart.",
                                 Title, MessageIcon::Exclamation, MessageButtons::Ok);
    }
}

void frmUsers::LoadSchedule()
{
    // DagUren keeps the day strings as loaded; the grid shows the same hours as check boxes.
    DagUren = LoadDays(datUsers.Row());
    WriteGrid(GridFromDays(DagUren));
}

HourGrid frmUsers::ReadGrid() const
{
    HourGrid grid {};
    for (int i = 0; i < GridSize; ++i) {
        grid[i] = chkMa[i]->isChecked();
    }
    return grid;
}

void frmUsers::WriteGrid(const HourGrid& grid)
{
    for (int i = 0; i < GridSize; ++i) {
        chkMa[i]->setChecked(grid[i]);
    }
}

void frmUsers::cmdSet_Click(int index)
{
    // SetDay changes a copy of the grid, which is then written back. ResetDay and ToggleHour below
    // work the same way.
    HourGrid grid = ReadGrid();
    SetDay(grid, index);
    WriteGrid(grid);
}

void frmUsers::cmdReset_Click(int index)
{
    HourGrid grid = ReadGrid();
    ResetDay(grid, index);
    WriteGrid(grid);
}

void frmUsers::Label17_Click(int index)
{
    HourGrid grid = ReadGrid();
    ToggleHour(grid, index);
    WriteGrid(grid);
}

bool frmUsers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == txtVoornaam || watched == txtAchternaam)) {
        // Leaving the box for another control; not switching to another program or opening a popup menu.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            FillRadioName();
        }
    }
    // A release on an hour heading is consumed (returns true). Everything else, focus-out
    // included, goes on to normal handling.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int hour = 0; hour < HoursPerDay; ++hour) {
            if (watched == Label17[hour]) {
                Label17_Click(hour);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A stored user whose names are still as stored keeps its own radio name (a DJ may go on air as "Nachtuil"):
// only names that were typed or changed make the radio name anew.
void frmUsers::FillRadioName()
{
    // For a new user m_storedNames is empty, so the radio name is always remade. Stored names A
    // and B with typed A and C remake it; typing B back keeps the stored radio name.
    if (m_storedNames && m_storedNames->first == txtVoornaam->text()
        && m_storedNames->second == txtAchternaam->text()) {
        return;
    }
    txtRadionaam->setText(QString::fromStdString(RadioNameFrom(Text(txtVoornaam), Text(txtAchternaam))));
}

QWidget* frmUsers::ControlFor(int field) const
{
    switch (static_cast<FormField>(field)) {
        case FormField::Voornaam:
            return txtVoornaam;
        case FormField::Achternaam:
            return txtAchternaam;
        case FormField::Radionaam:
            return txtRadionaam;
        case FormField::Level:
            return cobFunktie;
        case FormField::Paswoord:
            return txtPaswoord;
    }
    // A field not handled above falls back to the first name box.
    return txtVoornaam;
}

QWidget* frmUsers::ControlForColumn(std::string_view column) const
{
    for (const auto& [name, box] : LineBoxes()) {
        if (name == column) {
            return box;
        }
    }
    // A column with no line box, other than level or paswoord, falls back to the first name box.
    return column == "level"   ? static_cast<QWidget*>(cobFunktie)
        : column == "paswoord" ? static_cast<QWidget*>(txtPaswoord)
                               : static_cast<QWidget*>(txtVoornaam);
}

// Starts the pending row: a new one for a new user, or the user on display. A window that shows nobody
// (the user was not found) adds a new one rather than change whichever row happens to be current.
bool frmUsers::BeginPendingRow()
{
    if (m_isNew || !m_shownId) {
        datUsers.AddNew();
        return true;
    }
    // The shown user is found by id rather than trusted to still be the current row.
    datUsers.FindFirst("id=" + std::to_string(*m_shownId));
    if (datUsers.NoMatch()) {
        m_services.messages.Show(this,
                                 "Deze gebruiker bestaat niet meer in de database: hij is intussen verwijderd. Er is "
                                 "niets bewaard.",
                                 Title, MessageIcon::Exclamation, MessageButtons::Ok);
        return false;
    }
    // Edit starts the change on the found row; the caller then writes the fields into it and calls
    // Update.
    datUsers.Edit();
    return true;
}

UserForm frmUsers::FormShown() const
{
    UserForm form;
    form.voornaam = Text(txtVoornaam);
    form.achternaam = Text(txtAchternaam);
    form.radionaam = Text(txtRadionaam);
    form.adres = Text(txtAdres);
    form.postcode = Text(txtPostcode);
    form.gemeente = Text(txtGemeente);
    form.tel = Text(txtTelefoon);
    form.gsm = Text(txtGSM);
    form.email = Text(txtEmail);
    form.funktie = Text(txtFunktie);
    form.opmerking = txtOpmerking->toPlainText().toStdString();
    form.level = cobFunktie->currentText().toStdString();
    form.paswoord = Text(txtPaswoord);
    form.hours = ReadGrid();
    return form;
}

void frmUsers::cmdSave_Click()
{
    const UserForm form = FormShown();
    // The checks come before the pending row is begun, so that a failed check leaves the rows as they were.
    if (const auto missing = FirstMissing(form)) {
        m_services.messages.Show(this, missing->message, "Ontbrekende gegevens", MessageIcon::Exclamation,
                                 MessageButtons::Ok);
        QWidget* control = ControlFor(static_cast<int>(missing->field));
        // The control may be on the Security tab, so that tab is made current and the focus lands
        // on a visible control.
        if (tabSec->widget(0)->isAncestorOf(control)) {
            tabSec->setCurrentIndex(0); // the level and the password are on the tab "Security"
        }
        control->setFocus();
        return;
    }
    // A second check, run once every required field is present: a value that will not export is
    // reported on the control of its column.
    if (const auto unexportable = FirstUnexportable(form)) {
        m_services.messages.Show(this, QString::fromStdString(unexportable->message), "Ongeldige gegevens",
                                 MessageIcon::Exclamation, MessageButtons::Ok);
        QWidget* control = ControlForColumn(unexportable->column);
        if (tabSec->widget(0)->isAncestorOf(control)) {
            tabSec->setCurrentIndex(0);
        }
        control->setFocus();
        return;
    }
    try {
        if (!Store(form)) {
            return;
        }
    } catch (const std::exception& error) {
        ShowError(error);
        return;
    }
    // The window now shows a stored row. The next save edits it, expects what was just stored
    // (RememberStored), and keeps its radio name while the names stay unchanged.
    m_isNew = false;
    m_shownId = CurrentId();
    m_storedNames.emplace(txtVoornaam->text(), txtAchternaam->text());
    RememberStored();
    // So a later HandOverAgain does not clear the window for a new user that is now stored.
    m_state.NieuweGebruiker = false;
    sdbUsers->Sync();
    KeepSnapshot();
    // The list is refreshed without maximising, and this window is activated again.
    RefreshList(false);
}

bool frmUsers::Store(const UserForm& form)
{
    // A new user has no row to compare against; a stored user's save expects the row as it was
    // last read.
    std::optional<ReadRow> expected = m_isNew ? std::nullopt : m_asRead;
    // Each pass begins the pending row anew and writes the form into it again before trying
    // Update.
    for (;;) {
        if (!BeginPendingRow()) {
            return false;
        }
        WriteUser(form, datUsers.Row(), *m_encryptie);
        if (expected && m_shownId) {
            // With an expectation set, Update throws WriteConflict when the stored row no longer
            // matches it.
            datUsers.Expect(*expected);
        }
        try {
            datUsers.Update();
            // DagUren follows the saved hours only after Update has succeeded.
            DagUren = UurNaarString(form.hours);
            return true;
        } catch (const WriteConflict& conflict) {
            const MessageAnswer answer = m_services.messages.Show(
                this,
                QString::fromStdString(conflict.what())
                    + "\n\nJa: hun wijziging houden en tonen (uw wijzigingen vervallen).\nNee: uw gegevens erover "
                      "bewaren.\nAnnuleren: terug naar het bewerken (er is niets bewaard).",
                "Gebruiker intussen gewijzigd", MessageIcon::Question, MessageButtons::YesNoCancel);
            // Yes drops the typed changes and shows the other writer's row; the save then reports
            // failure, so the caller keeps its state.
            if (answer == MessageAnswer::Yes) {
                datUsers.FindFirst("id=" + std::to_string(conflict.id()));
                if (!datUsers.NoMatch()) {
                    TakeFocus();
                    Fill();
                    sdbUsers->Sync();
                }
                return false;
            }
            // Cancel, or closing the question, returns with nothing stored and the typed values
            // still in the window.
            if (answer != MessageAnswer::No) {
                return false;
            }
            // Ours over theirs: what is stored now is what this save expects, so that a third writer is still caught.
            expected = conflict.stored();
        }
    }
}

void frmUsers::StoredUserChanged()
{
    // Merging needs a stored user with a row as read; a new or empty window has nothing to
    // compare.
    if (m_isNew || !m_shownId || !m_asRead) {
        return;
    }
    try {
        datUsers.FindFirst("id=" + std::to_string(*m_shownId));
        if (datUsers.NoMatch()) {
            return; // deleted meanwhile: the save says so
        }
        datUsers.Resync();
        const ReadRow stored = datUsers.CurrentRow();
        const UserForm typed = FormShown();
        ReadRow& asRead = *m_asRead;
        // valueOf and take require the column to be present in both rows.
        const auto valueOf = [](const ReadRow& row, std::string_view column) {
            return std::ranges::find(row, column, &ReadRow::value_type::first)->second;
        };
        // take sets one column's as-read value to the stored value. A column the operator changed
        // keeps its old as-read value.
        const auto take = [&](std::string_view column) {
            std::ranges::find(asRead, column, &ReadRow::value_type::first)->second = valueOf(stored, column);
        };
        const auto setText = [this](std::string_view column, const QString& text) {
            if (column == "opmerking") {
                txtOpmerking->setPlainText(text);
            } else if (column == "level") {
                cobFunktie->setCurrentText(text);
            } else {
                const auto boxes = LineBoxes();
                std::ranges::find(boxes, column, &std::pair<std::string_view, QLineEdit*>::first)
                    ->second->setText(text);
            }
        };
        // A box still as it was read takes the stored value; one the operator changed keeps its text.
        for (const UserTextField& field : UserTextFields) {
            // A Null as-read value compares as empty text, matching what FieldText put in the box.
            if (typed.*field.member == valueOf(asRead, field.column).value_or("")) {
                setText(field.column, FieldText(valueOf(stored, field.column)));
                take(field.column);
            }
        }
        // A Null password reads as empty text. One that cannot be decrypted gives no value, and
        // the box is then left alone.
        const auto plain = [this](const FieldValue& scrambled) -> std::optional<std::string> {
            if (!scrambled) {
                return std::string();
            }
            try {
                return m_encryptie->Ontsleutel(*scrambled, "");
            } catch (const ScrambleError&) {
                return std::nullopt;
            }
        };
        std::optional<std::string> readPassword = plain(valueOf(asRead, "paswoord"));
        std::optional<std::string> storedPassword = plain(valueOf(stored, "paswoord"));
        // The stored password is taken only when both decrypt and the box still holds the as-read
        // password.
        if (readPassword && storedPassword && typed.paswoord == *readPassword) {
            txtPaswoord->setText(QString::fromStdString(*storedPassword));
            take("paswoord");
        }
        for (std::optional<std::string>* secret : {&readPassword, &storedPassword}) {
            if (*secret) {
                sodium_memzero((*secret)->data(), (*secret)->size());
            }
        }
        // Days are compared as day strings. A day the operator did not change takes the stored
        // hours, and DagUren follows it; changed days keep the grid as typed.
        DayStrings days = UurNaarString(typed.hours);
        for (int day = 0; day < Days; ++day) {
            const char* column = DayFieldsSave[day];
            if (days[day] == LoadDay(valueOf(asRead, column))) {
                days[day] = LoadDay(valueOf(stored, column));
                DagUren[day] = days[day];
                take(column);
            }
        }
        WriteGrid(GridFromDays(days));
        // Login count and date are display only and always show the stored values.
        const FieldValue logins = datUsers.Fields("aantal_logins");
        txtLogins->setText(FieldText(logins));
        const FieldValue lastLogin = datUsers.Fields("laatste_login");
        txtLogdate->setText(lastLogin ? LoginDateText(QString::fromStdString(*lastLogin)) : QString());
        // A name box left as read has already taken the stored value above. The stored names
        // become the ones that keep the radio name only when both as-read names equal the stored
        // ones.
        if (valueOf(asRead, "voornaam") == valueOf(stored, "voornaam")
            && valueOf(asRead, "achternaam") == valueOf(stored, "achternaam")) {
            m_storedNames.emplace(FieldText(valueOf(stored, "voornaam")), FieldText(valueOf(stored, "achternaam")));
        }
        sdbUsers->Sync();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void frmUsers::RememberStored()
{
    // With no current row there is nothing to expect, so the next save compares against nothing.
    if (datUsers.Eof()) {
        m_asRead.reset();
        return;
    }
    // Rereads the row after the save, so m_asRead holds what is stored now.
    datUsers.Resync();
    m_asRead = datUsers.CurrentRow();
}

void frmUsers::RefreshList(bool maximise)
{
    // An open list is refreshed; otherwise it is opened. If it cannot be opened, nothing more
    // happens.
    frmLijst* list = m_host.Open<frmLijst>();
    if (!list) {
        list = m_host.Show<frmLijst>();
        if (!list) {
            return;
        }
    } else {
        list->Vernieuw();
    }
    // Maximising brings the list forward on leaving; after a save, the editor is kept in front
    // instead.
    if (maximise) {
        m_host.Maximise(list);
    } else {
        m_host.Activate(this);
    }
}

void frmUsers::cmdExit_Click()
{
    // Set before Unload, so closeEvent does not ask about changes a second time.
    m_leaving = true;
    PositionList();
    m_host.Unload(this);
}

void frmUsers::PositionList()
{
    // The list is positioned only when a row is current. Errors there are shown but do not stop
    // the exit.
    if (const auto id = CurrentId()) {
        try {
            RefreshList(true);
            if (frmLijst* list = m_host.Open<frmLijst>()) {
                list->Positioneer(*id);
            }
        } catch (const std::exception& error) {
            ShowError(error);
        }
    }
}

void frmUsers::LeaveByKey()
{
    // Escape leaves only when MayLeave allows it.
    if (MayLeave()) {
        cmdExit_Click();
    }
}

std::string frmUsers::Snapshot() const
{
    std::string values;
    for (const QLineEdit* box : {txtVoornaam, txtAchternaam, txtRadionaam, txtAdres, txtPostcode, txtGemeente,
                                 txtTelefoon, txtGSM, txtEmail, txtFunktie, txtPaswoord}) {
        // Values are trimmed, so spaces added or removed at the ends are not a change. The NUL
        // after each value keeps "ab","" apart from "a","b". The password is in here as plain
        // text.
        values += box->text().trimmed().toStdString() + '\0';
    }
    values += txtOpmerking->toPlainText().trimmed().toStdString() + '\0'
        + cobFunktie->currentText().trimmed().toStdString() + '\0';
    // One '1' or '0' per hour box, in grid order.
    for (const QCheckBox* box : chkMa) {
        values += box->isChecked() ? '1' : '0';
    }
    return values;
}

void frmUsers::KeepSnapshot()
{
    if (!m_snapshot.empty()) {
        // The old snapshot holds the plain password, so it is wiped before being replaced.
        sodium_memzero(m_snapshot.data(), m_snapshot.size());
    }
    m_snapshot = Snapshot();
}

bool frmUsers::HasUnsavedChanges() const
{
    std::string now = Snapshot();
    const bool changed = now != m_snapshot;
    // The fresh snapshot is wiped too once it has been compared.
    sodium_memzero(now.data(), now.size());
    return changed;
}

bool frmUsers::MayLeave()
{
    if (!HasUnsavedChanges()) {
        return true;
    }
    // Any answer other than Yes lets the window go without saving.
    if (m_services.messages.Show(this, "Wijziging bewaren ? ", Title, MessageIcon::Question, MessageButtons::YesNo)
        != MessageAnswer::Yes) {
        return true;
    }
    // The save may fail a check, hit a conflict or be cancelled. The window may be left only if
    // nothing unsaved remains afterwards.
    cmdSave_Click();
    return !HasUnsavedChanges();
}

// The frame's close button, Ctrl+W and the closing of the main window: typed changes are asked about first, and a
// save that fails keeps the window open; then the list is put on the user, as the exit button does.
void frmUsers::closeEvent(QCloseEvent* event)
{
    // After cmdExit_Click (m_leaving), or once the Encryptie is gone, the window closes without
    // asking.
    if (!m_leaving && m_encryptie) {
        if (!MayLeave()) {
            event->ignore();
            return;
        }
        m_leaving = true;
        // The list is put on the user only when it is already open, since PositionList would
        // otherwise open it.
        if (m_host.Open<frmLijst>()) {
            PositionList();
        }
    }
    // Dropping the Encryptie makes a second close event skip the question. The snapshot's plain
    // password is then wiped.
    m_encryptie.reset();
    if (!m_snapshot.empty()) {
        sodium_memzero(m_snapshot.data(), m_snapshot.size());
    }
    event->accept();
}

void frmUsers::ShowError(const std::exception& error)
{
    gb::ShowError(m_services.messages, this, error, Title);
}

} // namespace gb
