#pragma once
// A stand-in for the main window's side of the link: it keeps what the window would show, the way
// frmMain's controls would (SetConnectedState clears the fields only when ports were closed, the
// lamp colours, the tabs), and records the status line's history.
#include "core/StatusLine.h"
#include "link/LinkView.h"
#include "link/Protocol.h"

#include <QStringList>

#include <functional>

namespace kxtest {

class FakeLinkView : public kx::LinkView {
public:
    FakeLinkView()
    {
        kx::Status().writeText = [this](const QString& t) {
            status = t;
            statusHistory << t;
        };
        kx::Status().readText = [this] { return status; };
    }
    ~FakeLinkView() override
    {
        kx::Status().writeText = nullptr;
        kx::Status().readText = nullptr;
    }

    // What the window shows.
    bool connected = false;          // the connected control set
    bool scanEnabled = true;         // lblrescan
    bool transferControls = true;    // Frame2 and its range controls
    bool transferAndConfigTabs = false;
    int selectedTab = 0;
    unsigned lamp = 0xFF0000;        // shpMode
    bool dataFileButtons = true;     // lblAnalyse, lblExportCSV, lblExportKML
    bool exportKml = true;
    QString model, serialNo, user;
    int userCaret = 0;
    QString userChars = "-32 left-";
    QString firmware;
    QString monitor = "last block";
    bool alarmDepthEnabled = true;   // cboAlarmZoneDepth and lblSetAlarmZoneDepth
    bool alarmLabelEnabled = true;   // lblAlarmZoneDepth
    std::optional<int> alarmSelection;
    unsigned statusColour = 0;
    QString status = "Ready...";
    QStringList statusHistory;

    // A QLineEdit reports every change of its text, also the ones the program makes.
    std::function<void(const QString&, int)> userTextChanged;
    // Runs when the connect sequence has opened its probe port and sets the transfer controls.
    std::function<void()> onTransferControls;
    void TypeUser(const QString& text, int caret)
    {
        user = text;
        userCaret = caret;
        if (userTextChanged) userTextChanged(text, caret);
    }

    void SetConnectedState(bool c, bool portsClosed) override
    {
        if (portsClosed) {
            model.clear();
            serialNo.clear();
            SetUserText({}, 0);
            userChars = kx::UserCharsText(int(user.size()));
            monitor.clear();
            kx::Status().SetText({});
            lamp = 0xC00000;
            transferAndConfigTabs = false;
        }
        connected = c;
        scanEnabled = !c;
    }
    void EnableTransferControls(bool enabled) override
    {
        transferControls = enabled;
        if (onTransferControls) onTransferControls();
    }
    void ShowMainPortOpen() override
    {
        lamp = 0x008000;
        transferAndConfigTabs = true;
        selectedTab = 1;
    }
    void SetScanEnabled(bool enabled) override { scanEnabled = enabled; }
    void DisableDataFileButtons() override { dataFileButtons = false; }
    void SetExportKmlEnabled(bool enabled) override { exportKml = enabled; }
    void SetDeviceFields(const QString& m, const QString& s, const QString& u) override
    {
        model = m;
        serialNo = s;
        SetUserText(u, int(u.size()));
    }
    QString Model() const override { return model; }
    QString SerialNo() const override { return serialNo; }
    QString User() const override { return user; }
    void SetUserText(const QString& text, int caret) override
    {
        const bool changed = text != user;
        user = text;
        userCaret = caret;
        if (changed && userTextChanged) userTextChanged(text, caret);
    }
    void SetUserCharsText(const QString& text) override { userChars = text; }
    void SetFirmwareVersionText(const QString& text) override { firmware = text; }
    void EnableAlarmZoneDepth(bool enabled) override { alarmDepthEnabled = enabled; }
    void EnableAlarmZoneLabel(bool enabled) override { alarmLabelEnabled = enabled; }
    void SelectAlarmZoneDepth(int depth) override { alarmSelection = depth; }
    std::optional<int> SelectedAlarmZoneDepth() const override { return alarmSelection; }
    void SetStatusColour(unsigned rgb) override { statusColour = rgb; }
};

} // namespace kxtest
