#pragma once
// The main window's certificate controls: the calendar and time list of the "Transfer" tab's
// "System Validation Certificate" frame, and the "Open Folder" button of the "Connect" tab, tied
// to the self-test session, which asks the device and writes the certificates.
#include "certificates/SelfTestSession.h"

#include <QObject>

#include <memory>

namespace kx {

class frmMain;
class LinkController;
class MainTransfer;

class MainCertificates : public QObject, public SelfTestView {
    Q_OBJECT
public:
    MainCertificates(frmMain& window, LinkController& link, MainTransfer& transfer);
    ~MainCertificates() override;

    SelfTestSession& Session() { return *session_; }

    // SelfTestView
    void SetCalendarEnabled(bool enabled) override;
    void ClearTestTimes() override;
    void ShowTestTimes(const QStringList& times, bool enabled) override;
    void HideTestTimes() override;
    void HoldTransferControls() override;
    void RestoreTransferControls() override;
    DeviceFields Shown() const override;
    int Language() const override;
    SelfTestContext Context() const override;
    bool MayStoreFiles() override;

private:
    frmMain& w_;
    LinkController& link_;
    std::unique_ptr<SelfTestSession> session_;
    // The controls' own states before the query: tabs Connect, Analyse and Device Config, Start
    // Transfer and All.
    bool held_ = false;
    bool wasEnabled_[5] = {};
};

} // namespace kx
