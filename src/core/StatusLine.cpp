/*
 * Shows the status text through optional read and write hooks, falling back to its own string, and
 * blinks it with two 500 ms timers. One timer flashes a message a set number of times; the other
 * blinks the transfer text until it is stopped. Status() returns the one shared instance.
 */
#include "core/StatusLine.h"

namespace kx {

StatusLine::StatusLine()
{
    tmrFlashStatusMessage.setInterval(500);
    tmrDLStatusFlash.setInterval(500);
    connect(&tmrFlashStatusMessage, &QTimer::timeout, this, &StatusLine::FlashStatusLine);
    connect(&tmrDLStatusFlash, &QTimer::timeout, this, &StatusLine::FlashTransferStatus);
}

QString StatusLine::Text() const { return readText ? readText() : ownText_; }

void StatusLine::SetText(const QString& text)
{
    if (writeText)
        writeText(text);
    else
        ownText_ = text;
}

void StatusLine::ResetStatusFlash()
{
    FlashTick = 0;
    FlashText.clear();
}

void StatusLine::FlashStatus(int count, const QString& text)
{
    ResetStatusFlash();
    FlashCount = count;
    SetText(text);
    tmrFlashStatusMessage.stop();
    tmrFlashStatusMessage.start();
}

void StatusLine::FlashStatusLine()
{
    // The text is saved only on tick 0, so the blank written on alternate ticks is never taken for
    // the message.
    if (FlashTick == 0) FlashText = Text();
    FlashPhase = !FlashPhase;
    SetText(FlashPhase ? FlashText : QString());
    ++FlashTick;
    // A count of 0 is never reached: the line blinks until the next flash or until stopped.
    if (FlashTick == 2LL * FlashCount) {
        tmrFlashStatusMessage.stop();
        FlashTick = 0;
    }
}

void StatusLine::FlashTransferStatus()
{
    TransferFlashPhase = !TransferFlashPhase;
    SetText(TransferFlashPhase ? "Downloading data from the " + TransferDevice + ", please wait." : QString());
}

StatusLine& Status()
{
    static StatusLine s;
    return s;
}

} // namespace kx
