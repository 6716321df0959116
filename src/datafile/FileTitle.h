#pragma once
// Names of the files the program makes by itself: data files, chart images, capture files.
#include <QString>

namespace kx {

// The device fields as the main window shows them (lblModel, lblSerialNo, txtUser).
struct DeviceFields {
    QString model;
    QString serialNo;
    QString user;
};

// Copies the trimmed fields into DeviceModel, DeviceSerialNo and DeviceUser (for every kind) and
// builds the title without extension, by kind ("DD", "DA", "DAY", "TShoot"; any other kind gives
// the prefix alone). The time stamp is ddMMyyyyhhmmss from the platform clock. "/" and NUL, which
// no file name can hold, are replaced by "-" and dropped.
QString BuildFileTitle(const QString& kind, const DeviceFields& shown);

// Makes text usable as one file name: "/" becomes "-", NUL is dropped.
QString CleanFileName(QString text);

} // namespace kx
