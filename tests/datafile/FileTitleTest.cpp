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
        dates.from = "01-03-19";
        dates.to = "05-03-19";
        dates.day = "7";
        dates.month = "3";
        dates.year = "2019";
    }
    TitleDates dates;
};

TEST_F(FileTitle, EveryKind)
{
    using enum DeviceKind;
    struct Case {
        DeviceKind device;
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
        // No title from device text is a hidden file.
        {Locator, "DD", {"ARQ4", "../../x", "U"}, "__-..-x ARQ4 U [From 01-03-19 to 05-03-19] [05032019143007]"},
        {Locator, "DAY", {"ARQ4", " .hidden", "U"}, "_hidden ARQ4 U [on 7-3-2019] [05032019143007] [Day]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildFileTitle(c.kind, c.device, c.fields, dates), c.title) << c.kind.toStdString();
        // The identity the titles and identity lines use: the fields trimmed.
        const DeviceFields id = TrimmedIdentity(c.fields);
        EXPECT_EQ(id.model, c.fields.model.trimmed());
        EXPECT_EQ(id.serialNo, c.fields.serialNo.trimmed());
        EXPECT_EQ(id.user, c.fields.user.trimmed());
    }
}

TEST_F(FileTitle, StampFollowsTheClock)
{
    const DeviceFields f{"ARQ4", "1", "U"};
    const DeviceKind l = DeviceKind::Locator;
    const QString a = BuildFileTitle("DA", l, f);
    EXPECT_EQ(BuildFileTitle("DA", l, f), a); // same second, same title
    services.clock.AdvanceSecs(1);
    EXPECT_EQ(BuildFileTitle("DA", l, f), "1 ARQ4 U [All] [05032019143008]");
    services.clock.Set(QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(BuildFileTitle("TShoot", l, f), "Troubleshoot [] [31122020235959]");
}

// Every name built from device text goes through one cleaning: certificates' names too.
TEST(CleanFileNameTest, NoHiddenNames)
{
    struct Case {
        QString text, name;
    } cases[] = {
        {"../../x System Validation Cert.pdf", "__-..-x System Validation Cert.pdf"},
        {".x.kdf", "_x.kdf"},
        {"...", "___"},
        {"a.b/c", "a.b-c"},
        {QString(QChar(0)) + ".x", "_x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanFileName(c.text), c.name) << c.text.toStdString();
}
