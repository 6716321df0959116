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

    void SetStore(records::RecordStorePtr store) { RecordListModel::SetStore(std::move(store)); }

    // decode_data's choice of rows: day 0 lists every record; 33 the first day of the month (year
    // with four digits) that has records; 1 to 31 that day.
    FillSummary Fill(int day, int month, int year);
    const records::ModeTimes& Times() const { return times_; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static std::vector<int> ColumnWidthsTwips();

protected:
    std::vector<std::uint32_t> SortRows(int column, bool descending) const override;

private:
    const records::TxRowState& StateAt(int row) const;

    std::vector<records::TxRowState> states_; // per listed row, in file order
    records::ModeTimes times_;
};

} // namespace kx
