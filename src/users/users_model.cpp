/*
 * Shows a RecordSource in a Qt table and marks the users that CheckUser warns about. Reset maps
 * each grid column, the level and the seven day fields to source column indexes by name, and
 * rereads the rights from the database's folder; data and WarningsAt then read cells through those
 * indexes. Warnings are worked out for a row when first asked for and cached by user id until the
 * next Reset. Any read failure sets m_unreadable, and from then on every cell and warning is empty
 * until Reset clears it.
 */
#include "users_model.h"

#include "users/record_source.h"

#include <QApplication>
#include <QStyle>
#include <filesystem>
#include <utility>

namespace gb {
namespace {

struct GridColumn
{
    const char* caption;
    const char* field;
};

// The array position is the view's column number; RadionaamColumn must stay the index of the
// Radionaam entry.
constexpr std::array<GridColumn, 6> GridColumns = {{
    {"id", "id"},
    {"Radionaam", "radionaam"},
    {"Voornaam", "voornaam"},
    {"Achternaam", "achternaam"},
    {"Funktie", "funktie"},
    {"Level", "level"},
}};

// Monday first, in the order of UserFacts::days.
constexpr std::array<const char*, 7> DayFields = {"ma", "di", "wo", "do", "vr", "za", "zo"};
constexpr int RadionaamColumn = 1;

std::optional<std::string> Text(const RecordSource& source, std::size_t row, const std::optional<std::size_t>& field)
{
    // A field the source does not have and a Null cell both give no value.
    if (!field) {
        return std::nullopt;
    }
    const auto cell = source.Cell(row, *field);
    return cell ? std::optional<std::string>(std::string(*cell)) : std::nullopt;
}

} // namespace

UsersModel::UsersModel(RecordSource& source, std::function<LevelsWithRights(const std::string&)> levelsWithRights,
                       QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_levelsWithRights(std::move(levelsWithRights))
    , m_warningIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
{ }

void UsersModel::Reset()
{
    // The indexes, the cache and the rights change between beginResetModel and endResetModel, so
    // attached views reread everything afterwards.
    beginResetModel();
    m_unreadable = false;
    for (std::size_t c = 0; c < GridColumns.size(); ++c) {
        m_fieldOf[c] = m_source.ColumnIndex(GridColumns[c].field);
    }
    m_levelField = m_source.ColumnIndex("level");
    for (std::size_t day = 0; day < DayFields.size(); ++day) {
        m_dayFields[day] = m_source.ColumnIndex(DayFields[day]);
    }
    m_warnings.clear();
    // The rights may have changed in the levels window since the last time.
    m_rights = m_levelsWithRights
        ? m_levelsWithRights(std::filesystem::path(m_source.DatabaseName()).parent_path().string())
        : LevelsWithRights {};
    endResetModel();
}

const char* UsersModel::FieldOf(int column)
{
    // at() throws std::out_of_range for a column outside 0 to 5.
    return GridColumns.at(static_cast<std::size_t>(column)).field;
}

int UsersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_source.RecordCount());
}

int UsersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(GridColumns.size());
}

const std::vector<UserWarning>& UsersModel::WarningsAt(int row) const
{
    static const std::vector<UserWarning> none;
    // The static empty vector outlives every call, so the reference returned from here stays valid
    // for any caller.
    if (row < 0 || row >= m_source.RecordCount() || m_unreadable) {
        return none;
    }
    const auto at = static_cast<std::size_t>(row);
    const std::int64_t id = m_source.IdAt(at);
    if (const auto known = m_warnings.find(id); known != m_warnings.end()) {
        return known->second;
    }
    std::vector<UserWarning> warnings;
    try {
        // A vanished row gets an empty list, which is cached like any other.
        if (!m_source.Vanished(at)) {
            UserFacts facts;
            facts.radionaam = Text(m_source, at, m_fieldOf[RadionaamColumn]);
            facts.level = Text(m_source, at, m_levelField);
            for (std::size_t day = 0; day < m_dayFields.size(); ++day) {
                facts.days[day] = Text(m_source, at, m_dayFields[day]);
            }
            // The count includes this row itself, so more than one means another user has the name
            // too; a Null name is never shared.
            const bool shared = facts.radionaam && m_source.CountWithRadionaam(*facts.radionaam) > 1;
            warnings = CheckUser(facts, shared, m_rights);
        }
    } catch (const std::exception&) {
        // A failed read is not cached; the flag makes every later call return the empty list until
        // Reset.
        m_unreadable = true;
        return none;
    }
    // References into a std::unordered_map stay valid when later rows are inserted, so the
    // reference returned here stays usable.
    return m_warnings.emplace(id, std::move(warnings)).first->second;
}

QVariant UsersModel::data(const QModelIndex& index, int role) const
{
    // The warning icon and the tooltip appear only in the Radionaam column.
    if (index.isValid() && index.column() == RadionaamColumn
        && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        const auto& warnings = WarningsAt(index.row());
        if (warnings.empty()) {
            return {};
        }
        return role == Qt::DecorationRole ? QVariant(m_warningIcon)
                                          : QVariant(QString::fromStdString(WarningLines(warnings)));
    }
    // Only the display role shows text, and a column whose field the source lacks stays empty.
    if (role != Qt::DisplayRole || !index.isValid() || !m_fieldOf[index.column()] || m_unreadable
        || index.row() >= m_source.RecordCount()) {
        return {};
    }
    try {
        const auto cell = m_source.Cell(index.row(), *m_fieldOf[index.column()]);
        // Cell bytes are taken as UTF-8; a Null cell gives an empty QVariant.
        return cell ? QVariant(QString::fromUtf8(cell->data(), static_cast<qsizetype>(cell->size()))) : QVariant();
    } catch (const std::exception&) {
        // The database went away or stayed locked while the grid is shown: the rows show empty until the next
        // refresh, rather than the grid trying (and waiting) again for every cell it paints.
        m_unreadable = true;
        return {};
    }
}

QVariant UsersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal captions are given; vertical headers keep Qt's default.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < static_cast<int>(GridColumns.size())) {
        return QString(GridColumns[section].caption);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace gb
