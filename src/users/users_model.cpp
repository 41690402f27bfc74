#include "users_model.h"

#include "users/record_source.h"

namespace gb {
namespace {

struct GridColumn
{
    const char* caption;
    const char* field;
};

constexpr std::array<GridColumn, 6> GridColumns = {{
    {"id", "id"},
    {"Radionaam", "radionaam"},
    {"Voornaam", "voornaam"},
    {"Achternaam", "achternaam"},
    {"Funktie", "funktie"},
    {"Level", "level"},
}};

} // namespace

UsersModel::UsersModel(RecordSource& source, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{ }

void UsersModel::Reset()
{
    beginResetModel();
    m_unreadable = false;
    for (std::size_t c = 0; c < GridColumns.size(); ++c) {
        m_fieldOf[c] = m_source.ColumnIndex(GridColumns[c].field);
    }
    endResetModel();
}

const char* UsersModel::FieldOf(int column)
{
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

QVariant UsersModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !m_fieldOf[index.column()] || m_unreadable
        || index.row() >= m_source.RecordCount()) {
        return {};
    }
    try {
        const auto cell = m_source.Cell(index.row(), *m_fieldOf[index.column()]);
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
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < static_cast<int>(GridColumns.size())) {
        return QString(GridColumns[section].caption);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace gb
