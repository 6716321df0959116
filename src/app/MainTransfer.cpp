#include "app/MainTransfer.h"

#include "app/frmMain.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "platform/LabelButton.h"
#include "app/ui/Logo.h"
#include "datafile/DataFile.h"
#include "link/LinkController.h"
#include "link/Protocol.h"
#include "platform/Services.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

namespace kx {

namespace {
// Laying out a block of several kilobytes in the label takes about a millisecond, longer than
// the block takes to arrive; the label shows the latest block this often at most.
constexpr int kMonitorRefreshMs = 50;

// A device is held from its scan to its disconnect or loss: what the program knows of it (kind,
// word, identity in the device fields) is that device's alone, whatever file is shown meanwhile.
bool DeviceHeld(const LinkController& link) { return link.CurrentPhase() != LinkController::Phase::Idle; }

} // namespace

MainPortAccess MainTransfer::MainPort()
{
    // The request goes out paced, after this returns, with DTR held low until its last character
    // is out; a port that fails on the way is reported by the link as a lost device.
    return MainPortOf(link_.Ports(), [this](bool out) { requestGoingOut_ = out; });
}

MainTransfer::MainTransfer(frmMain& window, LinkController& link)
    : w_(window), link_(link), session_(handler_, MainPort())
{
    SerialPort& mainPort = link_.Ports().mainPort;
    // DTR is low while a block is handled, as the device expects of the receiving side. It goes up
    // again after the block only when no transfer request is still going out: the request's own
    // sender raises it once its last character is out.
    connect(&mainPort, &SerialPort::readyRead, this, [this, &mainPort] {
        mainPort.SetDtr(false);
        handler_.Feed(mainPort.ReadAll());
        if (mainPort.IsOpen() && !requestGoingOut_) mainPort.SetDtr(true);
    });
    // An error on the port that leaves it open: "Comms error: " and the code.
    connect(&mainPort, &SerialPort::errorReported, &handler_, &ReceiveHandler::HandlePortError);
    // A request cut short by a closed port never finishes; a new connection starts afresh.
    connect(&link_, &LinkController::phaseChanged, this, [this] { requestGoingOut_ = false; });
    // The device powered down.
    connect(&handler_, &ReceiveHandler::disconnectRequested, this, [this] { w_.SetConnectedState(false); });
    connect(&handler_, &ReceiveHandler::monitorText, this, &MainTransfer::ShowMonitorText);
    monitorTimer_.setSingleShot(true);
    monitorTimer_.setInterval(kMonitorRefreshMs);
    connect(&monitorTimer_, &QTimer::timeout, this, [this] {
        if (!monitorPending_) return;
        w_.lblMonitor->setText(*monitorPending_);
        monitorPending_.reset();
        monitorTimer_.start();
    });
    connect(&handler_, &ReceiveHandler::progress, w_.ProgressBar1, &QProgressBar::setValue);
    connect(&handler_, &ReceiveHandler::finished, this, &MainTransfer::ApplyEnd);

    connect(w_.lblDownloadByDate, &LabelButton::clicked, this, &MainTransfer::StartTransfer);
    connect(w_.dtpStart, &QDateEdit::dateChanged, this, &MainTransfer::CheckDateRange);
    connect(w_.dtpEnd, &QDateEdit::dateChanged, this, &MainTransfer::CheckDateRange);
    CheckDateRange();
    connect(w_.lblOpenExistingFile, &LabelButton::clicked, this, &MainTransfer::OpenFile);
    connect(w_.lblAnalyse, &LabelButton::clicked, this, &MainTransfer::ViewCurrent);
}

MainTransfer::~MainTransfer()
{
    // A view outliving this would call back into it when it closes.
    delete view_.data();
}

// ---- transfer --------------------------------------------------------------------------------

QString MainTransfer::EndOnDeviceLost()
{
    // The link has closed the ports and shown the window disconnected; the transfer only has to
    // end and keep what arrived, and the link's one message says where.
    return handler_.EndOnPortGone("The transfer did not finish.", true);
}

void MainTransfer::StartTransfer()
{
    if (!BaseFolderUsable()) return; // never stored elsewhere in place of a missing base folder
    AppState& a = App();
    LinkState& device = link_.State();
    TransferSetup setup;
    setup.shown = {w_.lblModel->text(), w_.lblSerialNo->text(), w_.txtUser->text()};
    setup.kind = device.kind;
    setup.kindText = device.kindText;
    setup.dataPath = a.DataPath;
    switch (session_.StartTransferByDate(w_.dtpStart->date(), w_.dtpEnd->date(), setup)) {
    case TransferSession::StartResult::Started:
        // The stream's own temporary file, made anew under a name no other file has.
        a.TempFilePath = handler_.Target().tempPath;
        // The identity the data file is named after and written with.
        device.identity = TrimmedIdentity(setup.shown);
        HoldTransferControls();
        break;
    case TransferSession::StartResult::Failed: w_.RestartMainWindow(); break;
    case TransferSession::StartResult::Busy: break;
    }
}

void MainTransfer::CheckDateRange()
{
    const auto check = TransferSession::CheckTransferDateRange(w_.dtpStart->date(), w_.dtpEnd->date());
    // Raising the minimum may move the To picker, which runs this again; the message is set after.
    w_.dtpEnd->setMinimumDate(check.endMinimum);
    w_.lblEndError->setText(check.endError);
}

void MainTransfer::ShowMonitorText(const QString& text)
{
    if (monitorTimer_.isActive()) {
        monitorPending_ = text;
        return;
    }
    w_.lblMonitor->setText(text);
    monitorTimer_.start();
}

void MainTransfer::HoldTransferControls()
{
    w_.lblDownloadByDate->setEnabled(false);
    for (int tab : {frmMain::TabConnect, frmMain::TabAnalyse, frmMain::TabDeviceConfig})
        w_.tabstrip->setTabEnabled(tab, false);
}

void MainTransfer::ReleaseTransferControls()
{
    w_.tabstrip->setTabEnabled(frmMain::TabConnect, true);
    w_.tabstrip->setTabEnabled(frmMain::TabAnalyse, true);
    // Without the device (powered down, unplugged, or its port closed for the tools) these stay
    // as the disconnect left them.
    if (!link_.Ports().mainPort.IsOpen()) return;
    w_.tabstrip->setTabEnabled(frmMain::TabDeviceConfig, true);
    w_.lblDownloadByDate->setEnabled(true);
}

void MainTransfer::ApplyEnd(const TransferEnd& end)
{
    // The last block shows, unless the device is gone and the disconnect has cleared the monitor.
    monitorTimer_.stop();
    if (monitorPending_ && link_.Ports().mainPort.IsOpen()) w_.lblMonitor->setText(*monitorPending_);
    monitorPending_.reset();
    // What was written becomes the current data file. The device's kind and its word follow what
    // was read back from it only once the device is gone: while it is held they stay the scan's.
    if (!end.dataFilePath.isEmpty()) SetCurrentDataFile(end.dataFilePath);
    if (end.header && !DeviceHeld(link_)) link_.State().TakeFileHeader(*end.header);
    if (end.giveControlsBack) ReleaseTransferControls();
    if (end.showAnalyseTab) w_.tabstrip->setCurrentIndex(frmMain::TabAnalyse);
    // An interrupted transfer leaves the window where it ran, with its progress, even when the
    // lost device has disabled that tab (which moved the window on to the next enabled one).
    else if (end.transferRan) w_.tabstrip->setCurrentIndex(frmMain::TabTransfer);
    if (end.setButtons) SetAnalyseButtons(end.buttons);
    if (end.fields) SetDeviceFields(*end.fields);
    if (end.statusRed) w_.SetStatusColour(QColor(255, 0, 0));
    if (end.openDataView) ShowDataView(end.transmitterView);
}

bool MainTransfer::ConfirmExit()
{
    if (!TransferUnderWay()) return true;
    return Svc().prompter->AskYesNo(
        "A transfer from the device is under way. If you exit now, the data received so far is kept in a "
        "data file marked as incomplete.\r\n\r\nExit anyway?");
}

void MainTransfer::CloseOpenFiles()
{
    handler_.EndOnProgramClosed();
    handler_.CancelSelfTestCapture();
    // The data view goes with the program, without showing the main window again.
    delete view_.data();
}

// ---- stored files ----------------------------------------------------------------------------

void MainTransfer::OpenFile()
{
    AppState& a = App();
    const OpenFileRequest request{a.CommandLine, a.DataPath};
    a.CommandLine.clear(); // the file named there is opened once
    const OpenFileResult r = OpenDataFile(request, [this] { w_.SetConnectedState(false); });
    if (r.outcome == OpenFileResult::Outcome::Opened) {
        SetCurrentDataFile(r.path);
        if (!r.dataPath.isEmpty()) a.DataPath = r.dataPath;
    }
    ApplyOpenResult(r);
}

void MainTransfer::ViewCurrent() { ApplyOpenResult(ViewCurrentFile(CurrentDataFilePath())); }

void MainTransfer::ApplyOpenResult(const OpenFileResult& r)
{
    if (r.outcome != OpenFileResult::Outcome::Opened) return;
    // The file's identity line says which device wrote it. It takes the device fields and the
    // link's kind only when no device is held (Open has disconnected it): View Current with a
    // device connected leaves them that device's, for its transfers, certificates and settings.
    const bool takeIdentity = !DeviceHeld(link_);
    if (takeIdentity) link_.State().TakeFileHeader(r.header);
    if (r.resetProgress) w_.ProgressBar1->setValue(0);
    SetAnalyseButtons(r.buttons);
    if (takeIdentity) SetDeviceFields(r.fields);
    ShowDataView(r.transmitterView);
    if (r.hideMainWindow) HideMainWindowForDataView();
}

void MainTransfer::SetAnalyseButtons(const AnalyseButtons& b)
{
    w_.lblAnalyse->setEnabled(b.viewCurrent);
    w_.lblExportCSV->setEnabled(b.exportCsv);
    w_.lblExportKML->setEnabled(b.exportKml);
}

void MainTransfer::SetDeviceFields(const DeviceFields& f)
{
    w_.lblModel->setText(f.model);
    w_.lblSerialNo->setText(f.serialNo);
    w_.txtUser->setText(f.user);
    w_.lblUserChars->setText(UserCharsText(int(f.user.size())));
}

// ---- data views ------------------------------------------------------------------------------

void MainTransfer::ShowDataView(bool transmitter)
{
    const QString path = CurrentDataFilePath();
    const bool sameKind = view_ && (qobject_cast<frmViewDataTx*>(view_) != nullptr) == transmitter;
    if (view_ && sameKind && view_->FilePath() == path) {
        view_->RefreshMapButtons();
        view_->show();
        view_->raise();
        view_->activateWindow();
        return;
    }
    if (view_) {
        // Never left showing a file that is no longer the current one.
        frmViewBase* old = view_;
        view_ = nullptr;
        old->close();
    }
    if (transmitter) view_ = new frmViewDataTx(&w_, path);
    else view_ = new frmViewData(&w_, path);
    connect(view_, &frmViewBase::mapAvailable, this, [this](bool available) {
        w_.lblGPSPlotter->setEnabled(available);
        w_.lblExportKML->setEnabled(available);
    });
    // A closing view shows the main window again, and is gone for this even before its deletion
    // comes round.
    connect(view_, &frmViewBase::closing, this, [this, v = view_.data()] {
        w_.show();
        if (view_ == v) view_ = nullptr;
    });
    emit dataViewMade(view_);
    auto* logo = new QHBoxLayout(view_->Picture1);
    logo->setContentsMargins(0, 0, 0, 0);
    logo->addWidget(new Logo(view_->Picture1));
    logo->addStretch();
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void MainTransfer::HideMainWindowForDataView()
{
    if (view_) w_.hide();
}

} // namespace kx
