/*
 * Keeps the listed rows and an optional sort permutation, and turns view requests into calls on
 * the subclass's CellText, CellColour and SortRows. Fill picks the rows for a selection, lets
 * PrepareRows work on them, and applies the last sort again, all inside one model reset.
 * SortListByColumn sorts in place as a layout change and carries persistent indexes to their
 * records. Every shown row is reached through PositionAt, so order_ must be cleared or rebuilt
 * whenever rows_ changes.
 */
#include "views/RecordListModel.h"

#include <QColor>

#include <algorithm>

namespace kx {

RecordListModel::RecordListModel(std::vector<Column> columns, records::SortState initialSort, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), sort_(initialSort)
{
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    if (role == Qt::DisplayRole) return columns_[size_t(section)].header;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(section)].alignment | Qt::AlignVCenter);
    return {};
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    // With no store, every cell is empty, and rows past rowCount give nothing.
    if (!store_ || !index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole: return CellText(index.row(), index.column());
    case Qt::ForegroundRole: return QColor::fromRgb(CellColour(index.row(), index.column()));
    // A cell takes its column header's alignment, centred vertically.
    case Qt::TextAlignmentRole: return headerData(index.column(), Qt::Horizontal, role);
    default: return {};
    }
}

std::vector<int> RecordListModel::ColumnWidthsTwips() const
{
    std::vector<int> out;
    for (const Column& c : columns_) out.push_back(c.widthTwips);
    return out;
}

std::uint32_t RecordListModel::RecordAt(int row) const
{
    // The shown row goes through the sort permutation to a file-order position, then to the store
    // index.
    return rows_[PositionAt(row)];
}

void RecordListModel::SetStore(records::RecordStorePtr store)
{
    beginResetModel();
    store_ = std::move(store);
    // The order is emptied with the rows so that PositionAt never reads a permutation made for
    // other rows.
    rows_ = {};
    order_.clear();
    endResetModel();
}

records::RowSet RecordListModel::RowsOf(DaySelection selection, QDate* listed) const
{
    *listed = QDate();
    if (!store_) return {};
    const QDate date = selection.date;
    switch (selection.kind) {
    case DaySelection::Kind::All: return store_->AllRows();
    case DaySelection::Kind::Day: *listed = date; break;
    case DaySelection::Kind::FirstDayOfMonth:
        *listed = date.isValid() ? store_->FirstDayInMonth(date.year(), date.month()) : QDate();
        break;
    }
    // A Day selection with an invalid date lists nothing.
    return listed->isValid() ? store_->DayRows(*listed) : records::RowSet();
}

FillSummary RecordListModel::Fill(DaySelection selection)
{
    FillSummary s;
    const records::RowSet rows = RowsOf(selection, &s.day);
    beginResetModel();
    rows_ = rows;
    order_.clear();
    // PrepareRows sees the new rows with order_ cleared, and ApplySort runs after it because
    // SortRows reads the prepared states.
    PrepareRows(rows_);
    if (sorted_) ApplySort();
    endResetModel();
    s.rows = rows.size();
    // An empty fill reports no day, even when a day was selected, and leaves both dates empty.
    if (rows.empty()) {
        s.day = {};
        return s;
    }
    // The dates come from rows_ in file order, not from the sorted order.
    s.firstDate = LineDateText(store_->Line(rows[0]));
    s.lastDate = LineDateText(store_->Line(rows[rows.size() - 1]));
    return s;
}

Qt::SortOrder RecordListModel::SortListByColumn(int column)
{
    // A column out of range changes nothing and reports the order already in force.
    if (column < 0 || column >= int(columns_.size())) return SortOrder();
    sort_.Click(column);
    sorted_ = true;
    // A layout change, not a reset: the view keeps its rows and only repaints. The few
    // persistent indexes (selection, current row) follow their records.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Positions are remembered rather than row numbers, because after the sort a row number shows
    // another record.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<std::uint32_t> positions;
    positions.reserve(size_t(persistent.size()));
    for (const QModelIndex& i : persistent) positions.push_back(std::uint32_t(PositionAt(i.row())));
    ApplySort();
    if (!persistent.isEmpty()) {
        // One pass over the new order finds where each of the few remembered records went.
        std::vector<std::uint32_t> wanted = positions;
        std::sort(wanted.begin(), wanted.end());
        // Several persistent indexes can sit on one row, for example one per selected column; they
        // share one entry.
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        std::vector<int> rowOfWanted(wanted.size(), 0);
        const int n = int(rows_.size());
        for (int r = 0; r < n; ++r) {
            const auto it = std::lower_bound(wanted.begin(), wanted.end(), std::uint32_t(PositionAt(r)));
            // A permutation holds each position once, so each wanted position is matched by
            // exactly one row.
            if (it != wanted.end() && *it == PositionAt(r)) rowOfWanted[std::size_t(it - wanted.begin())] = r;
        }
        QModelIndexList moved;
        for (qsizetype k = 0; k < persistent.size(); ++k) {
            const auto it = std::lower_bound(wanted.begin(), wanted.end(), positions[size_t(k)]);
            // Each index keeps its column and takes its record's new row.
            moved << index(rowOfWanted[std::size_t(it - wanted.begin())], persistent[k].column());
        }
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return SortOrder();
}

void RecordListModel::ApplySort()
{
    // With nothing listed, order_ is cleared, so PositionAt falls back to file order.
    if (!store_ || rows_.empty()) {
        order_.clear();
        return;
    }
    SortRows(sort_.Column(), sort_.Descending(), order_);
}

QString LineDateText(QByteArrayView line)
{
    // A line shorter than six bytes gives an empty text; a line starting 250324 gives 25/03/24.
    if (line.size() < 6) return {};
    const QString t = QString::fromLatin1(line.first(6));
    return t.mid(0, 2) + '/' + t.mid(2, 2) + '/' + t.mid(4, 2);
}

QString ShowingCaption(const QString& firstDate, const QString& lastDate)
{
    return "View Data - Showing:  " + firstDate + "  -  " + lastDate;
}

} // namespace kx
