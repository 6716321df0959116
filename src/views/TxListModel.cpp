#include "views/TxListModel.h"

#include "records/RecordLists.h"

#include <QColor>
#include <QLocale>

namespace kx {

using records::TxColumn;

namespace {
std::vector<RecordListModel::Column> TxColumns()
{
    std::vector<RecordListModel::Column> out;
    for (int c = 0; c < records::kTxColumnCount; ++c)
        out.push_back({records::TxColumnHeader(TxColumn(c)), c == 0 ? Qt::AlignLeft : Qt::AlignHCenter});
    return out;
}

// The battery volts are a text for the user: the user's decimal separator.
QChar DecimalPoint()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p.front();
}
} // namespace

// The list starts in file order, which is taken as ascending by date: the first click on "Date"
// shows the newest first.
TxListModel::TxListModel(QObject* parent) : RecordListModel(TxColumns(), records::SortState(0, false), parent) {}

std::vector<int> TxListModel::ColumnWidthsTwips()
{
    return {1600, 800, 1000, 1440, 1440, 700, 1000, 1000, 1440, 1000, 800, 750};
}

FillSummary TxListModel::Fill(int day, int month, int year)
{
    FillSummary s;
    const records::RowSet rows = RowsToFill(day, month, year, 33, &s.day);
    SetRows(rows, [&] {
        records::TxFill fill;
        if (store_) fill = records::FillTransmitterRows(*store_, rows);
        states_ = std::move(fill.states);
        times_ = fill.times;
    });
    s.rows = rows.size();
    if (!rows.empty()) {
        s.firstDate = LineDateText(store_->Line(rows[0]));
        s.lastDate = LineDateText(store_->Line(rows[rows.size() - 1]));
    }
    if (s.rows == 0) s.day = {};
    return s;
}

const records::TxRowState& TxListModel::StateAt(int row) const { return states_[PositionAt(row)]; }

QVariant TxListModel::data(const QModelIndex& index, int role) const
{
    if (!store_ || !index.isValid() || index.row() >= rowCount()) return {};
    const auto column = TxColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return records::TxCellText(store_->Transmitter(RecordAt(index.row())), StateAt(index.row()), column,
                                   DecimalPoint());
    case Qt::ForegroundRole:
        return QColor::fromRgb(
            records::TxCellColour(store_->Transmitter(RecordAt(index.row())), StateAt(index.row()), column));
    case Qt::TextAlignmentRole:
        return headerData(index.column(), Qt::Horizontal, role);
    default:
        return {};
    }
}

std::vector<std::uint32_t> TxListModel::SortRows(int column, bool descending) const
{
    return records::SortTxRows(*store_, Rows(), states_, TxColumn(column), descending);
}

} // namespace kx
