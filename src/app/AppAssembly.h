#pragma once
// The program put together: the main window and the areas tied to it. main.cpp makes one, and
// tests make the same one, so they drive the window exactly as the program runs it.
//
// Owns the window, the link's view of it, the link controller, which owns the two ports, and the
// window's data side (transfer and stored files), which reads the main port. Everything that
// switches the window between connected and disconnected goes through the controller
// (frmMain::SetConnectedState is routed to it), since only it knows a scan or connect sequence
// under way. A pulled cable is the controller's to handle; it tells the transfer through
// deviceLost. The engineering tools window belongs to the main window, one at a time. The
// assembly is the main window's host: it answers the window's questions about ports, open files
// and the exit. It is the link's host too: it offers the carried firmware, runs the firmware check
// and ends a transfer or self-test query when the device is lost.
#include "app/MainWindowHost.h"
#include "link/LinkHost.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace kx {

class frmMain;
class frmTools;
class frmMap;
class LinkController;
class MainCertificates;
class MainExport;
class MainFirmware;
class MainLinkView;
class MainTransfer;
class MainUpdate;

class AppAssembly : private MainWindowHost, private LinkHost {
public:
    AppAssembly();
    ~AppAssembly() override;
    AppAssembly(const AppAssembly&) = delete;
    AppAssembly& operator=(const AppAssembly&) = delete;

    frmMain& Window() { return *window_; }
    LinkController& Link() { return *link_; }
    MainTransfer& Transfer() { return *transfer_; }
    MainUpdate& Update() { return *update_; }
    MainCertificates& Certificates() { return *certificates_; }
    MainExport& Export() { return *export_; }
    MainFirmware& Firmware() { return *firmware_; }
    // The engineering tools window while it is open, else null.
    frmTools* Tools() const;

    // The main window's load step; the program values are in place by now.
    void Start();

private:
    // MainWindowHost
    bool MainPortOpen() const override;
    bool ProbePortOpen() const override;
    void CloseMainPort() override;
    void CloseProbePort() override;
    void SetConnectedState(bool connected) override;
    bool ConfirmExit() override;
    void CloseOpenFiles() override;
    void OpenCommandLineFile() override;
    void RequestUpdateCheck(bool automatic) override;
    bool ShowTools() override;

    // LinkHost
    QString CarriedFirmwareVersion() const override;
    bool CheckFirmwareVersion() override;
    QString EndWorkOnLoss() override;

    // The files the open windows show (the current data file, a data view left on an earlier one,
    // the survey map's): no export or image is written over them.
    QStringList OpenWindowFiles() const;

    void WireLink();
    void WireUpdate();
    void WireCharts();
    void WireMap();
    void ShowSurveyMap();

    std::unique_ptr<frmMain> window_;
    std::unique_ptr<MainLinkView> linkView_;
    std::unique_ptr<LinkController> link_;
    std::unique_ptr<MainTransfer> transfer_;
    std::unique_ptr<MainUpdate> update_;
    std::unique_ptr<MainCertificates> certificates_;
    std::unique_ptr<MainExport> export_;
    std::unique_ptr<MainFirmware> firmware_;
    QPointer<frmTools> tools_;
    QPointer<frmMap> map_;
    bool userTyped_ = false;
};

} // namespace kx
