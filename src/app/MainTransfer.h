#pragma once
// The main window's data side: the transfer on the "Transfer" tab, and opening stored files and
// View Current on the "Analyse" tab. The receive handler is fed from the link's main port, and
// what the handler and the file opening report is applied to the window's controls here, so the
// window itself stays free of transfer code.
#include "link/ReceiveHandler.h"
#include "views/frmViewBase.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace kx {

class frmMain;
class LinkController;

class MainTransfer : public QObject {
    Q_OBJECT
public:
    MainTransfer(frmMain& window, LinkController& link);
    ~MainTransfer() override;

    ReceiveHandler& Handler() { return handler_; }
    bool TransferUnderWay() const { return handler_.state() != ReceiveHandler::State::Idle; }

    // lblDownloadByDate ("Start Transfer"). The transfer controls stay disabled until it ends; a
    // start that fails runs the window's start-up step again.
    void StartTransfer();
    // The To picker's change.
    void CheckDateRange();
    // lblOpenExistingFile ("Open"), and the file named on the command line at start-up.
    void OpenFile();
    // lblAnalyse ("View Current"). With a device connected, the device fields stay that device's.
    void ViewCurrent();

    // A pulled cable: a transfer under way ends quietly, keeping what arrived. Returns the reason
    // and which file holds what arrived, for the link's message about the lost device; empty
    // without a transfer.
    QString EndOnDeviceLost();

    // Before the program ends: asks while a transfer runs; false keeps the program.
    bool ConfirmExit();
    // At the end of the program: a transfer under way is ended and what arrived kept; the data
    // view closes.
    void CloseOpenFiles();

    // The data view open now (frmViewData or frmViewDataTx), else null.
    frmViewBase* DataView() const { return view_; }

signals:
    // A data view has been made, before it is shown: its pie pictures are tied to the charts. Its
    // map buttons and the main window shown again when it closes are tied here.
    void dataViewMade(kx::frmViewBase* view);

private:
    // What the transfer start needs of the main port.
    MainPortAccess MainPort();
    // lblMonitor: the last block of the transfer.
    void ShowMonitorText(const QString& text);
    void ApplyEnd(const TransferEnd& end);
    void ApplyOpenResult(const OpenFileResult& r);
    void SetAnalyseButtons(const AnalyseButtons& b);
    void SetDeviceFields(const DeviceFields& f);
    // The controls a running transfer holds: Start Transfer and the tabs "Connect", "Analyse" and
    // "Device Config".
    void HoldTransferControls();
    void ReleaseTransferControls();

    // Opens the data view that fits the current data file (frmViewDataTx for transmitter and
    // signal generator files, frmViewData for locator files), modeless and owned by the main
    // window. A view already open on the same file is only brought forward; one open on another
    // file closes and the new one loads.
    void ShowDataView(bool transmitter);
    // Opening a file hides the main window until its data view closes.
    void HideMainWindowForDataView();

    frmMain& w_;
    LinkController& link_;
    ReceiveHandler handler_;
    TransferSession session_;
    QTimer monitorTimer_;
    std::optional<QString> monitorPending_;
    // The transfer request is still going out on the main port (DTR stays low meanwhile).
    bool requestGoingOut_ = false;
    QPointer<frmViewBase> view_;
};

} // namespace kx
