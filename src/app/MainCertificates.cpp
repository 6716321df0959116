/*
 * Binds the main window's certificate controls to a self-test session and acts as that session's
 * view. The constructor makes the session on the transfer's receive handler and the main port,
 * then routes the calendar, the time list and the folder button to it. It also forwards the
 * handler's capture signals (queued), the port's reads as activity, and link phases that end a
 * capture or forget the device. The view methods fill or hide the time list, hold and restore the
 * transfer controls around a query, and gather the shown device fields and program settings for
 * the session. A restore without an earlier hold does nothing, and so does a second restore.
 */
#include "app/MainCertificates.h"

#include "app/MainTransfer.h"
#include "app/frmMain.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "platform/ChoiceBox.h"
#include "platform/LabelButton.h"
#include "link/LinkController.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace kx {

namespace {

// Its own setting, not the one it takes from a disabled tab.
bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

} // namespace

MainCertificates::MainCertificates(frmMain& window, LinkController& link, MainTransfer& transfer)
    : w_(window), link_(link)
{
    ReceiveHandler& handler = transfer.Handler();
    // The session exists before any connect below, since each connection uses it as receiver.
    session_ = std::make_unique<SelfTestSession>(*this, handler, MainPortOf(link.Ports()));
    SelfTestSession* s = session_.get();

    connect(w_.MonthView1, &QCalendarWidget::clicked, s, &SelfTestSession::SelectSelfTestDate);
    connect(w_.cboTestTimes, &ChoiceBox::chosen, s, &SelfTestSession::SelectSelfTestTime);
    connect(w_.lblOpenCertFolder, &LabelButton::clicked, s, &SelfTestSession::OpenCertificateFolder);

    // Read once the port's handler is done with the block that held the end mark.
    connect(&handler, &ReceiveHandler::selfTestCaptured, s, &SelfTestSession::MonitorSelfTestCapture,
            Qt::QueuedConnection);
    connect(&handler, &ReceiveHandler::selfTestCaptureFailed, s,
            [s] { s->EndCapture(SelfTestSession::EndReason::WriteFailed); }, Qt::QueuedConnection);
    connect(&link.Ports().mainPort, &SerialPort::readyRead, s, &SelfTestSession::NoteActivity);
    connect(&handler, &ReceiveHandler::disconnectRequested, s,
            [s] { s->EndCapture(SelfTestSession::EndReason::PowerDown); });
    // Disconnect, a pulled cable, or a power-down: the link is idle and the ports closed. Then, and
    // at every new scan, the device's passed tests are forgotten.
    connect(&link, &LinkController::phaseChanged, s, [s](LinkController::Phase p) {
        // Idle ends a capture and then also forgets the device. Any other phase but Connected,
        // such as a new scan, only forgets.
        if (p == LinkController::Phase::Idle) s->EndCapture(SelfTestSession::EndReason::DeviceGone);
        if (p != LinkController::Phase::Connected) s->ForgetDevice();
    });
}

MainCertificates::~MainCertificates() = default;

void MainCertificates::SetCalendarEnabled(bool enabled) { w_.MonthView1->setEnabled(enabled); }

void MainCertificates::ClearTestTimes()
{
    w_.cboTestTimes->clear();
    w_.cboTestTimes->setEnabled(false);
    w_.cboTestTimes->setCurrentIndex(-1); // shows "Choose a time..."
}

void MainCertificates::ShowTestTimes(const QStringList& times, bool enabled)
{
    w_.cboTestTimes->clear();
    w_.cboTestTimes->addItems(times);
    // After refilling, no time is selected until the user picks one.
    w_.cboTestTimes->setCurrentIndex(-1);
    w_.cboTestTimes->setEnabled(enabled);
    w_.cboTestTimes->show();
}

void MainCertificates::HideTestTimes() { w_.cboTestTimes->hide(); }

void MainCertificates::HoldTransferControls()
{
    QTabWidget* t = w_.tabstrip;
    // The states are recorded before anything is disabled, or the restore would read back its own
    // disabled values.
    wasEnabled_[0] = t->isTabEnabled(frmMain::TabConnect);
    wasEnabled_[1] = t->isTabEnabled(frmMain::TabAnalyse);
    wasEnabled_[2] = t->isTabEnabled(frmMain::TabDeviceConfig);
    // OwnEnabled reads the widget's explicit setting. A button greyed only because its tab is
    // disabled is recorded as enabled.
    wasEnabled_[3] = OwnEnabled(w_.lblDownloadByDate);
    wasEnabled_[4] = OwnEnabled(w_.cmdDownloadAll);
    // held_ lets RestoreTransferControls know there is something to put back.
    held_ = true;
    for (int tab : {frmMain::TabConnect, frmMain::TabAnalyse, frmMain::TabDeviceConfig}) t->setTabEnabled(tab, false);
    w_.lblDownloadByDate->setEnabled(false);
    w_.cmdDownloadAll->setEnabled(false);
}

void MainCertificates::RestoreTransferControls()
{
    if (!held_) return;
    held_ = false;
    QTabWidget* t = w_.tabstrip;
    t->setTabEnabled(frmMain::TabConnect, wasEnabled_[0]);
    // Connect and Analyse return to their earlier state even when the device is gone.
    t->setTabEnabled(frmMain::TabAnalyse, wasEnabled_[1]);
    // Without the device these stay as the disconnect set them.
    if (!link_.Ports().mainPort.IsOpen()) return;
    t->setTabEnabled(frmMain::TabDeviceConfig, wasEnabled_[2]);
    w_.lblDownloadByDate->setEnabled(wasEnabled_[3]);
    w_.cmdDownloadAll->setEnabled(wasEnabled_[4]);
}

DeviceFields MainCertificates::Shown() const
{
    return {w_.lblModel->text(), w_.lblSerialNo->text(), w_.txtUser->text()};
}

SelfTestContext MainCertificates::Context() const
{
    const AppState& a = App();
    SelfTestContext c;
    c.kind = link_.State().kind;
    c.dataPath = a.DataPath;
    c.certsPath = a.CertsPath;
    c.appDataFolder = a.AppDataFolder;
    c.serviceCentreMode = a.ServiceCentreMode;
    c.serviceCentreName = a.ServiceCentreName;
    c.serviceCentreLines = a.ServiceCentreLines;
    return c;
}

bool MainCertificates::MayStoreFiles() { return BaseFolderUsable(); }

int MainCertificates::Language() const
{
    bool ok = false;
    const int n = w_.cboLanguage->currentData().toInt(&ok);
    // With no current item, or data that is not an integer, the language is 0.
    return ok ? n : 0;
}

} // namespace kx
