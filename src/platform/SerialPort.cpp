#include "platform/SerialPort.h"

#include <QFile>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace kx {

namespace {

// "ttyUSB10" after "ttyUSB9": runs of digits compare by value.
bool NaturalLess(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            int ia = i, jb = j;
            while (ia + 1 < ie && a[ia] == '0') ++ia;
            while (jb + 1 < je && b[jb] == '0') ++jb;
            const QString ta = a.mid(ia, ie - ia), tb = b.mid(jb, je - jb);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// QSerialPort gives one "permission" error for a device the user may not open and for a device
// another program holds (its lock file under /var/lock, or the exclusive mode it sets, which
// refuses a second open with EBUSY). A device the user may read and write is held elsewhere. A
// missing one is missing, though another program held the lock of its name at that moment.
SerialPort::OpenResult PermissionRefusal(const QString& path)
{
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0) return SerialPort::OpenResult::InUse;
    return errno == ENOENT || errno == ENOTDIR ? SerialPort::OpenResult::NotFound
                                               : SerialPort::OpenResult::NoPermission;
}

} // namespace

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort() { Close(); }

SerialPort::OpenResult SerialPort::Open(const QString& path, QString* error)
{
    Close();
    path_ = path;
    dtr_ = false;
    ++opened_;
    port_ = new QSerialPort(this);
    port_->setPortName(path);
    port_->setBaudRate(QSerialPort::Baud115200);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(0);
    if (!port_->open(QIODevice::ReadWrite)) {
        const auto code = port_->error();
        if (error) *error = port_->errorString();
        delete port_;
        port_ = nullptr;
        switch (code) {
        case QSerialPort::DeviceNotFoundError: return OpenResult::NotFound;
        case QSerialPort::PermissionError: return PermissionRefusal(path);
        default: return OpenResult::Failed;
        }
    }
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(port_, &QSerialPort::bytesWritten, this, &SerialPort::bytesWritten);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { OnError(e); });
    return OpenResult::Ok;
}

void SerialPort::Close()
{
    if (!port_) return;
    QSerialPort* p = port_;
    port_ = nullptr;
    p->disconnect(this);
    if (p->isOpen()) p->close();
    p->deleteLater();
}

bool SerialPort::IsOpen() const { return port_ && port_->isOpen(); }

qint64 SerialPort::Write(const QByteArray& bytes)
{
    if (!IsOpen()) return -1;
    return port_->write(bytes);
}

qint64 SerialPort::BytesToWrite() const { return IsOpen() ? port_->bytesToWrite() : 0; }

QByteArray SerialPort::ReadAll()
{
    if (!IsOpen()) return {};
    // Exactly what waits: readAll() takes a block of 16 KB or more however little has arrived.
    QByteArray b = port_->read(port_->bytesAvailable());
    b.removeIf([](char c) { return c == '\0'; });
    return b;
}

qint64 SerialPort::BytesAvailable() const { return IsOpen() ? port_->bytesAvailable() : 0; }

void SerialPort::ClearInput()
{
    if (!IsOpen()) return;
    port_->clear(QSerialPort::Input);
    if (port_) port_->skip(port_->bytesAvailable()); // a device found gone closes the port inside clear()
}

void SerialPort::SetDtr(bool on)
{
    if (!IsOpen()) return;
    dtr_ = on;
    ModemRequest(&QSerialPort::setDataTerminalReady, on);
}

void SerialPort::SetRts(bool on)
{
    if (IsOpen()) ModemRequest(&QSerialPort::setRequestToSend, on);
}

void SerialPort::ModemRequest(bool (QSerialPort::*request)(bool), bool on)
{
    inModemRequest_ = true;
    const bool ok = (port_->*request)(on);
    inModemRequest_ = false;
    if (!ok && port_) port_->clearError();
}

void SerialPort::OnError(int error)
{
    if (!port_) return;
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::DeviceNotFoundError:
        // The device is gone: reads and writes fail for good. A modem-line request that finds it
        // gone is made around every block received; what the port took in before the pull is
        // still read, and the port closes once control is back in the event loop.
        if (inModemRequest_) {
            QMetaObject::invokeMethod(
                this,
                [this, opened = opened_] {
                    if (!port_ || opened != opened_) return;
                    Close();
                    emit lost();
                },
                Qt::QueuedConnection);
            return;
        }
        Close();
        emit lost();
        return;
    default:
        // Nothing is lost; modem-line requests refused by a pseudo-terminal are no news at all.
        port_->clearError();
        if (!inModemRequest_) emit errorReported(error);
        return;
    }
}

QStringList SerialPort::MergeCandidates(const QString& envValue, const QStringList& usbPorts)
{
    QStringList out;
    for (const QString& p : envValue.split(':', Qt::SkipEmptyParts))
        if (!out.contains(p)) out << p;
    QStringList usb = usbPorts;
    std::sort(usb.begin(), usb.end(), NaturalLess);
    for (const QString& p : usb)
        if (!p.isEmpty() && !out.contains(p)) out << p;
    return out;
}

QStringList SerialPort::Candidates()
{
    QStringList usb;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString name = info.portName();
        if (name.startsWith("ttyUSB") || name.startsWith("ttyACM")) usb << info.systemLocation();
    }
    return MergeCandidates(qEnvironmentVariable("KX_SERIAL_PORTS"), usb);
}

} // namespace kx
