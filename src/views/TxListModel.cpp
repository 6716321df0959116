#include "views/TxListModel.h"

#include "core/AppLog.h"
#include "records/RecordLists.h"

#include <QLocale>

namespace kx {

using records::TxColumn;

namespace {
std::vector<RecordListModel::Column> TxColumns()
{
    const int widthTwips[] = {1600, 800, 1000, 1440, 1440, 700, 1000, 1000, 1440, 1000, 800, 750};
    std::vector<RecordListModel::Column> out;
    for (int c = 0; c < records::kTxColumnCount; ++c)
        out.push_back({records::TxColumnHeader(TxColumn(c)), c == 0 ? Qt::AlignLeft : Qt::AlignHCenter, widthTwips[c]});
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

void TxListModel::PrepareRows(const records::RowSet& rows)
{
    records::TxFill fill;
    // A time that is no time of day is told in the log at every fill that lists it.
    if (store_) fill = records::FillTransmitterRows(*store_, rows, [](const QString& line) { WriteLog(line); });
    states_ = std::move(fill.states);
    times_ = fill.times;
}

const records::TxRowState& TxListModel::StateAt(int row) const { return states_[PositionAt(row)]; }

QString TxListModel::CellText(int row, int column) const
{
    return records::TxCellText(store_->Transmitter(RecordAt(row)), StateAt(row), TxColumn(column), DecimalPoint());
}

records::Rgb TxListModel::CellColour(int row, int column) const
{
    return records::TxCellColour(store_->Transmitter(RecordAt(row)), StateAt(row), TxColumn(column));
}

void TxListModel::SortRows(int column, bool descending, std::vector<std::uint32_t>& order) const
{
    records::SortTxRows(*store_, Rows(), states_, TxColumn(column), descending, order);
}

} // namespace kx
