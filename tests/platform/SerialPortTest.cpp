// The serial port layer against a simulated device on a pseudo-terminal.
#include "link/LinkTestSupport.h"
#include "SimHost.h"
#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using kx::SerialPort;
using kxtest::WaitFor;

namespace {

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxtest::EnsureQtApp();
        ASSERT_TRUE(sim.Start());
    }
    kx::sim::SimHost sim;
    SerialPort port;
};

QByteArray ReadUntil(SerialPort& port, qsizetype size)
{
    QByteArray got;
    WaitFor([&] {
        got += port.ReadAll();
        return got.size() >= size;
    });
    return got;
}

TEST_F(SerialPortTest, MissingPathIsNotFound)
{
    QString error;
    EXPECT_EQ(port.Open("/dev/kx-no-such-port", &error), SerialPort::OpenResult::NotFound);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(error.isEmpty());

    // Another program trying the same missing name holds its lock file for a moment: the port is
    // still missing, neither forbidden nor in use.
    // (A name of this test run's own, so that runs side by side do not share the lock.)
    if (!QFileInfo("/var/lock").isWritable()) GTEST_SKIP() << "the serial lock files are kept elsewhere";
    const QString name = "kx-no-such-port-" + QString::number(QCoreApplication::applicationPid());
    QLockFile lock("/var/lock/LCK.." + name);
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(port.Open("/dev/" + name), SerialPort::OpenResult::NotFound);
}

TEST_F(SerialPortTest, ExchangesBytesWithTheDevice)
{
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    int errors = 0;
    QObject::connect(&port, &SerialPort::errorReported, [&](int) { ++errors; });
    // A pseudo-terminal refuses modem lines; that must not upset the port, nor count as an error.
    port.SetDtr(false);
    port.SetRts(true);
    port.SetDtr(true);
    ASSERT_EQ(port.Write("#X"), 2);
    QByteArray expected;
    sim.Call([&](kx::sim::DeviceSim& d) { expected = d.IdentityReply(); });
    EXPECT_EQ(ReadUntil(port, expected.size()), expected);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(sim.Commands(), QList<QByteArray>{"#X"});
    EXPECT_EQ(errors, 0);
}

TEST_F(SerialPortTest, DropsNulBytes)
{
    sim.Configure([](kx::sim::SimConfig& c) { c.noise = QByteArray("\0A\0\0B", 5); });
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    port.Write("#FV");
    EXPECT_EQ(ReadUntil(port, 8), "AB5255-3");
}

TEST_F(SerialPortTest, ClearInputDropsWhatIsWaiting)
{
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    port.Write("#FV");
    ASSERT_TRUE(WaitFor([&] { return port.BytesAvailable() >= 6; }));
    port.ClearInput();
    EXPECT_TRUE(port.ReadAll().isEmpty());
}

TEST_F(SerialPortTest, UnplugIsReportedOnceAndClosesThePort)
{
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    int lost = 0;
    QObject::connect(&port, &SerialPort::lost, [&] { ++lost; });
    sim.Unplug();
    ASSERT_TRUE(WaitFor([&] { return lost > 0; }));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write("#X"), -1);
    QTest::qWait(50);
    EXPECT_EQ(lost, 1);
}

TEST_F(SerialPortTest, ModemLineRequestOnAPulledCableClosesThePortSafely)
{
    // The receive side lowers and raises DTR around every block; the first request after the cable
    // is pulled is what finds the device gone, and the port closes.
    for (int what = 0; what < 3; ++what) {
        ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
        int lost = 0;
        const auto c = QObject::connect(&port, &SerialPort::lost, [&] { ++lost; });
        sim.Unplug();
        if (what == 0) port.SetDtr(false);
        if (what == 1) port.SetRts(true);
        if (what == 2) port.ClearInput();
        ASSERT_TRUE(WaitFor([&] { return lost > 0; }));
        EXPECT_FALSE(port.IsOpen());
        QObject::disconnect(c);
        ASSERT_TRUE(sim.Start()); // plugged in again
    }
}

// The port has taken in a block and says so; the cable is pulled before the receive side, which
// lowers DTR first, has read it. The request finds the device gone, yet the block is still read,
// and the loss is reported once, after that.
TEST_F(SerialPortTest, BlockTakenInBeforeThePullIsStillRead)
{
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    QByteArray got;
    qint64 takenIn = 0;
    int lost = 0;
    bool lostBeforeRead = false;
    QObject::connect(&port, &SerialPort::lost, [&] { ++lost; });
    QObject::connect(&port, &SerialPort::readyRead, [&] {
        if (takenIn == 0) {
            takenIn = port.BytesAvailable();
            sim.Unplug();
        }
        port.SetDtr(false);
        lostBeforeRead |= lost > 0;
        got += port.ReadAll();
        port.SetDtr(true);
    });
    port.Write("#FV");
    ASSERT_TRUE(WaitFor([&] { return lost > 0; }));
    EXPECT_GT(takenIn, 0);
    EXPECT_EQ(got, QByteArray("5255-3").left(takenIn));
    EXPECT_FALSE(lostBeforeRead);
    EXPECT_FALSE(port.IsOpen());
    QTest::qWait(50);
    EXPECT_EQ(lost, 1);
}

TEST_F(SerialPortTest, ReopensAfterClose)
{
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
    port.Write("#FV");
    EXPECT_EQ(ReadUntil(port, 6), "5255-3");
}

// Two programs on one device: the second cannot have the port while the first holds it, and is told
// it is in use, not that the user lacks permission. The holder keeps talking to the device, and the
// port opens once it is let go. The holder is this program (a second open) and another process.
TEST_F(SerialPortTest, APortHeldElsewhereIsInUseNotForbidden)
{
    for (const bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "held by another process" : "held by a second open");
        QProcess holder;
        if (otherProcess) {
            holder.start(KX_PORT_OPEN_HELPER, {sim.Path(), "hold"});
            ASSERT_TRUE(holder.waitForStarted());
            ASSERT_TRUE(WaitFor([&] { return holder.canReadLine(); }));
            ASSERT_EQ(holder.readLine(), "Ok\n");
        } else {
            ASSERT_EQ(port.Open(sim.Path()), SerialPort::OpenResult::Ok);
        }
        SerialPort second;
        EXPECT_EQ(second.Open(sim.Path()), SerialPort::OpenResult::InUse);
        EXPECT_FALSE(second.IsOpen());
        if (otherProcess) {
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished());
        } else {
            port.Write("#FV");
            EXPECT_EQ(ReadUntil(port, 6), "5255-3");
            port.Close();
        }
        ASSERT_EQ(second.Open(sim.Path()), SerialPort::OpenResult::Ok);
        second.Write("#FV");
        EXPECT_EQ(ReadUntil(second, 6), "5255-3");
    }
}

// A device the user may not open is a permission problem, whether or not another program holds it.
TEST_F(SerialPortTest, ADeviceTheUserMayNotOpenIsNoPermission)
{
    const QString path = sim.Path();
    // The superuser may open anything: the other program then runs as nobody.
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (::geteuid() == 0 && setpriv.isEmpty()) GTEST_SKIP() << "setpriv is needed to open the port as another user";
    const QFile::Permissions was = QFile::permissions(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QStringList results;
    for (const bool held : {false, true}) {
        if (held) {
            ASSERT_EQ(port.Open(path), SerialPort::OpenResult::Ok);
        }
        if (::geteuid() == 0) {
            QProcess other;
            other.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", KX_PORT_OPEN_HELPER, path});
            ASSERT_TRUE(other.waitForFinished());
            results << QString::fromLatin1(other.readAllStandardOutput()).trimmed();
        } else {
            ASSERT_TRUE(QFile::setPermissions(path, {}));
            SerialPort second;
            const auto r = second.Open(path);
            results << (r == SerialPort::OpenResult::NoPermission ? "NoPermission" : "other");
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        }
    }
    QFile::setPermissions(path, was);
    EXPECT_EQ(results, QStringList({"NoPermission", "NoPermission"}));
}

TEST(SerialPortCandidates, EnvironmentFirstThenUsbInNaturalOrder)
{
    struct Case {
        QString env;
        QStringList usb;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"/dev/pts/3", {}, {"/dev/pts/3"}},
        {"/dev/pts/3:/dev/pts/7", {"/dev/ttyUSB0"}, {"/dev/pts/3", "/dev/pts/7", "/dev/ttyUSB0"}},
        {"::/dev/pts/3::", {}, {"/dev/pts/3"}},
        {"", {"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyACM1", "/dev/ttyUSB0"},
         {"/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10"}},
        {"/dev/ttyUSB2", {"/dev/ttyUSB1", "/dev/ttyUSB2"}, {"/dev/ttyUSB2", "/dev/ttyUSB1"}},
        {"/dev/pts/1:/dev/pts/1", {}, {"/dev/pts/1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialPort::MergeCandidates(c.env, c.usb), c.expected) << c.env.toStdString();
}

} // namespace
