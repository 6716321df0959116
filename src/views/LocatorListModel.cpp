#include "views/LocatorListModel.h"

#include "records/RecordLists.h"

#include <QColor>

namespace kx {

using records::LocatorColumn;

namespace {
std::vector<RecordListModel::Column> LocatorColumns()
{
    const Qt::Alignment L = Qt::AlignLeft, C = Qt::AlignHCenter;
    const Qt::Alignment align[] = {L, C, C, L, C, L, L, L, C, C, L};
    std::vector<RecordListModel::Column> out;
    for (int c = 0; c < records::kLocatorColumnCount; ++c)
        out.push_back({records::LocatorColumnHeader(LocatorColumn(c)), align[c]});
    return out;
}
} // namespace

LocatorListModel::LocatorListModel(QObject* parent)
    : RecordListModel(LocatorColumns(), records::SortState(), parent)
{
}

std::vector<int> LocatorListModel::ColumnWidthsTwips()
{
    return {2999, 1411, 1023, 1235, 1535, 2117, 2028, 1411, 1764, 1235, 1411};
}

FillSummary LocatorListModel::Fill(int day, int month, int year)
{
    FillSummary s;
    const records::RowSet rows = RowsToFill(day, month, year, 32, &s.day);
    SetRows(rows, [&] { usage_ = store_ ? records::CountLocatorUsage(*store_, rows) : records::LocatorUsage{}; });
    s.rows = rows.size();
    if (!rows.empty()) {
        s.firstDate = records::DateText(store_->Locator(rows[0]));
        s.lastDate = records::DateText(store_->Locator(rows[rows.size() - 1]));
    }
    if (s.rows == 0) s.day = {};
    return s;
}

QVariant LocatorListModel::data(const QModelIndex& index, int role) const
{
    if (!store_ || !index.isValid() || index.row() >= rowCount()) return {};
    const auto column = LocatorColumn(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const records::LocatorRecord r = store_->Locator(RecordAt(index.row()));
        return records::LocatorCellText(r, column, store_->GeneratorModel());
    }
    case Qt::ForegroundRole:
        return QColor::fromRgb(records::LocatorCellColour(store_->Locator(RecordAt(index.row())), column));
    case Qt::TextAlignmentRole:
        return headerData(index.column(), Qt::Horizontal, role);
    default:
        return {};
    }
}

std::vector<std::uint32_t> LocatorListModel::SortRows(int column, bool descending) const
{
    return records::SortLocatorRows(*store_, Rows(), LocatorColumn(column), descending);
}

} // namespace kx
