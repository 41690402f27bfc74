/*
 * Lays out a fixed window of check boxes, one per right and access level, reads the stored rights
 * grid into it and writes the grid back on leaving. Form_Load must succeed before cmdStop_Click,
 * since it creates the Encryptie that both the read and the save use, and closeEvent drops it
 * again. Each grid cell is 0, 1 or 2, and 2 shows as a partly checked box that becomes two-state
 * on its first click. When the stored rights could not be read, leaving asks before the save
 * replaces them.
 */
#include "frmLevels.h"

#include "components/encryptie.h"
#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/platform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace gb {
namespace {

constexpr const char* Title = "Toegangsniveaus";

// Positions are given in twips and divided by 15, the twips per pixel at 96 DPI: Twips(5130) is
// 342, and any remainder is dropped.
constexpr int Twips(int twips)
{
    return twips / 15;
}

constexpr QSize ClientSize(Twips(5130), Twips(6930));
constexpr std::array<int, LevelCount> HeaderLeft = {Twips(2430), Twips(3090), Twips(3750), Twips(4410)};
constexpr std::array<int, LevelCount> BoxLeft = {Twips(2520), Twips(3180), Twips(3810), Twips(4470)};
// The top of the boxes of each screen row, 1 to 10.
constexpr std::array<int, RightCount + 1> RowTop
    = {0,           Twips(480),  Twips(1050), Twips(1605), Twips(2175), Twips(2730),
       Twips(3285), Twips(3855), Twips(4410), Twips(4995), Twips(5475)};

// Where each right stands on the screen.
int RightOnScreenRow(int row)
{
    // Returns the first right whose screenRow matches; a row with no right falls back to right 0.
    for (int right = 0; right < RightCount; ++right) {
        if (Rights[right].screenRow == row) {
            return right;
        }
    }
    return 0;
}

} // namespace

frmLevels::frmLevels(AppState& state, Services& services, WindowHost& host)
    : m_state(state)
    , m_services(services)
    , m_host(host)
{
    setObjectName("frmLevels");
    setWindowTitle(Title);
    setWindowIcon(QIcon(":/icons/levels.svg"));
    setFixedSize(ClientSize);
    CreateControls();
    SetTabOrder();
}

frmLevels::~frmLevels() = default;

QSize frmLevels::sizeHint() const
{
    return ClientSize;
}

void frmLevels::CreateControls()
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(8.25);
    for (int level = 0; level < LevelCount; ++level) {
        auto* header = new QLabel(Levels[level].header, this);
        header->setFont(bold);
        header->move(HeaderLeft[level], Twips(150));
    }
    QFont small = font();
    small.setPointSizeF(8);
    const int lineHeight = QFontMetrics(small).lineSpacing();
    for (int right = 0; right < RightCount; ++right) {
        const int top = RowTop[Rights[right].screenRow];
        auto* caption = new QLabel(Rights[right].caption, this);
        caption->setFont(small);
        caption->setWordWrap(true);
        // Centred on its row of boxes, with room for three lines.
        caption->setGeometry(Twips(90), top + Twips(255) / 2 - lineHeight * 3 / 2, Twips(2055), lineHeight * 3);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        for (int level = 0; level < LevelCount; ++level) {
            auto* box = new QCheckBox(this);
            // The name pairs the right's array name with the level index, 0 to 3.
            box->setObjectName(QString("%1_%2").arg(Rights[right].array).arg(level));
            // Each box is Twips(225) + 6 = 21 pixels wide and Twips(255) = 17 pixels high.
            box->setGeometry(BoxLeft[level], top, Twips(225) + 6, Twips(255));
            box->setToolTip(QString("%1: %2").arg(Levels[level].header, Rights[right].caption));
            // A greyed value comes only from the file; the operator's clicks give allowed or not.
            connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
            rights[right][level] = box;
        }
        // The caption's buddy is the level-0 box of its row.
        caption->setBuddy(rights[right][0]);
    }
    cmdStop = MakePictureButton(this, "cmdStop", {"Verlaat dit scherm", ":/icons/exit.svg"});
    cmdStop->setGeometry(Twips(2085), Twips(6000), Twips(1170), Twips(810));
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    // Escape leaves as the exit button does; Ctrl+W is the frame's close, which runs the same closing.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, this, [this] { cmdStop_Click(); });
    ShowKeys(cmdStop, {QKeySequence(Qt::Key_Escape), CloseKey});
}

void frmLevels::SetTabOrder()
{
    std::vector<QWidget*> order;
    for (int level = 0; level < LevelCount; ++level) {
        // Tab order runs down each level column over screen rows 1 to 6 and 10, then to the exit
        // button, then across rows 7 to 9 row by row over the four levels.
        for (int row : {1, 2, 3, 4, 5, 6, 10}) {
            order.push_back(rights[RightOnScreenRow(row)][level]);
        }
    }
    order.push_back(cmdStop);
    for (int row : {7, 8, 9}) {
        for (int level = 0; level < LevelCount; ++level) {
            order.push_back(rights[RightOnScreenRow(row)][level]);
        }
    }
    // Each call links a widget to the next one, so the list order becomes the Tab order.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

bool frmLevels::Form_Load()
{
    // Without a usable database folder, the window reports the problem and returns false before
    // any Encryptie exists.
    if (const auto problem = DatabaseFolderProblem(m_state.DatabasePath)) {
        m_services.messages.Show(this, QString::fromStdString(*problem), Title, MessageIcon::Critical,
                                 MessageButtons::Ok);
        return false;
    }
    m_encryptie = std::make_unique<Encryptie>();
    m_encryptie->ZetSleutel(SysteemSleutel);
    // Zero-initialised, so a failed read leaves every box unchecked.
    RightsGrid grid {};
    try {
        OpenRights(iniLevel, *m_encryptie, m_state.DatabasePath, grid);
    } catch (const std::exception& error) {
        // Marks the file as unreadable, so cmdStop_Click asks before overwriting it.
        m_unreadable = true;
        m_services.messages.Show(this,
                                 QString("De opgeslagen rechten kunnen niet gelezen worden:\n%1\n\nAlle vakjes "
                                         "staan leeg; het bestand blijft ongewijzigd tot u bij het verlaten "
                                         "bevestigt dat het vervangen mag worden.")
                                     .arg(QString::fromStdString(error.what())),
                                 Title, MessageIcon::Exclamation, MessageButtons::Ok);
    }
    ShowGrid(grid);
    GiveFixedDialogBorder(this);
    rights[0][0]->setFocus();
    return true;
}

void frmLevels::ShowGrid(const RightsGrid& grid)
{
    for (int right = 0; right < RightCount; ++right) {
        for (int level = 0; level < LevelCount; ++level) {
            QCheckBox* box = rights[right][level];
            const int value = grid[right][level];
            // Only value 2 makes a box tristate; any value other than 1 or 2 shows unchecked.
            box->setTristate(value == 2);
            box->setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
        }
    }
}

RightsGrid frmLevels::ReadGrid() const
{
    RightsGrid grid {};
    for (int right = 0; right < RightCount; ++right) {
        for (int level = 0; level < LevelCount; ++level) {
            const Qt::CheckState state = rights[right][level]->checkState();
            // The inverse of ShowGrid, so an untouched partly checked box saves as 2 again.
            grid[right][level] = state == Qt::PartiallyChecked ? 2 : state == Qt::Checked ? 1 : 0;
        }
    }
    return grid;
}

void frmLevels::cmdStop_Click()
{
    if (m_unreadable) {
        const QString question = QString("De opgeslagen rechten in \"%1\" konden niet gelezen worden.\n\nWilt u ze "
                                         "vervangen door de rechten in dit scherm?")
                                     .arg(QString::fromStdString(ScrambledRightsFile(m_state.DatabasePath)));
        if (m_services.messages.Show(this, question, Title, MessageIcon::Question, MessageButtons::YesNo)
            != MessageAnswer::Yes) {
            // Answering No leaves without saving, so the unreadable file stays as it is.
            m_host.Unload(this);
            return;
        }
    }
    try {
        SaveRightsLogged(iniLevel, *m_encryptie, m_state.DatabasePath, ReadGrid(), CurrentAuthor(WindowsProgramName));
    } catch (const PlainRightsLeft& saved) {
        m_services.messages.Show(this, QString::fromStdString(saved.what()), Title, MessageIcon::Exclamation,
                                 MessageButtons::Ok);
    } catch (const std::exception& error) {
        m_services.messages.Show(this,
                                 QString("De rechten zijn niet bewaard; de vorige rechten blijven gelden.\n\n%1")
                                     .arg(QString::fromStdString(error.what())),
                                 Title, MessageIcon::Critical, MessageButtons::Ok);
        return;
    }
    m_host.Unload(this);
}

void frmLevels::closeEvent(QCloseEvent* event)
{
    // Drops the Encryptie on every close; a later cmdStop_Click would need Form_Load to run again
    // first.
    m_encryptie.reset();
    event->accept();
}

} // namespace gb
