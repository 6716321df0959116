/*
 * Tests the blinking status line. FlashStatus sets the text and starts tmrFlashStatusMessage, and
 * each FlashStatusLine tick switches between the text and blank. A count of n takes 2n ticks
 * before the timer stops, and zero keeps blinking. The phase carries over from one flash to the
 * next, and the text that blinks is whatever is shown at the first tick.
 */
#include "core/AppState.h"
#include "core/StatusLine.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Runs n ticks and returns the text shown after each.
QStringList Ticks(StatusLine& s, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        s.FlashStatusLine();
        out << s.Text();
    }
    return out;
}

TEST(StatusLineTest, FlashOfTwoShowsTextForASecondThenBlinksAndEndsBlank)
{
    StatusLine s;
    s.FlashStatus(2, "Saved");
    EXPECT_EQ(s.Text(), "Saved");
    EXPECT_TRUE(s.tmrFlashStatusMessage.isActive());
    // Ticks alternate shown and blank, so count 2 takes four ticks; afterwards the timer is off
    // and FlashTick and FlashPhase are back at zero.
    EXPECT_EQ(Ticks(s, 4), (QStringList{"Saved", "", "Saved", ""}));
    EXPECT_FALSE(s.tmrFlashStatusMessage.isActive());
    EXPECT_EQ(s.FlashTick, 0);
    EXPECT_FALSE(s.FlashPhase);
}

TEST(StatusLineTest, FlashOfZeroNeverStopsByItself)
{
    StatusLine s;
    s.FlashStatus(0, "Busy");
    const QStringList seen = Ticks(s, 9);
    EXPECT_EQ(seen.mid(0, 4), (QStringList{"Busy", "", "Busy", ""}));
    EXPECT_TRUE(s.tmrFlashStatusMessage.isActive());
}

TEST(StatusLineTest, CutShortFlashLeavesPhaseSoTheNextEndsShown)
{
    StatusLine s;
    s.FlashStatus(3, "First");
    Ticks(s, 1);
    s.FlashStatus(1, "Second");
    // One tick into the first flash left the phase at shown, so the second flash starts blank and
    // ends on its text.
    EXPECT_EQ(Ticks(s, 2), (QStringList{"", "Second"}));
    EXPECT_FALSE(s.tmrFlashStatusMessage.isActive());
}

TEST(StatusLineTest, TextWrittenBeforeTheFirstTickIsTheOneThatBlinks)
{
    StatusLine s;
    s.FlashStatus(1, "Original");
    s.SetText("Replaced");
    EXPECT_EQ(Ticks(s, 2), (QStringList{"Replaced", ""}));
}

TEST(StatusLineTest, TransferMessageShowsOnTheFirstTick)
{
    ResetAppState();
    StatusLine s;
    s.TransferDevice = "Locator";
    s.FlashTransferStatus();
    EXPECT_EQ(s.Text(), "Downloading data from the Locator, please wait.");
    s.FlashTransferStatus();
    EXPECT_EQ(s.Text(), "");
    // The transfer start names the device it asks.
    s.StartTransferFlash("Transmitter");
    s.StopTransferFlash();
    s.FlashTransferStatus();
    EXPECT_EQ(s.Text(), "Downloading data from the Transmitter, please wait.");
}

TEST(StatusLineTest, WritesGoToTheConnectedLabel)
{
    StatusLine s;
    QString label;
    s.readText = [&] { return label; };
    s.writeText = [&](const QString& t) { label = t; };
    s.FlashStatus(1, "Hello");
    EXPECT_EQ(label, "Hello");
}

} // namespace
