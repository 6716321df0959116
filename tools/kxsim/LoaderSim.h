#pragma once
// The locator's loader, on a DeviceSim: "#@!" starts it, it answers "Waiting for File", takes the
// image lines (each ended by LF CR) at the line's speed, checks every record and the addresses,
// and answers "Complete" after the termination record, or an error text at the first bad line.
// With stayReceiving, a loader whose run did not complete takes the next "#@!" without a word.
//
// Added to a device with AddLoader; lives on the device's thread. What it received is kept for
// tests and can be read from any thread.
#include "DeviceSim.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <mutex>
#include <vector>

namespace kx::sim {

struct LoaderOptions {
    bool silent = false;        // "#@!" is never answered
    int answerDelayMs = 0;      // before "Waiting for File"
    int answerPieces = 1;       // "Waiting for File" in this many pieces...
    int pieceGapMs = 30;        // ...this far apart (also for the pieces of "Complete")
    int completePieces = 1;
    int charsPerSecond = 11520; // how fast lines are taken: 115200 baud; 0 = as fast as they come
    int unplugAfterLines = -1;  // unplugged once this many lines have arrived
    int noiseAtLine = -1;       // this line of the first run arrives damaged, as line noise leaves it
    // After a run that did not complete, the loader stays in receive mode: "#@!" is not answered
    // again and the image is taken from its first record.
    bool stayReceiving = false;
    QByteArray newVersion;      // the firmware version reported after a complete run, when set
};

class LoaderSim;
LoaderSim* AddLoader(DeviceSim& device, LoaderOptions options);

class LoaderSim : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Waiting, Receiving, Complete, Failed };

    LoaderSim(DeviceSim& device, LoaderOptions options);

    LoaderOptions& Options() { return opts_; }

    // Safe from any thread.
    State CurrentState() const;
    std::vector<QByteArray> Lines() const; // every line of the current run, as received
    QString Error() const;
    int Runs() const;

signals:
    void finished(bool complete);

private:
    friend LoaderSim* AddLoader(DeviceSim& device, LoaderOptions options);
    void StartRun();
    bool TakeInput(QByteArray& input);
    void Tick();
    void HandleLines();
    void Record(const QByteArray& line);
    void Fail(const QString& why);
    void Answer(const QByteArray& text, int pieces, int firstDelayMs);
    void SetState(State s);

    DeviceSim& dev_;
    LoaderOptions opts_;
    QByteArray buffer_;
    bool expectCr_ = false;
    bool holding_ = false;
    double budget_ = 0;
    QTimer tick_;
    std::uint32_t nextAddress_ = 0;
    bool haveAddress_ = false;

    mutable std::mutex mutex_;
    State state_ = State::Idle;
    std::vector<QByteArray> lines_;
    QString error_;
    int runs_ = 0;
};

// Registers "#@!" on the device; the loader is a child of the device.
inline LoaderSim* AddLoader(DeviceSim& device) { return AddLoader(device, LoaderOptions{}); }

} // namespace kx::sim
