// The loader exchange against kxsim's loader on a pseudo-terminal: split and delayed answers,
// pacing, timeouts, a clean start for every run, a lost device and a locator that objects.
#include "common/SimDevice.h"
#include "link/LinkTestSupport.h"
#include "LoaderSim.h"
#include "TekHex.h"
#include "firmware/LoaderExchange.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using kx::LoaderExchange;
using kx::sim::LoaderOptions;
using kx::sim::LoaderSim;
using kxtest::SimHost;
using kxtest::WaitFor;
using State = LoaderExchange::State;

namespace {

class Exchange : public ::testing::Test {
protected:
    LoaderSim* AddDevice(const LoaderOptions& o = {})
    {
        host = &devices.Start();
        LoaderSim* l = nullptr;
        host->Call([&](kx::sim::DeviceSim& d) { l = kx::sim::AddLoader(d, o); });
        return l;
    }
    void Open()
    {
        ASSERT_EQ(ex.OpenPort(host->Path()), kx::SerialPort::OpenResult::Ok);
    }
    // Runs the exchange to its end; the message, or empty on success.
    QString Run(const std::vector<QByteArray>& lines) { return Run(ex, lines); }
    QString Run(LoaderExchange& e, const std::vector<QByteArray>& lines)
    {
        if (!e.Port().IsOpen()) {
            EXPECT_EQ(e.OpenPort(host->Path()), kx::SerialPort::OpenResult::Ok);
        }
        bool done = false, ok = false;
        QString message;
        auto c = QObject::connect(&e, &LoaderExchange::finished, [&](bool good, const QString& m) {
            done = true;
            ok = good;
            message = m;
        });
        EXPECT_TRUE(e.Start(lines));
        EXPECT_TRUE(WaitFor([&] { return done; }, 60000));
        QObject::disconnect(c);
        EXPECT_EQ(ok, message.isEmpty());
        return ok ? QString() : message;
    }

    kxtest::SimDevices devices;
    SimHost* host = nullptr;
    LoaderExchange ex;
};

TEST_F(Exchange, SplitAndDelayedAnswers)
{
    struct Case {
        const char* name;
        int pieces;
        int gapMs;
        int delayMs;
        int completePieces;
    };
    const Case cases[] = {
        {"whole", 1, 0, 0, 1},
        {"two pieces", 2, 60, 0, 1},
        {"a letter at a time", 18, 5, 0, 1},
        {"late", 1, 0, 300, 1},
        {"complete in pieces", 3, 40, 50, 9},
    };
    const auto image = kx::fwgen::SyntheticImage(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderOptions o;
        o.answerPieces = c.pieces;
        o.pieceGapMs = c.gapMs;
        o.answerDelayMs = c.delayMs;
        o.completePieces = c.completePieces;
        LoaderSim* loader = AddDevice(o);
        QSignalSpy states(&ex, &LoaderExchange::stateChanged);
        EXPECT_EQ(Run(image), "");
        EXPECT_EQ(ex.CurrentState(), State::Complete);
        EXPECT_EQ(loader->Lines(), image);
        EXPECT_EQ(loader->CurrentState(), LoaderSim::State::Complete);
        EXPECT_EQ(host->Commands(), QList<QByteArray>{"#@!"});
        EXPECT_EQ(ex.LinesWritten(), 61);
        ASSERT_GE(states.size(), 3);
        EXPECT_EQ(states[0][0].value<State>(), State::WaitingForLoader);
        EXPECT_EQ(states[1][0].value<State>(), State::Sending);
        ex.ClosePort();
    }
}

TEST_F(Exchange, LinesArePacedByThePort)
{
    LoaderOptions o;
    o.charsPerSecond = 40000;
    LoaderSim* loader = AddDevice(o);
    ex.outputBufferChars = 400;
    QList<int> progress;
    QObject::connect(&ex, &LoaderExchange::progress, [&](int written, int count) {
        progress << written;
        EXPECT_EQ(count, 1001);
    });
    const auto image = kx::fwgen::SyntheticImage(1000);
    EXPECT_EQ(Run(image), "");
    EXPECT_EQ(loader->Lines(), image);
    // Never more than the buffer's worth (plus the line that found it empty) waited in the port.
    EXPECT_LE(ex.PeakQueued(), 400);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1001);
    EXPECT_GT(progress.size(), 20);
}

TEST_F(Exchange, SilentLoaderTimesOutAndEveryNewExchangeWaitsAgain)
{
    LoaderSim* loader = AddDevice();
    ex.timings.loaderWaitMs = 500;
    const auto image = kx::fwgen::SyntheticImage(20);
    EXPECT_EQ(Run(image), "");
    ex.ClosePort();
    // The loader falls silent: an exchange that has not heard it ask (a new programming window)
    // must wait for it again, not send at once.
    host->Call([&](kx::sim::DeviceSim&) { loader->Options().silent = true; });
    LoaderExchange fresh;
    fresh.timings.loaderWaitMs = 500;
    EXPECT_EQ(Run(fresh, image), "The locator did not answer the start command within 1 seconds: its loader did not "
                                 "ask for the file.");
    EXPECT_EQ(fresh.CurrentState(), State::Failed);
    EXPECT_EQ(loader->Runs(), 2);
    EXPECT_TRUE(loader->Lines().empty());
    EXPECT_EQ(fresh.LinesWritten(), 0);
    EXPECT_FALSE(fresh.LoaderAskedForFile());
}

TEST_F(Exchange, RetryAfterAFailedRunSendsRightAfterTheStart)
{
    struct Case {
        const char* name;
        bool stayReceiving;
        qsizetype requests; // "Waiting for File" heard over both runs
    };
    // A loader left in receive mode does not ask again; one that does ask again is not disturbed.
    const Case cases[] = {{"loader stays in receive mode", true, 1}, {"loader asks again", false, 2}};
    const auto image = kx::fwgen::SyntheticImage(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderOptions o;
        o.stayReceiving = c.stayReceiving;
        o.noiseAtLine = 5; // the first run fails: the loader rejects a damaged line
        o.charsPerSecond = 0; // done as soon as the last line is in, however busy the machine
        LoaderExchange exchange;
        exchange.timings.loaderWaitMs = 1500;
        exchange.timings.completeWaitMs = 800;
        LoaderSim* loader = AddDevice(o);
        QByteArray heard;
        QObject::connect(&exchange, &LoaderExchange::received, [&](const QByteArray& b) { heard += b; });
        const QString first = Run(exchange, image);
        EXPECT_TRUE(first.contains("Its last message: \"ERROR: record 5: ")) << first.toStdString();
        EXPECT_TRUE(exchange.LoaderAskedForFile());

        QSignalSpy states(&exchange, &LoaderExchange::stateChanged);
        EXPECT_EQ(Run(exchange, image), "");
        EXPECT_EQ(loader->Lines(), image);
        EXPECT_EQ(loader->Runs(), 2);
        EXPECT_EQ(host->Commands(), (QList<QByteArray>{"#@!", "#@!"}));
        EXPECT_EQ(heard.count("Waiting for File"), c.requests);
        ASSERT_GE(states.size(), 2);
        EXPECT_EQ(states[0][0].value<State>(), State::WaitingForLoader);
        EXPECT_EQ(states[1][0].value<State>(), State::Sending);
        EXPECT_EQ(exchange.CurrentState(), State::Complete);
        exchange.ClosePort();
    }
}

TEST_F(Exchange, WaitingTextFromBeforeTheStartDoesNotCount)
{
    LoaderOptions o;
    o.silent = true;
    LoaderSim* loader = AddDevice(o);
    ex.timings.loaderWaitMs = 400;
    Open();
    QByteArray early;
    QObject::connect(&ex, &LoaderExchange::received, [&](const QByteArray& b) { early += b; });
    host->Call([](kx::sim::DeviceSim& d) { d.Send("Waiting for File\r\n"); });
    ASSERT_TRUE(WaitFor([&] { return early.size() >= 18; }));
    EXPECT_TRUE(Run(kx::fwgen::SyntheticImage(5)).contains("did not answer the start command"));
    EXPECT_TRUE(loader->Lines().empty());
}

TEST_F(Exchange, UnpluggedMidRun)
{
    LoaderOptions o;
    o.unplugAfterLines = 50;
    AddDevice(o);
    // More than the pseudo-terminal holds, so that the unplug comes while lines are still going out.
    const QString m = Run(kx::fwgen::SyntheticImage(3999));
    EXPECT_TRUE(m.startsWith("The connection to the locator on port " + host->Path() + " was lost after ")) << m.toStdString();
    EXPECT_TRUE(m.endsWith(" of 4000 lines.")) << m.toStdString();
    EXPECT_EQ(ex.CurrentState(), State::Failed);
    EXPECT_FALSE(ex.Port().IsOpen());
    EXPECT_LT(ex.LinesWritten(), 4000);
}

TEST_F(Exchange, LocatorThatObjectsIsReported)
{
    LoaderSim* loader = AddDevice();
    ex.timings.completeWaitMs = 800;
    auto image = kx::fwgen::SyntheticImage(30);
    image[4][30] = image[4][30] == 'A' ? 'B' : 'A';
    const QString m = Run(image);
    EXPECT_EQ(m, "The locator did not report completion within 1 seconds after the last line was sent.\r\n"
                 "Its last message: \"ERROR: record 5: bad checksum\"");
    EXPECT_EQ(loader->CurrentState(), LoaderSim::State::Failed);
}

TEST_F(Exchange, CompletionBeforeTheLastLineIsNoSuccess)
{
    // The locator's loader ends at the first termination record; lines still follow.
    auto image = kx::fwgen::SyntheticImage(10);
    const auto more = kx::fwgen::SyntheticImage(3000, 0x00100000);
    image.insert(image.end(), more.begin(), more.end());
    // A loader at the line's speed, and one that reads everything at once and answers before the
    // port has reported a single write.
    for (const int rate : {11520, 0}) {
        SCOPED_TRACE(rate);
        LoaderOptions o;
        o.charsPerSecond = rate;
        LoaderSim* loader = AddDevice(o);
        const QString m = Run(image);
        const QString head = "The locator reported completion after only ";
        ASSERT_TRUE(m.startsWith(head)) << m.toStdString();
        EXPECT_TRUE(m.endsWith(" of 3012 lines had been sent, so the update cannot be trusted.")) << m.toStdString();
        // The count is of lines that had gone out: at least the eleven the loader read before it
        // answered.
        ASSERT_EQ(loader->Lines().size(), 11u);
        bool number = false;
        const int sent = m.mid(head.size(), m.indexOf(" of ", head.size()) - head.size()).toInt(&number);
        ASSERT_TRUE(number) << m.toStdString();
        EXPECT_GE(sent, 11);
        EXPECT_LT(sent, 3012);
        EXPECT_EQ(ex.LinesWritten(), sent);
    }
}

TEST_F(Exchange, WhatCountsAsComplete)
{
    struct Case {
        QByteArray text;
        bool complete;
    };
    // Found as soon as its last letter arrives, anywhere in a line; never across a line feed or in
    // lower case.
    const Case cases[] = {{"Not Complete", true}, {"Comp", false}, {"Comp\nlete\r\n", false}, {"complete\r\n", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        AddDevice();
        ex.timings.completeWaitMs = 700;
        // Without its termination record the loader itself never reports the end.
        auto image = kx::fwgen::SyntheticImage(20);
        image.pop_back();
        Open();
        bool done = false, ok = false;
        auto c = QObject::connect(&ex, &LoaderExchange::finished, [&](bool good, const QString&) {
            done = true;
            ok = good;
        });
        ASSERT_TRUE(ex.Start(image));
        ASSERT_TRUE(WaitFor([&] { return ex.CurrentState() == State::WaitingForComplete; }));
        host->Call([&](kx::sim::DeviceSim& d) { d.Send(k.text); });
        ASSERT_TRUE(WaitFor([&] { return done; }));
        QObject::disconnect(c);
        EXPECT_EQ(ok, k.complete);
        ex.ClosePort();
    }
}

TEST_F(Exchange, StartNeedsAnOpenPortAndOneRunAtATime)
{
    AddDevice();
    EXPECT_FALSE(ex.Start(kx::fwgen::SyntheticImage(3)));
    Open();
    EXPECT_TRUE(ex.Start(kx::fwgen::SyntheticImage(3)));
    EXPECT_FALSE(ex.Start(kx::fwgen::SyntheticImage(3)));
    ex.Cancel();
    EXPECT_EQ(ex.CurrentState(), State::Idle);
}

} // namespace
