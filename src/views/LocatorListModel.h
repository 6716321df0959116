#pragma once
// The locator data view's list: every record of the file (All) or the records of one day (Day),
// with the texts and colours of each record's columns, and the usage per mode of what is listed.
// A record without a mode of its own shows the mode letter and colour of the row listed before it
// in file order, worked out once per fill, so a sorted list shows the same.
#include "records/LocatorRecord.h"
#include "views/RecordListModel.h"

namespace kx {

class LocatorListModel : public RecordListModel {
    Q_OBJECT
public:
    explicit LocatorListModel(QObject* parent = nullptr);

    // The usage per mode of the records listed.
    const records::LocatorUsage& Usage() const { return usage_; }

protected:
    QString CellText(int row, int column) const override;
    records::Rgb CellColour(int row, int column) const override;
    void SortRows(int column, bool descending, std::vector<std::uint32_t>& order) const override;
    void PrepareRows(const records::RowSet& rows) override;

private:
    records::LocatorRowState StateAt(int row) const;

    records::LocatorUsage usage_;
    std::vector<records::LocatorRowState> states_; // per listed row in file order; empty: each its own

};

} // namespace kx
