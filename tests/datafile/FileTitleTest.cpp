#include "datafile/FileTitle.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace kx;
using kxtest::DataEnv;

class FileTitle : public DataEnv {
protected:
    void SetUp() override
    {
        DataEnv::SetUp();
        services.clock.Set(QDateTime(QDate(2019, 3, 5), QTime(14, 30, 7)));
        AppState& a = App();
        a.TransferFromDate = "01-03-19";
        a.TransferToDate = "05-03-19";
        a.ChosenDay = "7";
        a.ChosenMonth = "3";
        a.ChosenYear = "2019";
    }
};

TEST_F(FileTitle, EveryKind)
{
    enum Kind { Locator, Transmitter, SignalGenerator };
    struct Case {
        Kind device;
        QString kind;
        DeviceFields fields;
        QString title;
    } cases[] = {
        {Locator, "DD", {" ARQ4 ", "12345678 ", " Survey Team"},
         "12345678 ARQ4 Survey Team [From 01-03-19 to 05-03-19] [05032019143007]"},
        {Locator, "DA", {"ARQ4", "12345678", "Survey Team"}, "12345678 ARQ4 Survey Team [All] [05032019143007]"},
        {Locator, "DAY", {"ARQ4", "12345678", "Survey Team"},
         "12345678 ARQ4 Survey Team [on 7-3-2019] [05032019143007] [Day]"},
        {Transmitter, "DD", {"EVN", "00001234", "Bob"}, "T- 00001234 EVN Bob [From 01-03-19 to 05-03-19] [05032019143007]"},
        {SignalGenerator, "DA", {"TKW", "00005678", "Ann"}, "G - 00005678 TKW Ann [All] [05032019143007]"},
        {Transmitter, "TShoot", {"EVN", "1", "Bob"}, "Troubleshoot [] [05032019143007]"},
        {Locator, "TShoot", {"ARQ4", "1", "U"}, "Troubleshoot [] [05032019143007]"},
        // An empty user leaves two blanks before the bracket part.
        {Locator, "DA", {"ARQ4", "12345678", ""}, "12345678 ARQ4  [All] [05032019143007]"},
        // Kinds are compared exactly; others give the prefix alone.
        {Locator, "dd", {"ARQ4", "1", "U"}, ""},
        {Transmitter, "dd", {"EVN", "1", "U"}, "T- "},
        {SignalGenerator, "", {"TKW", "1", "U"}, "G - "},
        // Characters no file name can hold are cleaned out of device text.
        {Locator, "DA", {"ARQ/4", "12/34", QString("A/B") + QChar(0) + "C"}, "12-34 ARQ-4 A-BC [All] [05032019143007]"},
    };
    for (const auto& c : cases) {
        App().IsTransmitter = c.device == Transmitter;
        App().IsSignalGenerator = c.device == SignalGenerator;
        EXPECT_EQ(BuildFileTitle(c.kind, c.fields), c.title) << c.kind.toStdString();
        // Every kind refreshes the identity copies from the fields.
        EXPECT_EQ(App().DeviceModel, c.fields.model.trimmed());
        EXPECT_EQ(App().DeviceSerialNo, c.fields.serialNo.trimmed());
        EXPECT_EQ(App().DeviceUser, c.fields.user.trimmed());
    }
}

TEST_F(FileTitle, StampFollowsTheClock)
{
    const DeviceFields f{"ARQ4", "1", "U"};
    const QString a = BuildFileTitle("DA", f);
    EXPECT_EQ(BuildFileTitle("DA", f), a); // same second, same title
    services.clock.AdvanceSecs(1);
    EXPECT_EQ(BuildFileTitle("DA", f), "1 ARQ4 U [All] [05032019143008]");
    services.clock.Set(QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(BuildFileTitle("TShoot", f), "Troubleshoot [] [31122020235959]");
}
