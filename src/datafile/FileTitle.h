#pragma once
// Names of the files the program makes by itself: data files, chart images, capture files.
#include "datafile/DeviceKind.h"

#include <QString>

namespace kx {

// The device fields as the main window shows them (lblModel, lblSerialNo, txtUser).
struct DeviceFields {
    QString model;
    QString serialNo;
    QString user;
};

// The identity as file titles and identity lines use it: each field without blanks at either end.
DeviceFields TrimmedIdentity(const DeviceFields& shown);

// The days a title names: the transfer's range for "DD", the day a day chart shows for "DAY".
struct TitleDates {
    QString from, to;          // as the transfer writes them, "dd-MM-yy"
    QString day, month, year;  // as the chart window writes them
};

// The title without extension, by kind ("DD", "DA", "DAY", "TShoot"; any other kind gives the
// prefix alone), from the trimmed identity. A transmitter's title starts "T- ", a signal
// generator's "G - ". The time stamp is ddMMyyyyhhmmss from the platform clock. The title is
// cleaned by CleanFileName.
QString BuildFileTitle(const QString& kind, DeviceKind device, const DeviceFields& identity,
                       const TitleDates& dates = {});

// Makes text usable as one file name that is not hidden: "/" becomes "-", NUL is dropped, and
// each leading "." becomes "_".
QString CleanFileName(QString text);

} // namespace kx
