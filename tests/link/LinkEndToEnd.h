#pragma once
// The bench of the end-to-end link tests: simulated devices on pseudo-terminals, the PC clock and
// the scripted answers they run against. A suite derives from LinkEndToEndTest, makes its window
// side and controller, calls UseBench, and says how its Scan is clicked.
#include "LinkTestSupport.h"
#include "common/SimDevice.h"
#include "core/AppState.h"
#include "link/LinkController.h"
#include "common/doubles/TestServices.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace kxtest {

using Phase = kx::LinkController::Phase;

class LinkEndToEndTest : public ::testing::Test {
protected:
    const QDateTime pcNow{QDate(2024, 3, 5), QTime(12, 0, 30)};

    LinkEndToEndTest() { services.clock.Set(pcNow); }

    virtual kx::LinkController& Link() = 0;
    // Scan as the window side gives it.
    virtual void Scan() = 0;

    // Short pacing keeps the tests quick; the reply wait only bounds silent ports and "#FV".
    void UseBench(kx::LinkController& link)
    {
        link.Ports().timings = kx::LinkTimings{1, 400, 0, 50};
        link.candidatePorts = [this] { return candidates; };
    }

    // A device whose clock agrees with the PC's.
    SimConfig Device(const QByteArray& model = "ARQ4", Kind kind = Kind::Locator) const
    {
        SimConfig c;
        c.kind = kind;
        c.model = model;
        c.clock = pcNow;
        c.clockRunning = false;
        c.alarmZone = '2';
        return c;
    }
    SimHost& AddDevice(const SimConfig& c)
    {
        SimHost& s = sims.Start(c);
        candidates << s.Path();
        return s;
    }
    bool WaitPhase(Phase p)
    {
        return WaitFor([&] { return Link().CurrentPhase() == p; });
    }
    // Scans with this one device attached and accepts it.
    SimHost& Connect(const SimConfig& c)
    {
        SimHost& s = AddDevice(c);
        services.prompter.answers.push_back(kx::Answer::Yes);
        Scan();
        EXPECT_TRUE(WaitPhase(Phase::Connected));
        return s;
    }
    // Disconnects and forgets the devices, for the next row of a table.
    void NextRow()
    {
        Link().SetConnectedState(false);
        candidates.clear();
    }
    static QString LogText()
    {
        QFile f(kx::App().LogFilePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Shown() const { return services.prompter.Texts(); }

    kx::TestServices services;
    // Declared before the suites' members, so the devices outlive the ports that talk to them.
    SimDevices sims;
    QStringList candidates;
};

} // namespace kxtest
