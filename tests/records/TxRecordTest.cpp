/*
 * Tests decoding of 16-character transmitter lines (DDMMYY date, hhmmss time, an event nibble, a
 * status nibble and a data byte) and the text and colour of each table cell. Rows decodes its
 * lines in order, passing each record with the previous row's state to StepTxRowState, so a row
 * can show mode, orientation or battery values set by earlier rows. The rest checks the event,
 * frequency, power and self-test name tables and the number-base converters.
 */
#include "records/TxRecord.h"

#include "RecordTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx::records;

namespace {
// The list's rows for lines listed in order, as the fill carries its state.
struct Rows {
    std::vector<TxRecord> records;
    std::vector<TxRowState> states;
    explicit Rows(const std::vector<QByteArray>& lines) : lines_(lines)
    {
        // Rows start from a default state; kept starts at -1 and goes by pointer so StepTxRowState
        // can keep a value across rows, read later by Battery State rows.
        TxRowState s;
        int kept = -1;
        for (const QByteArray& l : lines_) {
            records.push_back(DecodeTxRecord(l));
            // Each state depends on the one before, so rows must be stepped in file order.
            s = StepTxRowState(records.back(), s, &kept);
            states.push_back(s);
        }
    }
    // Cells read the record together with the state after stepping that row.
    QString Cell(std::size_t row, TxColumn c) const { return TxCellText(records[row], states[row], c); }
    Rgb Colour(std::size_t row, TxColumn c) const { return TxCellColour(records[row], states[row], c); }

private:
    std::vector<QByteArray> lines_;
};
} // namespace

TEST(TxRecord, ModeChangeExample)
{
    const Rows rows({"010323081500242A", "0103230816003000"});
    EXPECT_EQ(rows.Cell(0, TxColumn::Date), "01/03/23   08:15:00");
    EXPECT_EQ(rows.Cell(0, TxColumn::Event), "Mode Change");
    // "242A" is event 2, Mode Change, with status 4 and data 0x2A; from these come 640Hz, power 2,
    // Connected and Upright.
    EXPECT_EQ(rows.Cell(0, TxColumn::Frequency), "640Hz");
    EXPECT_EQ(rows.Cell(0, TxColumn::Power), "2");
    EXPECT_EQ(rows.Cell(0, TxColumn::Signal), "Continuous");
    EXPECT_EQ(rows.Cell(0, TxColumn::Mode), "Connected");
    EXPECT_EQ(rows.Cell(0, TxColumn::Orientation), "Upright");
    EXPECT_EQ(rows.Cell(0, TxColumn::ClockStatus), "Normal");
    // A mode change has no battery reading, so its battery cell is empty.
    EXPECT_EQ(rows.Cell(0, TxColumn::BatteryState), "");
    // The Battery State record takes the kept battery flag, and changes neither orientation nor
    // clock (its status nibble 0 is not read).
    EXPECT_EQ(rows.Cell(1, TxColumn::BatteryState), "Below 2 dits");
    EXPECT_EQ(rows.Cell(1, TxColumn::Data), "0.00V");
    EXPECT_EQ(rows.Cell(1, TxColumn::Orientation), "Upright");
    EXPECT_EQ(rows.Cell(1, TxColumn::ClockStatus), "Normal");
    // The battery row has no frequency of its own but still shows the Connected mode carried in
    // the state.
    EXPECT_EQ(rows.Cell(1, TxColumn::Frequency), "");
    EXPECT_EQ(rows.Cell(1, TxColumn::Mode), "Connected");
}

TEST(TxRecord, BatteryBeforeAnyModeByteIsNormal)
{
    const Rows rows({"010323081500302D", "01032308150030FF"});
    // With no earlier mode byte kept is still -1, and the battery state reads Normal.
    EXPECT_EQ(rows.Cell(0, TxColumn::BatteryState), "Normal");
    EXPECT_EQ(rows.Cell(0, TxColumn::Data), "2.00V");
    // 0x2D (45) gives 2.00V and 0xFF (255) gives 11.33V.
    EXPECT_EQ(rows.Cell(1, TxColumn::Data), "11.33V");
    // The second argument sets the decimal separator; the default is '.'.
    EXPECT_EQ(BatteryVoltageText(0x2D, QLatin1Char(',')), "2,00V");
    EXPECT_EQ(BatteryVoltageText(1), "0.04V"); // 0.0444
    EXPECT_EQ(BatteryVoltageText(2), "0.09V"); // 0.0888
}

TEST(TxRecord, FirstRowVolumePressIsEmpty)
{
    const Rows rows({"0103230815005700"});
    // A first row has no earlier state, so every column a volume press does not set itself stays
    // empty.
    for (TxColumn c : {TxColumn::Frequency, TxColumn::Power, TxColumn::Mode, TxColumn::Orientation,
                       TxColumn::ClockStatus, TxColumn::Data, TxColumn::SelfTest, TxColumn::Signal})
        EXPECT_EQ(rows.Cell(0, c), "") << int(c);
    EXPECT_EQ(rows.Cell(0, TxColumn::Event), "Volume button press");
}

TEST(TxRecord, SelfTestTexts)
{
    EXPECT_EQ(SelfTestText(0x00), "Pass");
    // The top bit 0x80 is not a failure, so 0x80 still passes.
    EXPECT_EQ(SelfTestText(0x80), "Pass");
    // 0x11 sets bits 4 and 0, 8kHz induced and LF conn; each failure ends with ", ".
    EXPECT_EQ(SelfTestText(0x11), "Fail - 8kHz induced FAILED, LF conn FAILED, ");
    // All seven low bits set lists each failure from the highest bit down.
    EXPECT_EQ(SelfTestText(0x7F), "Fail - 131kHz induced FAILED, 33kHZ induced FAILED, 8kHz induced FAILED, "
                                  "131kHz conn FAILED, 33kHz conn FAILED, 8kHz conn FAILED, LF conn FAILED, ");
}

TEST(TxRecord, RowColours)
{
    // Pass: the cell green, the others Connected colour; failure: all red.
    Rows pass({"0103230815001400"});
    EXPECT_EQ(pass.Cell(0, TxColumn::SelfTest), "Pass");
    EXPECT_EQ(pass.Colour(0, TxColumn::SelfTest), kGreen);
    EXPECT_EQ(pass.Colour(0, TxColumn::Event), kTxConnectedColour);
    Rows fail({"0103230815001411"});
    EXPECT_EQ(fail.Colour(0, TxColumn::SelfTest), kRed);
    EXPECT_EQ(fail.Colour(0, TxColumn::Event), kRed);
    // Induced and on its side overrides the failure red and the mains alert red.
    Rows onSide({"0103230815001211", "010323081500D200", "0103230816000000"});
    EXPECT_EQ(onSide.Colour(0, TxColumn::Event), kTxOnSideColour);
    EXPECT_EQ(onSide.Cell(1, TxColumn::Mains), "ALERT!");
    EXPECT_EQ(onSide.Colour(1, TxColumn::Mains), kTxOnSideColour);
    // Connected on its side: the base colour; a mains alert then is red.
    EXPECT_EQ(onSide.Colour(2, TxColumn::Event), kTxConnectedColour);
    Rows mains({"0103230815000600", "010323081500D600"});
    // A mains alert turns the whole row red, the Date cell included, when not induced on its side.
    EXPECT_EQ(mains.Colour(1, TxColumn::Date), kRed);
    // The Power On row with status 6 takes the induced colour and has no mains text.
    EXPECT_EQ(mains.Colour(0, TxColumn::Date), kTxInducedColour);
    EXPECT_EQ(mains.Cell(1, TxColumn::Mains), "ALERT!");
    EXPECT_EQ(mains.Cell(0, TxColumn::Mains), "");
}

TEST(TxRecord, DataCellByEvent)
{
    Rows rows({"0103230815004405", "010323081500E42A", "0103230815001411", "010323081500F4FF"});
    // A Current Change shows its data byte in decimal, a Tilt Angle shows it as two hex digits.
    EXPECT_EQ(rows.Cell(0, TxColumn::Data), "5");
    EXPECT_EQ(rows.Cell(1, TxColumn::Data), "2A");
    EXPECT_EQ(rows.Cell(2, TxColumn::Data), ""); // a self-test shows its own text, no data value
    EXPECT_EQ(rows.Cell(3, TxColumn::Data), "");
    EXPECT_EQ(rows.Cell(3, TxColumn::Frequency), ""); // index 7
    EXPECT_EQ(rows.Cell(3, TxColumn::Power), "4");
    // Power Off shows no data, and power "4" comes from its data byte even though the frequency is
    // blank.
    EXPECT_EQ(rows.Cell(3, TxColumn::Event), "Power Off");
}

TEST(TxRecord, EventNamesAndTables)
{
    const char* names[16] = {"Power On", "Self Test", "Mode Change", "Battery State", "Current Change",
                             "Volume button press", "", "", "", "", "", "USB Connected", "", "Mains Alert",
                             "Tilt Angle", "Power Off"};
    // Codes with no event give an empty name rather than failing.
    for (int e = 0; e < 16; ++e) EXPECT_EQ(EventName(e), names[e]) << e;
    EXPECT_EQ(FreqName(5), "CF (33/131kHz)");
    EXPECT_EQ(FreqName(6), "");
    EXPECT_EQ(PowerName(0), "1");
    // Power codes are shown one-based: 0 is "1", 3 is "4".
    EXPECT_EQ(PowerName(3), "4");
}

TEST(TxRecord, Converters)
{
    EXPECT_EQ(HexToBinText("A", 4), "1010");
    EXPECT_EQ(HexToBinText("5", 8), "00000101");
    // The width is a minimum: "FF" needs eight digits and keeps them.
    EXPECT_EQ(HexToBinText("FF", 4), "11111111");
    EXPECT_EQ(HexToBinText("0", 0), "0");
    // Text that is not hex gives zeros at the asked width.
    EXPECT_EQ(HexToBinText("xyz", 2), "00");
    EXPECT_EQ(DecToBinText("42", 8), "00101010");
    // Only the whole part of a decimal is converted: 2.5 gives binary 10.
    EXPECT_EQ(DecToBinText("2.5", 1), "10");
    EXPECT_EQ(HexToDecText("FF"), "255");
    EXPECT_EQ(HexToDecText("ff"), "255");
    EXPECT_EQ(HexToDecText(""), "0");
    EXPECT_EQ(BinToDecText("101"), "5");
    EXPECT_EQ(BinToDecText(""), "0");
    // Any non-binary digit gives empty text, while empty input gives "0".
    EXPECT_EQ(BinToDecText("1x1"), "");
}

TEST(TxRecord, DecodedFields)
{
    // 31/02/23 is no date but 14:30:07 is a valid time; status 0xA reads as induced, not upright,
    // clock running.
    const TxRecord r = DecodeTxRecord("3102231430071A3C");
    EXPECT_FALSE(r.DateValid());
    EXPECT_TRUE(r.TimeValid());
    EXPECT_EQ(r.event, 1);
    EXPECT_EQ(r.status, 0xA);
    EXPECT_EQ(r.data, 0x3C);
    EXPECT_TRUE(r.Induced());
    EXPECT_FALSE(r.Upright());
    EXPECT_FALSE(r.ClockStopped());
}
