#pragma once
// "Locator Setup Tools - Internal use only": an engineering window on its own port that shows and
// captures everything the device sends and sends single commands.
#include "link/ToolsSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

namespace kx {

class SerialPort;
class PacedSender;

class frmTools : public QWidget {
    Q_OBJECT
public:
    explicit frmTools(QWidget* owner = nullptr);
    ~frmTools() override;

    // Password, port prompt (offering devicePort, the connected device's), port and capture file,
    // which becomes the current data file; a port that is not given or does not open is told and
    // starts no capture. False when the window must not show (wrong password or cancelled); the
    // window then closes itself.
    bool OpenToolsWindow(const DeviceFields& shown, const QString& devicePort = {});
    // Opens the port named in txtPort; false after telling the user why not.
    bool OpenToolsPort();

    // Pause after each character: the slow sender's and the command sender's.
    static int longPauseMs;
    static int shortPauseMs;

    QLineEdit* txtPort;
    std::array<QLineEdit*, 6> txtMonitor;
    QLabel* lblStatus;
    QPushButton* cmdOpenFile;
    QPushButton* cmdSend;
    QLineEdit* txtSend;
    QPushButton* cmdReadStoredParameters;
    QLineEdit* txtDate;
    QPushButton* cmdReadDateTime;
    QPushButton* cmdSetDate;
    QLineEdit* txtTime;
    QPushButton* cmdSetTime;
    QLineEdit* txtModel;
    QPushButton* cmdSetSerialModel;
    QLineEdit* txtSerialNo;
    QLineEdit* txtUser;
    QPushButton* cmdSetUser;
    QLabel* lblUserChars;
    QPushButton* cmdResetMem;
    QPushButton* cmdResetMemPointer;
    QPushButton* cmdStop;
    QPushButton* cmdClearMem;

    ToolsSession session;
    SerialPort* MSComm1;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void HandleToolsCommEvent();
    void SendSlow(const QByteArray& command);
    void SendToolsCommand(const QByteArray& command);
    void Button(const QString& before, const QByteArray& command, bool slow, const QString& after);

    PacedSender* sender_;
};

} // namespace kx
