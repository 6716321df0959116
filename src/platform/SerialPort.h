#pragma once
// One serial port, always 115200 baud, 8 data bits, no parity, 1 stop bit, no handshake.
//
// Every call returns at once; nothing here blocks or spins the event loop.
// - Open: opens the port by its path. The result says why it failed: NoPermission when the user
//   may not use the device, InUse when the user may but another program holds it.
// - Write: queues bytes for sending; -1 when the port is not open or the write failed.
//   BytesToWrite tells how much is still queued; bytesWritten reports what has gone out.
// - ReadAll: everything received so far, with NUL bytes dropped; empty when nothing is waiting.
// - ClearInput: drops everything received and not yet read.
// - SetDtr / SetRts: best effort; a pseudo-terminal has no modem lines and its refusal is ignored.
// - readyRead is emitted when received bytes wait; lost is emitted once when the device goes away
//   (unplugged, or the other end of a pseudo-terminal closed); the port is closed by then. When a
//   DTR or RTS request is what finds the device gone, the port stays readable until control is
//   back in the event loop, so that a block received before the pull is still read.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSerialPort;

namespace kx {

class SerialPort : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Ok, NotFound, NoPermission, InUse, Failed };

    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    // error, when given, receives the system's description of a failure.
    OpenResult Open(const QString& path, QString* error = nullptr);
    void Close();
    bool IsOpen() const;
    QString Path() const { return path_; }

    qint64 Write(const QByteArray& bytes);
    qint64 BytesToWrite() const;
    QByteArray ReadAll();
    qint64 BytesAvailable() const;
    void ClearInput();

    void SetDtr(bool on);
    void SetRts(bool on);
    // The DTR state last asked for while open (false when closed), whether or not the line obeyed.
    bool Dtr() const { return IsOpen() && dtr_; }

    // Why an open answered InUse, for the sentence that names the port.
    static QString InUseReason()
    {
        return QStringLiteral("it is in use by another program (perhaps another copy of the Kestrix Toolkit)");
    }

    // The ports worth probing: the paths of KX_SERIAL_PORTS first, then the USB serial ports.
    static QStringList Candidates();
    // The same rule on given inputs: envValue is colon-separated; usbPorts are full paths of
    // ttyUSB*/ttyACM* ports in any order. Empty entries and repeats are dropped.
    static QStringList MergeCandidates(const QString& envValue, const QStringList& usbPorts);

signals:
    void readyRead();
    void bytesWritten(qint64 bytes);
    void lost();
    // An error on a port that stays open (not a refused modem-line request): the QSerialPort
    // error code. Nothing is lost; what to tell the user is the receiver's.
    void errorReported(int code);

private:
    void OnError(int error);
    // A DTR or RTS request on the open port; a refusal is no error.
    void ModemRequest(bool (QSerialPort::*request)(bool), bool on);

    QSerialPort* port_ = nullptr;
    QString path_;
    bool dtr_ = false;
    // Set while a DTR/RTS request runs: a pseudo-terminal refuses those, and that is no error.
    bool inModemRequest_ = false;
    quint64 opened_ = 0; // counts the opens, so that a late close finds its own port
};

} // namespace kx
