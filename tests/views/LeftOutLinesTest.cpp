// A data view lists every record of a file whose lines end in CR, LF or CR LF, or a mixture of
// them, and the status line that says the file was opened also says how many lines were left out.
#include "common/Files.h"
#include "common/LineEnds.h"
#include "common/doubles/TestServices.h"
#include "core/StatusLine.h"
#include "views/LocatorListModel.h"
#include "views/TxListModel.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include "views/OpenView.h"
#include "views/ViewTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using kx::test::LineEndStyles;
using kxtest::Loc;
using kxtest::OpenView;
using kxtest::Tx;

TEST(LeftOutLines, EveryStyleListsEveryRecordAndTheStatusCountsWhatWasLeftOut)
{
    kx::TestServices services;
    QTemporaryDir dir;
    std::vector<QByteArray> locator, transmitter;
    // There are thirty records of one day with times 100000 to 100029, so no two are alike; the
    // locator records cycle their third field through '0' to '3'.
    for (int i = 0; i < 30; ++i) {
        const QByteArray time = QByteArray::number(100000 + i);
        locator.push_back(Loc("050319", time.constData(), char('0' + i % 4)));
        transmitter.push_back(Tx("050319", time.constData(), '1'));
    }
    // Junk lines are inserted by index into the growing copy: "not a record" goes before the
    // eleventh record and "nor this" before the twentieth, giving 32 lines that still hold the
    // same 30 records.
    std::vector<QByteArray> locatorWithJunk = locator, transmitterWithJunk = transmitter;
    locatorWithJunk.insert(locatorWithJunk.begin() + 10, "not a record");
    locatorWithJunk.insert(locatorWithJunk.begin() + 20, "nor this");
    transmitterWithJunk.insert(transmitterWithJunk.begin() + 5, "junk");

    const QString opened = "File 'styled.kdf' successfully opened";
    const QString path = dir.filePath("styled.kdf");
    // Each line-end style is tried in turn on the same path, and each write replaces the file left
    // by the one before.
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        ASSERT_TRUE(kx::test::WriteAll(path, kx::test::DataFileIn(style, "Survey Team,ARQ4,10012345", locator)));
        // The status is set just before each open, so the check after it sees only what opening
        // appends to this text.
        kx::Status().SetText(opened);
        // The opened view lives only until the end of this statement, after its row count has been
        // read.
        EXPECT_EQ(OpenView<kx::frmViewData>(path)->Model()->rowCount(), 30);
        EXPECT_EQ(kx::Status().Text(), opened); // nothing left out, nothing added

        ASSERT_TRUE(kx::test::WriteAll(path, kx::test::DataFileIn(style, "Survey Team,ARQ4,10012345", locatorWithJunk)));
        kx::Status().SetText(opened);
        EXPECT_EQ(OpenView<kx::frmViewData>(path)->Model()->rowCount(), 30);
        // Two left-out lines give the plural wording, and the single transmitter junk line below
        // gives the singular.
        EXPECT_EQ(kx::Status().Text(), opened + ". 2 lines of the file could not be read as records and were left out.");

        ASSERT_TRUE(kx::test::WriteAll(path, kx::test::DataFileIn(style, "T,Bob,EVN,00001234", transmitterWithJunk)));
        kx::Status().SetText(opened);
        EXPECT_EQ(OpenView<kx::frmViewDataTx>(path)->Model()->rowCount(), 30);
        EXPECT_EQ(kx::Status().Text(), opened + ". 1 line of the file could not be read as a record and was left out.");
    }
}
