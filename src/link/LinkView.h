#pragma once
// What the device link needs of the main window. app/MainLinkView implements it on frmMain; the
// link's logic never touches a widget. The status line text goes through Status()
// (core/StatusLine.h), not here.
#include <QString>

#include <optional>

namespace kx {

class LinkView {
public:
    virtual ~LinkView() = default;

    // The connected or disconnected control set (Start Transfer, the date, time and user
    // buttons, txtUser and Disconnect follow connected; Scan the opposite). portsClosed is true
    // when a disconnect has just closed a port: then also clear lblModel, lblSerialNo, txtUser
    // (lblUserChars = UserCharsText(0)), lblMonitor and the status line, turn the lamp dark red
    // (192, 0, 0) and disable the tabs "Transfer" and "Device Config".
    virtual void SetConnectedState(bool connected, bool portsClosed) = 0;
    // The transfer frame and its range controls.
    virtual void EnableTransferControls(bool enabled) = 0;
    // The main port has opened: lamp green (0, 128, 0), tabs "Transfer" and "Device Config"
    // enabled, Disconnect enabled, tab "Transfer" selected.
    virtual void ShowMainPortOpen() = 0;
    // lblrescan ("Scan").
    virtual void SetScanEnabled(bool enabled) = 0;
    // lblAnalyse, lblExportCSV, lblExportKML and lblGPSPlotter disabled.
    virtual void DisableDataFileButtons() = 0;
    // lblExportKML; the link only ever disables it, for a device without KML export.
    virtual void SetExportKmlEnabled(bool enabled) = 0;

    // Device fields: lblModel, lblSerialNo, txtUser.
    virtual void SetDeviceFields(const QString& model, const QString& serialNo, const QString& user) = 0;
    virtual QString Model() const = 0;
    virtual QString SerialNo() const = 0;
    virtual QString User() const = 0;
    // txtUser after the filter removed a character: the text and the caret position.
    virtual void SetUserText(const QString& text, int caret) = 0;
    virtual void SetUserCharsText(const QString& text) = 0;
    virtual void SetFirmwareVersionText(const QString& text) = 0;

    // Alarm zone depth: the list cboAlarmZoneDepth with its Set button lblSetAlarmZoneDepth,
    // and the caption label beside them.
    virtual void EnableAlarmZoneDepth(bool enabled) = 0;
    virtual void EnableAlarmZoneLabel(bool enabled) = 0;
    // Selects the entry whose item value is depth (0 "0ff" .. 4 "Temp Off").
    virtual void SelectAlarmZoneDepth(int depth) = 0;
    // The item value of the selected entry; std::nullopt when none is selected.
    virtual std::optional<int> SelectedAlarmZoneDepth() const = 0;

    // Status line text colour as 0xRRGGBB.
    virtual void SetStatusColour(unsigned rgb) = 0;
};

} // namespace kx
