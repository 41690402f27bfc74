#pragma once

#include "users/user_warnings.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace gb {

class RecordSource;

// The grid's view of a record source: the columns id (hidden), Radionaam, Voornaam, Achternaam, Funktie and
// Level, bound to the source's fields by name. Read-only; Reset() after the source has run again. A user with
// warnings (user_warnings.h) shows a warning sign before the radio name, and the sentences as its tooltip.
class UsersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // `levelsWithRights` reads which levels give a right from a database folder (see Services); without it, no
    // level is blamed for having none.
    UsersModel(RecordSource& source, std::function<LevelsWithRights(const std::string&)> levelsWithRights,
               QObject* parent = nullptr);

    void Reset();
    // The warnings of a row, worked out when first asked for after a Reset.
    const std::vector<UserWarning>& WarningsAt(int row) const;
    // The record field shown in a grid column.
    static const char* FieldOf(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RecordSource& m_source;
    std::function<LevelsWithRights(const std::string&)> m_levelsWithRights;
    std::array<std::optional<std::size_t>, 6> m_fieldOf {};
    mutable bool m_unreadable = false;
    std::optional<std::size_t> m_levelField;
    std::array<std::optional<std::size_t>, 7> m_dayFields {};
    LevelsWithRights m_rights;
    mutable std::unordered_map<std::int64_t, std::vector<UserWarning>> m_warnings;
    QIcon m_warningIcon;
};

} // namespace gb
