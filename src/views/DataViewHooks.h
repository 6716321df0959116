#pragma once
// What the data views need of the rest of the program, filled in when the program is put
// together. An unset hook does nothing.
#include "records/RecordStore.h"

#include <QDate>
#include <functional>

class QWidget;

namespace kx {

struct DataViewHooks {
    // The main window's "View Map" (lblGPSPlotter) and "Export current as KML" (lblExportKML):
    // enabled by the locator view when a record of its file carries a position, disabled by the
    // transmitter view.
    std::function<void(bool enabled)> setMapButtons;
    // A data view closing shows the main window again.
    std::function<void()> showMainWindow;

    // The pie pictures. Each gets the view's own snapshot of the file (never read again) and the
    // view window as owner; years have four digits.
    // Locator month pie (frmPieByMonthMode2): the month listed in the Day view, or month 0 (none:
    // the chart starts on the file's first month) from the All view.
    std::function<void(QWidget* owner, records::RecordStorePtr store, int month, int year)> showLocatorMonthPie;
    // Transmitter month pie (frmPieTx) from the All view: the calendar's month.
    std::function<void(QWidget* owner, records::RecordStorePtr store, int month, int year)> showTransmitterMonthPie;
    // Transmitter day pie (frmPieByDayModeTx) from the Day view: the day listed.
    std::function<void(QWidget* owner, records::RecordStorePtr store, QDate day)> showTransmitterDayPie;
};

} // namespace kx
