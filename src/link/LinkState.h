#pragma once
// What the link knows of the device: the port it answers on, its kind, its identity and the flags
// the scan and the connect sequence set. The link controller owns one and hands it out. From a
// device's scan to its disconnect or loss they are that device's alone; only while no device is
// held does the program bring in what a data file's identity line says (Open, View Current, the
// end of a transfer), as the kind and identity then follow the file.
#include "datafile/DataFile.h"
#include "datafile/DeviceKind.h"
#include "datafile/FileTitle.h"

#include <QString>

namespace kx {

struct LinkState {
    QString portName;         // the device's port; empty from the start of a scan until one is taken
    bool deviceFound = false; // a device was taken in the scan; cleared as its connect sequence starts
    DeviceKind kind = DeviceKind::Locator;
    // The word for the device in messages: "Locator", "Transmitter" or "TKW" from the scan, the
    // model code "EVN" or "TKW" once a data file's identity line has been read.
    QString kindText;
    DeviceFields identity;     // as the last identity line, transfer start or Set User had it
    bool noDataDevice = false; // a model without usage-data transfer ("ND" in the model code)
    QString firmwareVersionReply;   // the whole reply to "#FV" of the last connection; empty after Disconnect
    QString offeredFirmwareVersion; // the version the firmware check offers

    bool Transmitter() const { return TransmitterKind(kind); } // transmitter or signal generator

    // The kind from a data file's identity line, and the identity when the line has every field.
    void TakeFileHeader(const DataFileHeader& header)
    {
        kind = header.kind;
        kindText = header.kindText;
        if (header.hasIdentity) identity = IdentityOf(header);
    }
};

} // namespace kx
