#pragma once
// The locator data view's list: every record of the file (All) or the records of one day (Day),
// with the texts and colours of each record's own columns, and the usage per mode of what is
// listed.
#include "records/LocatorRecord.h"
#include "views/RecordListModel.h"

namespace kx {

class LocatorListModel : public RecordListModel {
    Q_OBJECT
public:
    explicit LocatorListModel(QObject* parent = nullptr);

    // A new snapshot; the list is empty until the next fill.
    void SetStore(records::RecordStorePtr store) { RecordListModel::SetStore(std::move(store)); }

    // FillLocatorList's choice of rows: day 0 lists every record; 32 the first day of the month
    // (year with four digits) that has records; 1 to 31 that day.
    FillSummary Fill(int day, int month, int year);
    const records::LocatorUsage& Usage() const { return usage_; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Widths of the columns in twips, as the window lays them out.
    static std::vector<int> ColumnWidthsTwips();

protected:
    std::vector<std::uint32_t> SortRows(int column, bool descending) const override;

private:
    records::LocatorUsage usage_;
};

} // namespace kx
