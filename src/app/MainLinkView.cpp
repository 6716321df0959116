/*
 * Each LinkView call the link controller makes is handed on to frmMain. Connected state, transfer
 * controls and status colour go through frmMain's own methods; the rest set, enable or read its
 * labels, tabs, user line edit and alarm-zone combo box directly. The readers return whatever the
 * widgets hold now, so the link reads back the user's edits as well as its own last values.
 */
#include "app/MainLinkView.h"

#include "app/frmMain.h"
#include "platform/LabelButton.h"
#include "app/ui/LampShape.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace kx {

void MainLinkView::SetConnectedState(bool connected, bool portsClosed) { w_.ShowConnectedState(connected, portsClosed); }

void MainLinkView::EnableTransferControls(bool enabled) { w_.EnableTransferControls(enabled); }

// The lamp takes the connected colour and the Transfer and Device Config tabs and Disconnect are
// enabled before the window moves to the Transfer tab.
void MainLinkView::ShowMainPortOpen()
{
    w_.shpMode->setFillColor(BgrColor(kLampConnected));
    w_.tabstrip->setTabEnabled(frmMain::TabTransfer, true);
    w_.tabstrip->setTabEnabled(frmMain::TabDeviceConfig, true);
    w_.lblDisconnect->setEnabled(true);
    w_.tabstrip->setCurrentIndex(frmMain::TabTransfer);
}

void MainLinkView::SetScanEnabled(bool enabled) { w_.lblrescan->setEnabled(enabled); }

void MainLinkView::DisableDataFileButtons()
{
    // View Map is offered exactly when the KML export is.
    for (LabelButton* b : {w_.lblAnalyse, w_.lblExportCSV, w_.lblExportKML, w_.lblGPSPlotter}) b->setEnabled(false);
}

void MainLinkView::SetExportKmlEnabled(bool enabled) { w_.lblExportKML->setEnabled(enabled); }

void MainLinkView::SetDeviceFields(const QString& model, const QString& serialNo, const QString& user)
{
    w_.lblModel->setText(model);
    w_.lblSerialNo->setText(serialNo);
    w_.txtUser->setText(user);
}

QString MainLinkView::Model() const { return w_.lblModel->text(); }
QString MainLinkView::SerialNo() const { return w_.lblSerialNo->text(); }
QString MainLinkView::User() const { return w_.txtUser->text(); }

// setText moves the cursor to the end, so the caret is placed only after the text is set.
void MainLinkView::SetUserText(const QString& text, int caret)
{
    w_.txtUser->setText(text);
    w_.txtUser->setCursorPosition(caret);
}

void MainLinkView::SetUserCharsText(const QString& text) { w_.lblUserChars->setText(text); }

void MainLinkView::SetFirmwareVersionText(const QString& text) { w_.lblFirmwareVersion->setText(text); }

void MainLinkView::EnableAlarmZoneDepth(bool enabled)
{
    w_.cboAlarmZoneDepth->setEnabled(enabled);
    w_.lblSetAlarmZoneDepth->setEnabled(enabled);
}

void MainLinkView::EnableAlarmZoneLabel(bool enabled) { w_.lblAlarmZoneDepth->setEnabled(enabled); }

// findData gives -1 for a depth no item carries, which leaves the combo with no selection.
void MainLinkView::SelectAlarmZoneDepth(int depth)
{
    w_.cboAlarmZoneDepth->setCurrentIndex(w_.cboAlarmZoneDepth->findData(depth));
}

std::optional<int> MainLinkView::SelectedAlarmZoneDepth() const
{
    // With no selection the result is nullopt rather than a 0 read from empty data.
    if (w_.cboAlarmZoneDepth->currentIndex() < 0) return std::nullopt;
    return w_.cboAlarmZoneDepth->currentData().toInt();
}

// The value is taken as a QRgb with red, green and blue bytes; fromRgb ignores the alpha byte, so
// 0xFF0000 shows red.
void MainLinkView::SetStatusColour(unsigned rgb) { w_.SetStatusColour(QColor::fromRgb(QRgb(rgb))); }

} // namespace kx
