#pragma once

#include <QAbstractTableModel>
#include <array>
#include <optional>

namespace gb {

class RecordSource;

// The grid's view of a record source: the columns id (hidden), Radionaam, Voornaam, Achternaam, Funktie and
// Level, bound to the source's fields by name. Read-only; Reset() after the source has run again.
class UsersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit UsersModel(RecordSource& source, QObject* parent = nullptr);

    void Reset();
    // The record field shown in a grid column.
    static const char* FieldOf(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RecordSource& m_source;
    std::array<std::optional<std::size_t>, 6> m_fieldOf {};
    mutable bool m_unreadable = false;
};

} // namespace gb
