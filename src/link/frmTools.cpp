/*
 * Builds a dark engineering window of captions, boxes and buttons, then runs every button through
 * Button, which shows a status text, hands the command to the PacedSender with a per-character
 * pause and shows a completion text once the send is done. Bytes arriving on MSComm1 reach
 * HandleToolsCommEvent, which passes each block to session and copies its six monitor lines, and
 * any identity or clock fields it has just read, into the boxes. After construction,
 * OpenToolsWindow must run first: it checks the password, shows the window, opens the port and
 * starts the capture. Closing the window cancels pending sends, closes the port and ends the
 * capture.
 */
#include "link/frmTools.h"

#include "core/AppState.h"
#include "link/LinkPorts.h"
#include "platform/SerialPort.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QCloseEvent>
#include <QPalette>
#include <QGridLayout>
#include <QVBoxLayout>

namespace kx {

// Shared by every tools window: the read buttons and SendSlow use the long pause, and all other
// sends use the short one.
int frmTools::longPauseMs = 40;
int frmTools::shortPauseMs = 5;

namespace {
// Field captions such as "Date:" are drawn grey; other captions and the character count use the
// lighter text colour.
QLabel* Caption(const QString& text, QWidget* parent, bool grey = false)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(grey ? "color: rgb(128,128,128);" : "color: rgb(192,192,192);");
    return l;
}

// The entry boxes take the window's dark background, so only the text colour sets them apart.
QLineEdit* Box(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setStyleSheet("background: rgb(64,64,64); color: rgb(192,192,192);");
    return e;
}
} // namespace

// Qt::Window keeps the tools a separate top-level window even with an owner. WA_DeleteOnClose
// destroys the object once it is closed, so no caller may use the pointer after close().
frmTools::frmTools(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle("Locator Setup Tools - Internal use only");
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet("frmTools, QWidget#toolsRoot { background: rgb(64,64,64); }");
    setObjectName("toolsRoot");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(64, 64, 64));
    setPalette(pal);

    // The port and the sender are children of the window and are destroyed with it; the sender
    // writes only through MSComm1.
    MSComm1 = new SerialPort(this);
    sender_ = new PacedSender(*MSComm1, this);

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(Caption("Port", this), row, 0);
    txtPort = Box(this);
    grid->addWidget(txtPort, row++, 1);

    grid->addWidget(Caption("Live Monitor", this), row++, 0, 1, 4);
    // Box 0 is the top one, matching session.monitor, which keeps the newest line in 0.
    for (int i = 0; i < 6; ++i) {
        txtMonitor[i] = Box(this);
        txtMonitor[i]->setReadOnly(true);
        grid->addWidget(txtMonitor[i], row++, 0, 1, 4);
    }
    grid->addWidget(Caption("Status", this), row++, 0);
    lblStatus = new QLabel(this);
    lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblStatus->setStyleSheet("color: rgb(192,192,192);");
    grid->addWidget(lblStatus, row++, 0, 1, 4);

    txtSend = new QLineEdit(this);
    cmdSend = new QPushButton("Send", this);
    cmdOpenFile = new QPushButton("Open Log File", this);
    grid->addWidget(txtSend, row, 0, 1, 2);
    grid->addWidget(cmdSend, row, 2);
    grid->addWidget(cmdOpenFile, row++, 3);

    cmdReadStoredParameters = new QPushButton("Read Stored Parameters", this);
    grid->addWidget(cmdReadStoredParameters, row++, 0, 1, 2);

    grid->addWidget(Caption("Date:", this, true), row, 0);
    txtDate = Box(this);
    grid->addWidget(txtDate, row, 1);
    cmdReadDateTime = new QPushButton("Read Date &Time", this);
    cmdSetDate = new QPushButton("Set Date", this);
    grid->addWidget(cmdReadDateTime, row, 2);
    grid->addWidget(cmdSetDate, row++, 3);

    grid->addWidget(Caption("Time:", this, true), row, 0);
    txtTime = Box(this);
    grid->addWidget(txtTime, row, 1);
    cmdSetTime = new QPushButton("Set Time", this);
    grid->addWidget(cmdSetTime, row++, 3);

    grid->addWidget(Caption("User:", this, true), row, 0);
    txtUser = Box(this);
    // The 32-character limit keeps the "-32 left-" count from going below zero.
    txtUser->setMaxLength(32);
    grid->addWidget(txtUser, row, 1);
    lblUserChars = Caption("-32 left-", this);
    grid->addWidget(lblUserChars, row, 2);
    cmdSetUser = new QPushButton("Set", this);
    grid->addWidget(cmdSetUser, row++, 3);

    grid->addWidget(Caption("Model:", this, true), row, 0);
    txtModel = Box(this);
    grid->addWidget(txtModel, row, 1);
    cmdSetSerialModel = new QPushButton("Set Serial No. / Model", this);
    grid->addWidget(cmdSetSerialModel, row++, 2, 1, 2);

    grid->addWidget(Caption("Serial No:", this, true), row, 0);
    txtSerialNo = Box(this);
    grid->addWidget(txtSerialNo, row++, 1);

    cmdResetMem = new QPushButton("Reset Memory", this);
    cmdResetMemPointer = new QPushButton("Reset Memory Pointer", this);
    cmdStop = new QPushButton("Stop", this);
    cmdClearMem = new QPushButton("Clear Memory", this);
    grid->addWidget(cmdResetMem, row, 0);
    grid->addWidget(cmdResetMemPointer, row, 1);
    grid->addWidget(cmdStop, row, 2);
    grid->addWidget(cmdClearMem, row++, 3);
    // Buttons that have no action are shown as such.
    for (QPushButton* idle : {cmdSetDate, cmdSetTime, cmdSetUser, cmdResetMem}) idle->setEnabled(false);

    // Each readyRead is read in full at once, so one signal gives one block to the session.
    connect(MSComm1, &SerialPort::readyRead, this, &frmTools::HandleToolsCommEvent);
    connect(MSComm1, &SerialPort::lost, this, [this] {
        Svc().prompter->Message("Comms error: the device on " + txtPort->text() + " was disconnected.");
    });
    connect(MSComm1, &SerialPort::errorReported, this,
            [](int code) { Svc().prompter->Message("Comms error: " + QString::number(code)); });
    // The earlier captured data stays in the file; only the status text and the warning tell the
    // user.
    connect(&session, &ToolsSession::captureFailed, this, [this](const QString& message) {
        lblStatus->setText("Capture stopped: the file could not be written");
        Svc().prompter->Message(message, {}, Icon::Warning);
    });
    connect(txtUser, &QLineEdit::textChanged, this,
            [this](const QString& t) { lblUserChars->setText(ToolsUserCharsText(t.length())); });

    // The completion text appears when the command has been sent, not when the reply arrives; the
    // reply fills the boxes through HandleToolsCommEvent.
    connect(cmdReadDateTime, &QPushButton::clicked, this,
            [this] { Button("Getting Date and Time", "#AE", true, "Parameters received"); });
    connect(cmdReadStoredParameters, &QPushButton::clicked, this,
            [this] { Button("Getting Serial No., Model, User", "#X", true, "Parameters received"); });
    // Answering No sends nothing and leaves the status text as it was.
    connect(cmdClearMem, &QPushButton::clicked, this, [this] {
        if (!Svc().prompter->AskYesNo("Are you sure you want to clear the memory?")) return;
        Button("Clearing memory", "#CA", false,
               "When live data appears on the Live Monitor, the clear has been completed.");
    });
    connect(cmdResetMemPointer, &QPushButton::clicked, this,
            [this] { Button("Resetting memory", "#FW0000", false, "Memory Reset"); });
    // An empty text sends nothing, and Button shows "Sent!" at once.
    connect(cmdSend, &QPushButton::clicked, this,
            [this] { Button("Sending" + txtSend->text(), txtSend->text().toLatin1(), false, "Sent!"); });
    // The problem stays in the status line and no "#SS" goes out until both fields pass.
    connect(cmdSetSerialModel, &QPushButton::clicked, this, [this] {
        const QString problem = SetSerialModelProblem(txtSerialNo->text(), txtModel->text());
        if (!problem.isEmpty()) {
            lblStatus->setText(problem);
            return;
        }
        Button("Setting Serial No. / Model", SetSerialModelCommand(txtSerialNo->text(), txtModel->text()), false,
               "Serial No. / Model set");
    });
    connect(cmdStop, &QPushButton::clicked, this, [this] { Button("Stopping...", "#A", false, "Aborted"); });
    // Without a port no capture was started, so CapturePath is empty and the user is told instead.
    connect(cmdOpenFile, &QPushButton::clicked, this, [this] {
        const QString path = session.CapturePath();
        if (path.isEmpty()) Svc().prompter->Message("There is no capture file open.");
        else OpenWithDesktop(path);
    });
    ShowLabelsAsWritten(*this);
}

// Also ends the capture when the window is destroyed without passing through closeEvent.
frmTools::~frmTools() { session.EndCapture(); }

// A cancelled password prompt and a wrong password are treated the same way: the window closes
// and, being delete-on-close, is destroyed.
bool frmTools::OpenToolsWindow(const DeviceFields& shown, const QString& devicePort)
{
    const auto typed = Svc().prompter->Input("Enter your passwword", "Password", {}, true);
    if (!typed || !CheckToolsPassword(*typed, App().AppDataFolder)) {
        close();
        return false;
    }
    show();
    // A cancelled port prompt gives an empty port, which OpenToolsPort rejects with its own
    // message.
    const auto port = Svc().prompter->Input("Enter the port to use", "Port", devicePort, false);
    txtPort->setText(port.value_or(QString()).trimmed());
    // Without a device there is nothing to capture: the current data file stays as it was.
    if (OpenToolsPort()) {
        QString error;
        // The capture becomes the current data file.
        if (session.StartCapture(shown, App().DataPath, &error)) SetCurrentDataFile(session.CapturePath());
        else Svc().prompter->Message(error);
    }
    // The prompts handed the focus back to the main window: this window would open behind it.
    raise();
    activateWindow();
    return true;
}

// Each failed open gives one message: a missing permission adds a hint, a busy port replaces the
// text with SerialPort's reason, and any other failure appends the error text when there is one.
bool frmTools::OpenToolsPort()
{
    QString error;
    const QString path = txtPort->text();
    if (path.isEmpty()) {
        Svc().prompter->Message("No port was given, so the tools window is not connected to a device. Close it and "
                                "open it again to give the device's port.");
        return false;
    }
    const auto r = MSComm1->Open(path, &error);
    if (r != SerialPort::OpenResult::Ok) {
        QString text = "The port " + path + " cannot be opened.";
        if (r == SerialPort::OpenResult::NoPermission)
            text += " You may need to be a member of the 'dialout' group.";
        else if (r == SerialPort::OpenResult::InUse)
            text = "The port " + path + " cannot be opened: " + SerialPort::InUseReason() + ".";
        else if (!error.isEmpty())
            text += " " + error;
        Svc().prompter->Message(text);
        return false;
    }
    // Runs only after a successful open, so every connected session starts with this DTR and "MM"
    // sequence before any button can send.
    MSComm1->SetDtr(false);
    MSComm1->Write("MM");
    MSComm1->SetDtr(true);
    return true;
}

// The sender is cancelled before the port closes, so that no queued characters are written to a
// port being closed.
void frmTools::closeEvent(QCloseEvent* e)
{
    sender_->Cancel();
    MSComm1->Close();
    session.EndCapture();
    e->accept();
}

void frmTools::HandleToolsCommEvent()
{
    const QByteArray block = MSComm1->ReadAll();
    // An empty read changes nothing, neither the session nor the boxes.
    if (block.isEmpty()) return;
    const auto kind = session.OnBlock(block);
    // All six boxes are rewritten on each block because the session moves every line down by one.
    for (int i = 0; i < 6; ++i) txtMonitor[i]->setText(session.monitor[i]);
    if (kind == ToolsSession::BlockKind::Identity) {
        txtUser->setText(session.user);
        txtModel->setText(session.model);
        txtSerialNo->setText(session.serialNo);
    } else if (kind == ToolsSession::BlockKind::DateTime) {
        txtDate->setText(session.date);
        txtTime->setText(session.time);
    }
}

// before is shown at once and after is shown only once the whole command has been sent.
void frmTools::Button(const QString& before, const QByteArray& command, bool slow, const QString& after)
{
    lblStatus->setText(before);
    if (command.isEmpty()) {
        lblStatus->setText(after);
        return;
    }
    // With a 40 ms pause, "#AE" takes about three pauses of 40 ms before the completion text
    // appears; a fast send of the same text takes about three of 5 ms.
    sender_->Send(command, slow ? longPauseMs : shortPauseMs, 0, [this, after] { lblStatus->setText(after); });
}

// These two send with no status text and no completion text.
void frmTools::SendSlow(const QByteArray& command) { sender_->Send(command, longPauseMs, 0, {}); }
void frmTools::SendToolsCommand(const QByteArray& command) { sender_->Send(command, shortPauseMs, 0, {}); }

} // namespace kx
