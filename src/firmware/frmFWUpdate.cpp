/*
 * Two dialogs: an About box showing the program's version and the carried firmware's version, and
 * the programming window. UPGRADE loads and checks the carried image, opens the port named by
 * devicePort if it is not open, and hands the lines to the window's LoaderExchange. The exchange's
 * signals drive the four received-data labels, the progress bar, the status text and the Exit
 * button. Its finished signal either ends the window with kEndProgram or enables UPGRADE for
 * another try. Exit and closing the window are refused while lines are being sent.
 */
#include "firmware/frmFWUpdate.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "firmware/FirmwareImage.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

namespace kx {

namespace {

// Disabled buttons get a greyed look, which shows while a run keeps UPGRADE disabled.
const QString kUpgradeLook = QStringLiteral(
    "QPushButton { color: #404040; background: #E0E0E0; border: 2px solid #404040; padding: 6px; }"
    "QPushButton:disabled { color: #808080; }");
const QString kLinkLook = QStringLiteral(
    "QPushButton { color: white; background: transparent; border: 1px solid white; padding: 3px 12px; }"
    "QPushButton:disabled { color: #C0C0C0; border-color: #C0C0C0; }");
const QString kRxLook = QStringLiteral("color: #404040; background: #E0E0E0; padding: 1px 4px;");

QLabel* WhiteLabel(const QString& text, QWidget* parent, bool bold)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet("color: white;");
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Uses the widget's own screen, otherwise the primary screen; with neither, the widget stays where
// it is. On a 1920-pixel-wide screen the 555-pixel window goes to x = 682.
void CentreOnScreen(QWidget* w)
{
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect g = s->geometry();
    w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
}

} // namespace

// ---- About box ------------------------------------------------------------------------------

frmAboutP::frmAboutP(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmAboutP");
    setWindowTitle("About");
    // The box deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* title = new QLabel("Kestrix RQ4 Updater", this);
    QFont f("Arial");
    f.setPointSizeF(14.25);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet("color: #808080;");
    lblVersion = new QLabel(App().AppVersion, this);
    const QString& carried = App().EmbeddedFirmwareVersion;
    // An empty carried version means the build carries no image, and the label says so instead of
    // staying blank.
    lblFVersion = new QLabel(carried.isEmpty() ? QStringLiteral("No firmware image is carried") : carried, this);

    auto* v = new QVBoxLayout(this);
    v->addWidget(title);
    v->addWidget(new QLabel("Version:", this));
    v->addWidget(lblVersion);
    v->addWidget(new QLabel("Firmware Version:", this));
    v->addWidget(lblFVersion);
    setMinimumWidth(300);
    ShowLabelsAsWritten(*this);
}

// ---- Programming window ----------------------------------------------------------------------

frmFWUpdate::frmFWUpdate(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmFWUpdate");
    setWindowTitle("Firmware Update...");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);

    lblVersion = WhiteLabel({}, this, false);
    lblProgram = new QPushButton("UPGRADE", this);
    lblProgram->setObjectName("lblProgram");
    QFont big("MS Sans Serif");
    big.setPointSize(15);
    big.setBold(true);
    lblProgram->setFont(big);
    lblProgram->setStyleSheet(kUpgradeLook);
    lblProgram->setMinimumHeight(48);
    Label2 = WhiteLabel("DO NOT UNPLUG THE LOCATOR DURING THE UPGRADE PROCESS. THIS MAY DAMAGE THE LOCATOR", this, true);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignCenter);
    Label3 = WhiteLabel("Click UPGRADE when ready", this, true);
    Label3->setAlignment(Qt::AlignCenter);
    Label1 = WhiteLabel("Received Data", this, false);
    for (QLabel*& l : lblRx) {
        l = new QLabel(this);
        l->setStyleSheet(kRxLook);
        l->setMinimumHeight(20);
        // An ignored horizontal size policy keeps a long received line from widening the
        // fixed-size window.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    ProgressBar1 = new QProgressBar(this);
    // A range of 0 to 1 with hidden text stands until a run sets the real line count; the format
    // then reads, for example, "120 of 5000 lines".
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat("%v of %m lines");
    ProgressBar1->setTextVisible(false);
    Label8 = WhiteLabel("Status", this, false);
    lblStatus = WhiteLabel("Ready...", this, false);
    lblStatus->setToolTip("Shows the current activity status of the");
    lblAbout = new QPushButton("About", this);
    lblExit = new QPushButton("Exit", this);
    for (QPushButton* b : {lblAbout, lblExit}) {
        b->setStyleSheet(kLinkLook);
        b->setAutoDefault(false);
    }
    // None of the three buttons becomes the dialog's default, so pressing Enter never starts an
    // upgrade or closes the window.
    lblProgram->setAutoDefault(false);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->addWidget(lblVersion);
    v->addWidget(lblProgram);
    v->addWidget(Label2);
    v->addWidget(Label3);
    v->addSpacing(8);
    v->addWidget(Label1);
    for (QLabel* l : lblRx) v->addWidget(l);
    v->addWidget(ProgressBar1);
    auto* status = new QHBoxLayout;
    status->addWidget(Label8);
    status->addWidget(lblStatus, 1);
    v->addLayout(status);
    v->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblAbout);
    bottom->addStretch();
    bottom->addWidget(lblExit);
    v->addLayout(bottom);
    setFixedSize(555, 432);

    connect(lblProgram, &QPushButton::clicked, this, &frmFWUpdate::ProgramFirmware);
    connect(lblExit, &QPushButton::clicked, this, &frmFWUpdate::ExitUpdater);
    connect(lblAbout, &QPushButton::clicked, this, &frmFWUpdate::ShowUpdaterAbout);
    connect(&exchange, &LoaderExchange::received, this, &frmFWUpdate::ShowReceivedText);
    connect(&exchange, &LoaderExchange::progress, this, [this](int written, int count) {
        ProgressBar1->setMaximum(count);
        ProgressBar1->setValue(written);
    });
    connect(&exchange, &LoaderExchange::stateChanged, this, &frmFWUpdate::OnStateChanged);
    connect(&exchange, &LoaderExchange::finished, this, &frmFWUpdate::OnFinished);

    LoadUpdaterWindow();
    ShowLabelsAsWritten(*this);
}

// The port is closed however the window goes away.
frmFWUpdate::~frmFWUpdate() { exchange.ClosePort(); }

void frmFWUpdate::LoadUpdaterWindow()
{
    const QString& carried = App().EmbeddedFirmwareVersion;
    lblVersion->setText(carried.isEmpty() ? QStringLiteral("No firmware image is carried")
                                          : "Programming version: " + carried);
    CentreOnScreen(this);
}

void frmFWUpdate::SetStatus(const QString& text) { lblStatus->setText(text); }

void frmFWUpdate::SetProgramEnabled(bool on) { lblProgram->setEnabled(on); }

void frmFWUpdate::ProgramFirmware()
{
    // A second click during a run is ignored.
    if (exchange.Running()) return;
    // Every run loads the image anew and checks it before the locator is touched.
    FirmwareImageLines image;
    LoadFirmwareImagePart1(image);
    LoadFirmwareImagePart2(image);
    std::vector<QByteArray> lines = FirmwareLinesToSend(image);
    const FirmwareImageCheck check = CheckFirmwareImage(lines);
    // A failed check stops everything before the port is opened, so the locator receives nothing.
    if (!check.ok) {
        WriteLog("The carried firmware image failed its check (" + check.error + "); nothing was sent.");
        Svc().prompter->Message("The firmware image carried by the Toolkit is damaged (" + check.error +
                                    ").\r\n\r\nNothing was sent: the locator has not been changed.",
                                {}, Icon::Critical);
        return;
    }
    // A port left open by an earlier attempt is reused. Fail closes the port, so the next attempt
    // after a failure opens it again here, and OpenUpdaterPort reports its own failure.
    if (!exchange.Port().IsOpen() && !OpenUpdaterPort()) return;
    SetProgramEnabled(false);
    // Received text from an earlier run is cleared from view.
    view_ = {};
    ShowRx();
    ProgressBar1->setRange(0, int(lines.size()));
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    WriteLog("Firmware update to " + App().EmbeddedFirmwareVersion + " started on port " + exchange.Port().Path() +
             " (" + QString::number(lines.size()) + " lines).");
    // Start can still refuse, for example if the port closed in between; UPGRADE is then enabled
    // again. The line count was read above because lines is moved here.
    if (!exchange.Start(std::move(lines))) SetProgramEnabled(true);
}

bool frmFWUpdate::OpenUpdaterPort()
{
    const QString path = devicePort;
    QString error;
    const auto r = exchange.OpenPort(path, &error);
    if (r != SerialPort::OpenResult::Ok) {
        // The message names a missing permission or the port's in-use reason when known, otherwise
        // the error text from the open.
        QString m = "Port " + path + " cannot be opened";
        if (r == SerialPort::OpenResult::NoPermission) m += ": no permission. Is your user in the dialout group?";
        else if (r == SerialPort::OpenResult::InUse) m += ": " + SerialPort::InUseReason() + ".";
        else if (!error.isEmpty()) m += ": " + error;
        else m += ".";
        WriteLog(m);
        Svc().prompter->Message(m + "\r\n\r\nCheck that the locator is connected and click UPGRADE again.", {},
                                Icon::Warning);
        return false;
    }
    SetStatus("Port Open");
    // Enabling UPGRADE here undoes any earlier disabling once the port is ready.
    SetProgramEnabled(true);
    SetStatus("Connected");
    return true;
}

void frmFWUpdate::ShowReceivedText(const QByteArray& text)
{
    view_.Show(text);
    ShowRx();
}

void frmFWUpdate::ScrollReceivedLines()
{
    view_.Scroll();
    ShowRx();
}

void frmFWUpdate::ShowRx()
{
    for (size_t i = 0; i < lblRx.size(); ++i) lblRx[i]->setText(view_.line[i]);
}

void frmFWUpdate::OnStateChanged(LoaderExchange::State s)
{
    // The window stays until every line is out: leaving half way would leave the locator without
    // working firmware.
    const bool sending = s == LoaderExchange::State::Sending;
    // Exit is disabled only in the Sending state; a run still waiting for the loader or for
    // "Complete" may be left, and ExitUpdater then cancels it.
    lblExit->setEnabled(!sending);
    if (sending) SetStatus("Programming...");
}

void frmFWUpdate::OnFinished(bool ok, const QString& message)
{
    if (ok) {
        SetStatus("Programming complete...");
        WriteLog("The locator's firmware was updated to " + App().EmbeddedFirmwareVersion + ".");
        Svc().prompter->Message(QStringList{"The firmware update was successful.",
                                            "Please click OK, restart the Toolkit and disconnect then reconnect "
                                            "the USB cable.",
                                            "Click OK and the Toolkit will close."}
                                    .join("\r\n"));
        // After success the window ends with kEndProgram, as the message above tells the user.
        ExitUpdater();
        return;
    }
    SetStatus("Update failed");
    WriteLog("Firmware update failed: " + message);
    Svc().prompter->Message(message + "\r\n\r\nThe firmware update did not finish. Check the connection and click "
                                      "UPGRADE to try again.",
                            {}, Icon::Warning);
    // Both buttons come back after a failure. The exchange has already closed its port, so UPGRADE
    // starts afresh.
    SetProgramEnabled(true);
    lblExit->setEnabled(true);
}

void frmFWUpdate::ExitUpdater()
{
    // Leaving is refused while lines go out. Cancel ends a waiting run without emitting finished,
    // so no failure message follows the exit.
    if (exchange.CurrentState() == LoaderExchange::State::Sending) return;
    exchange.Cancel();
    exchange.ClosePort();
    done(kEndProgram);
}

void frmFWUpdate::reject()
{
    // The title bar close button and Escape come here, with the same guard and cleanup as Exit,
    // but the dialog is rejected instead of ending with kEndProgram.
    if (exchange.CurrentState() == LoaderExchange::State::Sending) return;
    exchange.Cancel();
    exchange.ClosePort();
    QDialog::reject();
}

void frmFWUpdate::ShowUpdaterAbout()
{
    // A new box is made only when about_ holds none; otherwise the existing one is opened again.
    if (!about_) about_ = new frmAboutP(this);
    about_->open();
}

} // namespace kx
