#pragma once
// The device link's view of the main window: what the link controller shows and reads goes to
// frmMain's controls here, so the window itself stays free of link code.
#include "link/LinkView.h"

namespace kx {

class frmMain;

class MainLinkView : public LinkView {
public:
    explicit MainLinkView(frmMain& window) : w_(window) {}

    void SetConnectedState(bool connected, bool portsClosed) override;
    void EnableTransferControls(bool enabled) override;
    void ShowMainPortOpen() override;
    void SetScanEnabled(bool enabled) override;
    void DisableDataFileButtons() override;
    void SetExportKmlEnabled(bool enabled) override;

    void SetDeviceFields(const QString& model, const QString& serialNo, const QString& user) override;
    QString Model() const override;
    QString SerialNo() const override;
    QString User() const override;
    void SetUserText(const QString& text, int caret) override;
    void SetUserCharsText(const QString& text) override;
    void SetFirmwareVersionText(const QString& text) override;

    void EnableAlarmZoneDepth(bool enabled) override;
    void EnableAlarmZoneLabel(bool enabled) override;
    void SelectAlarmZoneDepth(int depth) override;
    std::optional<int> SelectedAlarmZoneDepth() const override;

    void SetStatusColour(unsigned rgb) override;

private:
    frmMain& w_;
};

} // namespace kx
