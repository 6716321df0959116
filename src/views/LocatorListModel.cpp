/*
 * Builds the locator list's columns from fixed alignment and width tables, and hands each cell's
 * text, colour and the row sort to the records library. It reads the model's store_ and the
 * per-row states that PrepareRows works out once per fill.
 */
#include "views/LocatorListModel.h"

#include "records/RecordLists.h"

namespace kx {

using records::LocatorColumn;

namespace {
std::vector<RecordListModel::Column> LocatorColumns()
{
    const Qt::Alignment L = Qt::AlignLeft, C = Qt::AlignHCenter;
    const Qt::Alignment align[] = {L, C, C, L, C, L, L, L, C, C, L};
    const int widthTwips[] = {2999, 1411, 1023, 1235, 1535, 2117, 2028, 1411, 1764, 1235, 1411};
    std::vector<RecordListModel::Column> out;
    for (int c = 0; c < records::kLocatorColumnCount; ++c)
        out.push_back({records::LocatorColumnHeader(LocatorColumn(c)), align[c], widthTwips[c]});
    return out;
}
} // namespace

LocatorListModel::LocatorListModel(QObject* parent)
    : RecordListModel(LocatorColumns(), records::SortState(), parent)
{
}

// Runs at every fill before any sort is applied again. With no store, both usage and states are
// reset to empty, and an empty states_ makes each row show its own mode.
void LocatorListModel::PrepareRows(const records::RowSet& rows)
{
    usage_ = store_ ? records::CountLocatorUsage(*store_, rows) : records::LocatorUsage{};
    states_ = store_ ? records::FillLocatorRows(*store_, rows) : std::vector<records::LocatorRowState>{};
}

// Goes through the row's file-order position, so a row moved by a sort still shows the mode
// carried from the row before it in file order.
records::LocatorRowState LocatorListModel::StateAt(int row) const
{
    return records::LocatorShownState(*store_, Rows(), states_, PositionAt(row));
}

QString LocatorListModel::CellText(int row, int column) const
{
    return records::LocatorCellText(store_->Locator(RecordAt(row)), LocatorColumn(column), store_->GeneratorModel(),
                                    StateAt(row));
}

records::Rgb LocatorListModel::CellColour(int row, int column) const
{
    return records::LocatorCellColour(store_->Locator(RecordAt(row)), LocatorColumn(column), StateAt(row));
}

// Reads states_, so the carried modes are sorted as shown.
void LocatorListModel::SortRows(int column, bool descending, std::vector<std::uint32_t>& order) const
{
    records::SortLocatorRows(*store_, Rows(), states_, LocatorColumn(column), descending, order);
}

} // namespace kx
