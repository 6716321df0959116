#pragma once
// The transmitter data view's list: every record of the file (All) or the records of one day
// (Day). What a row shows of the rows before it (frequency, power, mode, orientation, clock and
// battery state) is worked out once per fill, in file order, so a sorted list shows the same
// texts; the mode times are those of the listed records.
#include "records/ModeTime.h"
#include "records/TxRecord.h"
#include "views/RecordListModel.h"

namespace kx {

class TxListModel : public RecordListModel {
    Q_OBJECT
public:
    explicit TxListModel(QObject* parent = nullptr);

    // The time Connected, Induced and Null over the records listed, as the last fill worked it out.
    const records::ModeTimes& Times() const { return times_; }

protected:
    // The row states and the mode times of the rows listed.
    void PrepareRows(const records::RowSet& rows) override;
    void SortRows(int column, bool descending, std::vector<std::uint32_t>& order) const override;
    QString CellText(int row, int column) const override;
    records::Rgb CellColour(int row, int column) const override;

private:
    // What a shown row takes from the rows before it, as the last fill worked it out.
    const records::TxRowState& StateAt(int row) const;

    std::vector<records::TxRowState> states_; // per listed row, in file order
    records::ModeTimes times_;
};

} // namespace kx
