#pragma once
// The main window's status line and its two blinking timers: a message flashed a number of
// times, and the transfer message blinking while a transfer runs.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kx {

class StatusLine : public QObject {
    Q_OBJECT
public:
    StatusLine();

    // Where the text lives: the main window connects lblStatus here. Unconnected, it keeps its own.
    std::function<QString()> readText;
    std::function<void(const QString&)> writeText;

    QString Text() const;
    void SetText(const QString& text);

    void FlashStatus(int count, const QString& text);
    void ResetStatusFlash();
    void FlashStatusLine();     // one tick of tmrFlashStatusMessage
    void FlashTransferStatus(); // one tick of tmrDLStatusFlash

    // device: the word for the device in the blinking text ("Downloading data from the Locator...").
    void StartTransferFlash(const QString& device)
    {
        TransferDevice = device;
        tmrDLStatusFlash.start();
    }
    void StopTransferFlash() { tmrDLStatusFlash.stop(); }

    QTimer tmrFlashStatusMessage; // 500 ms
    QTimer tmrDLStatusFlash;      // 500 ms

    int FlashCount = 0;
    long long FlashTick = 0;
    QString FlashText;
    bool FlashPhase = false;
    bool TransferFlashPhase = false;
    QString TransferDevice;

private:
    QString ownText_ = "Ready...";
};

StatusLine& Status();

} // namespace kx
