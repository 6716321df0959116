#pragma once
// The record lists of the data views as table models over a shared record store. A model holds
// only which records it lists (a day's index range, or all of them) and, once sorted, a
// permutation of those rows; texts and colours are made for the rows the view asks for, so a list
// of millions of rows costs a few bytes per row.
#include "records/RecordStore.h"
#include "records/SortKeys.h"

#include <QAbstractTableModel>
#include <QDate>

#include <cstdint>
#include <vector>

namespace kx {

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString header;
        Qt::Alignment alignment;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const records::RecordStorePtr& Store() const { return store_; }
    // The store index of the record shown in a row.
    std::uint32_t RecordAt(int row) const;

    // The header click: the clicked column toggles its direction (another column starts
    // ascending), and the rows are sorted stably by that column's typed key. Returns the order
    // now in force. Rows listed later keep this sort until the window closes.
    Qt::SortOrder SortListByColumn(int column);
    // The column and direction of the last click; column -1 before any.
    int SortColumn() const { return sorted_ ? sort_.Column() : -1; }
    Qt::SortOrder SortOrder() const { return sort_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder; }

protected:
    RecordListModel(std::vector<Column> columns, records::SortState initialSort, QObject* parent);

    void SetStore(records::RecordStorePtr store);
    // Replaces the listed rows (in file order); the model is reset. prepare runs between, with the
    // new rows in place and before a sort is applied again.
    void SetRows(const records::RowSet& rows, const std::function<void()>& prepare = {});
    const records::RowSet& Rows() const { return rows_; }
    // The rows a fill lists: day 0 every record; firstDayCode the first day of the month that has
    // records; 1 to 31 that day. The day listed goes to *day (null in the All view or when none).
    records::RowSet RowsToFill(int day, int month, int year, int firstDayCode, QDate* listed) const;
    // The position in Rows() (file order) of a shown row.
    std::size_t PositionAt(int row) const { return order_.empty() ? std::size_t(row) : order_[std::size_t(row)]; }
    // A stable permutation of positions 0..Rows().size()-1 by a column.
    virtual std::vector<std::uint32_t> SortRows(int column, bool descending) const = 0;

    records::RecordStorePtr store_;

private:
    void ApplySort();

    std::vector<Column> columns_;
    records::RowSet rows_;
    std::vector<std::uint32_t> order_; // empty: file order
    records::SortState sort_;
    bool sorted_ = false;
};

// DD/MM/YY from the first six characters of a record line, as they stand.
QString LineDateText(QByteArrayView line);

// "View Data - Showing:  first  -  last"
QString ShowingCaption(const QString& firstDate, const QString& lastDate);

// What a fill listed: the first and last rows' dates (DD/MM/YY, in file order) and, in the Day
// view, the day listed.
struct FillSummary {
    std::size_t rows = 0;
    QString firstDate, lastDate;
    QDate day;
};

} // namespace kx
