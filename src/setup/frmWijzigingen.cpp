/*
 * Shows the users change log, read only. The user box holds an id or a radio name, and the two day
 * boxes hold a first and last day. Show turns these into a ChangeFilter and reads the matching
 * entries from the users database file of the current DatabasePath. Each entry becomes one
 * seven-column row of a model shown by the table. Form_Load, the Toon button and Enter in any of
 * the three boxes all go through Show, which rebuilds every row each time.
 */
#include "frmWijzigingen.h"

#include "settings/settings.h"
#include "ui/controls.h"
#include "ui/platform.h"
#include "users/change_log.h"
#include "users/schema.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace gb {
namespace {

constexpr const char* Title = "Wijzigingen";

// A day as typed (JJJJ-MM-DD), nothing for an empty box, or an empty text for one that is no day.
std::optional<std::string> Day(const QLineEdit* box)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QDate day = QDate::fromString(text, "yyyy-MM-dd");
    // A valid day is written back in the same format, so the filter always gets a canonical day
    // text.
    return day.isValid() ? day.toString("yyyy-MM-dd").toStdString() : std::string();
}

} // namespace

frmWijzigingen::frmWijzigingen(AppState& state, Services& services, WindowHost& host)
    : m_state(state)
    , m_services(services)
    , m_host(host)
{
    setObjectName("frmWijzigingen");
    setWindowTitle(Title);
    setWindowIcon(QIcon(":/icons/users.svg"));

    txtGebruiker = new QLineEdit(this);
    txtGebruiker->setObjectName("txtGebruiker");
    txtGebruiker->setPlaceholderText("id of radionaam");
    txtVan = new QLineEdit(this);
    txtVan->setObjectName("txtVan");
    txtVan->setPlaceholderText("JJJJ-MM-DD");
    txtTot = new QLineEdit(this);
    txtTot->setObjectName("txtTot");
    txtTot->setPlaceholderText("JJJJ-MM-DD");
    cmdToon = new QPushButton("Toon", this);
    cmdToon->setObjectName("cmdToon");
    connect(cmdToon, &QPushButton::clicked, this, [this] { cmdToon_Click(); });
    // Enter in any filter box filters just as the Toon button does.
    for (QLineEdit* box : {txtGebruiker, txtVan, txtTot}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { cmdToon_Click(); });
    }

    // Seven columns, matching both the header labels and the seven texts that Show puts in each
    // row.
    m_model = new QStandardItemModel(0, 7, this);
    m_model->setHorizontalHeaderLabels({"Tijdstip", "Wie", "Computer", "Programma", "Gebruiker", "Actie", "Wijziging"});
    // The look of the user list.
    dbgWijzigingen = new QTableView(this);
    dbgWijzigingen->setObjectName("dbgWijzigingen");
    dbgWijzigingen->setModel(m_model);
    dbgWijzigingen->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgWijzigingen->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgWijzigingen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgWijzigingen->setAlternatingRowColors(true);
    dbgWijzigingen->setWordWrap(false);
    // Rows are one line high, the font height plus 6 pixels, and Fixed stops them from growing.
    dbgWijzigingen->verticalHeader()->setDefaultSectionSize(dbgWijzigingen->fontMetrics().height() + 6);
    dbgWijzigingen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbgWijzigingen->verticalHeader()->hide();
    dbgWijzigingen->horizontalHeader()->setHighlightSections(false);
    dbgWijzigingen->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column, the description of the change, takes the width left over.
    dbgWijzigingen->horizontalHeader()->setStretchLastSection(true);

    cmdExit = MakePictureButton(this, "cmdExit", {"Verlaat dit scherm", ":/icons/exit.svg"});
    // Leaving this window asks nothing, since it never writes.
    connect(cmdExit, &QPushButton::clicked, this, [this] { m_host.Unload(this); });

    auto* filters = new QHBoxLayout;
    const auto label = [this](const char* caption, QWidget* buddy) {
        auto* text = new QLabel(caption, this);
        text->setBuddy(buddy);
        return text;
    };
    filters->addWidget(label("Gebruiker", txtGebruiker));
    filters->addWidget(txtGebruiker, 1);
    filters->addWidget(label("Van", txtVan));
    filters->addWidget(txtVan);
    filters->addWidget(label("Tot en met", txtTot));
    filters->addWidget(txtTot);
    filters->addWidget(cmdToon);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(dbgWijzigingen, 1);
    layout->addWidget(cmdExit, 0, Qt::AlignRight);
    resize(900, 480);
}

bool frmWijzigingen::Form_Load()
{
    return Show();
}

void frmWijzigingen::cmdToon_Click()
{
    Show();
}

bool frmWijzigingen::Show()
{
    ChangeFilter filter;
    const QString user = txtGebruiker->text().trimmed();
    // A text that parses whole as a number filters by id: "42" gives userId 42. Anything else,
    // such as "42a" or "jan", filters by radio name.
    if (!user.isEmpty()) {
        bool number = false;
        const qlonglong id = user.toLongLong(&number);
        if (number) {
            filter.userId = id;
        } else {
            filter.radionaam = user.toStdString();
        }
    }
    filter.since = Day(txtVan);
    filter.until = Day(txtTot);
    for (QLineEdit* box : {txtVan, txtTot}) {
        // An empty text from Day marks a box that holds no day. Its box gets the message and
        // focus, and the log is not read, so the previous rows stay in the table.
        if (const auto day = Day(box); day && day->empty()) {
            m_services.messages.Show(this,
                                     QString("\"%1\" is geen datum: geef een dag als JJJJ-MM-DD, bijvoorbeeld "
                                             "2026-12-01.")
                                         .arg(box->text()),
                                     Title, MessageIcon::Exclamation, MessageButtons::Ok);
            box->setFocus();
            // True keeps the window open and working; only an unreadable database counts as a
            // failure.
            return true;
        }
    }
    try {
        const std::vector<LoggedChange> changes = ReadChangeLog(UsersDatabaseFile(m_state.DatabasePath), filter);
        // The old rows are cleared only after the read succeeds, so a failed read also leaves the
        // previous rows in place.
        m_model->setRowCount(0);
        for (const LoggedChange& change : changes) {
            // A change to a user shows its id and radio name; a change to a level's rights has no
            // user id and shows the level instead.
            const QString who = change.userId
                ? QString("%1 %2").arg(*change.userId).arg(QString::fromStdString(change.radionaam))
                : QString("niveau %1").arg(QString::fromStdString(change.level));
            QList<QStandardItem*> row;
            for (const QString& text :
                 {QString::fromStdString(change.when), QString::fromStdString(change.login),
                  QString::fromStdString(change.host), QString::fromStdString(change.program), who,
                  QString::fromStdString(change.action), QString::fromStdString(DescribeColumns(change.columns))}) {
                // Line breaks become spaces so each row stays one line high; the tooltip keeps the
                // full text with its breaks.
                auto* item = new QStandardItem(QString(text).replace('\n', ' '));
                item->setToolTip(text);
                row.append(item);
            }
            m_model->appendRow(row);
        }
        dbgWijzigingen->resizeColumnsToContents();
    } catch (const std::exception& error) {
        ShowError(m_services.messages, this, error, Title);
        // The error has been shown; false lets Form_Load report that the log could not be read.
        return false;
    }
    return true;
}

} // namespace gb
