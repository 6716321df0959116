/*
 * Tests the map script the exports write: MapNumber's fixed six-decimal text, MakeMapScript's
 * filling of the centre and points markers in a template, and WriteMapScript's file handling when
 * the template is missing or the disk fills. The script is also checked end to end. Node evaluates
 * it from the installed template, and a headless Chromium opens the page beside it and must draw
 * the survey line and markers. Both external tools are optional off CI, where their absence skips
 * the test.
 */
#include "SurveyTestSupport.h"
#include "common/Files.h"
#include "common/FullDisk.h"
#include "export/MapScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <clocale>

using namespace kx;

namespace {

// The markers carry blanks and sit among LF and CR LF lines, and "//--Center--" differs in case.
// The expected output shows marker lines replaced, lines trimmed and ended with CR LF, and the
// capitalised line kept as text.
const QByteArray kTemplate = "var survey = {\r\n  //--center--  \r\n points: [\n//--points--\n  ]\n//--Center--\n};\n";

PositionRecord P(double lat, double lon) { return PositionRecord{180517, 0, lat, lon}; }

// A checker missing outside CI skips the test; under CI it fails it.
bool HaveTool(const QString& name)
{
    // An empty path from findExecutable means the tool is not on PATH.
    if (!QStandardPaths::findExecutable(name).isEmpty()) return true;
    if (qEnvironmentVariable("CI") == "true") ADD_FAILURE() << name.toStdString() << " is missing";
    return false;
}

// KX_TEST_SOURCE_DIR is a string literal, so it joins the path text at compile time.
QString AssetsFolder() { return QStringLiteral(KX_TEST_SOURCE_DIR "/../assets"); }

} // namespace

TEST(MapNumber, SixDecimalsPointAlways)
{
    // Each case pairs a value with its text. Values round to six decimals and trailing zeros drop
    // while the point stays ("51."). A result that rounds to zero from either side is "0.", never
    // "-0.". -179.9999996 rounds up to "-180.".
    const struct {
        double v;
        const char* text;
    } cases[] = {{51.5, "51.5"}, {51.0, "51."}, {-0.25, "-0.25"}, {51.500001, "51.500001"},
                 {-0.2500024, "-0.250002"}, {0.0000004, "0."}, {-0.0000004, "0."}, {-179.9999996, "-180."}};
    for (const auto& c : cases) EXPECT_EQ(MapNumber(c.v), c.text) << c.v;
}

TEST(MakeMapScript, CentreAndPointsLines)
{
    // 51°30.00000' N 000°15.00000' W, then 51°30.00006' N 000°15.00012' W.
    const std::vector<PositionRecord> pts{P(51.5, -0.25), P(51 + 30.00006 / 60, -(15.00012 / 60))};
    // The centre line carries the second point's text here, and the node test's centre is also its
    // last point. Points are joined by ",\r\n" with no comma after the last.
    EXPECT_EQ(MakeMapScript(kTemplate, pts),
              "var survey = {\r\n"
              "center: {lat: 51.500001, lng: -0.250002}, \r\n"
              "points: [\r\n"
              "{lat: 51.5, lng: -0.25},\r\n"
              "{lat: 51.500001, lng: -0.250002}\r\n"
              "]\r\n"
              "//--Center--\r\n"
              "};\r\n");
}

TEST(MakeMapScript, OnePointAndNoPoints)
{
    // With one point the centre and the point match. With none, the centre is null and no point
    // line is written.
    EXPECT_EQ(MakeMapScript("//--center--\n//--points--\n", {P(51, 0)}),
              "center: {lat: 51., lng: 0.}, \r\n{lat: 51., lng: 0.}\r\n");
    EXPECT_EQ(MakeMapScript("//--center--\n//--points--\n", {}), "center: null, \r\n");
}

TEST(MakeMapScript, SameBytesUnderADecimalCommaLocale)
{
    const std::vector<PositionRecord> pts{P(51.123456, -0.654321), P(-33.5, 151.25)};
    const QByteArray before = MakeMapScript(kTemplate, pts);
    // The C locale is saved so it can be put back; a null answer falls back to "C".
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (qEnvironmentVariable("CI") == "true") FAIL() << "de_DE.UTF-8 locale missing";
        GTEST_SKIP() << "de_DE.UTF-8 locale missing";
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray after = MakeMapScript(kTemplate, pts);
    // Both locales are restored before the checks, so a failed expectation cannot leave later
    // tests under the German locale.
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(before, after);
    // A decimal comma would have turned 51.123456 into "51,123456".
    EXPECT_FALSE(after.contains("51,"));
}

TEST(WriteMapScript, FailureKeepsTheEarlierScript)
{
    QTemporaryDir dir;
    const QString tpl = dir.path() + "/map.js", out = dir.path() + "/js/live.js";
    ASSERT_TRUE(test::WriteAll(tpl, "//--center--\n//--points--\n"));
    QString error;
    ASSERT_TRUE(WriteMapScript(tpl, out, {P(1, 2)}, &error)) << error.toStdString();
    const QByteArray first = test::ReadAll(out);
    // A missing template fails the write, names the template in the error and leaves the earlier
    // output untouched.
    EXPECT_FALSE(WriteMapScript(dir.path() + "/missing.js", out, {P(3, 4)}, &error));
    EXPECT_TRUE(error.contains("missing.js"));
    EXPECT_EQ(test::ReadAll(out), first);
}

// A disk that fills while the script is written: the earlier script stays whole (the page never
// gets an empty one), and the message names the full disk.
TEST(WriteMapScript, AFullDiskKeepsTheEarlierScriptAndSaysSo)
{
    QTemporaryDir dir;
    const QString tpl = dir.path() + "/map.js", out = dir.path() + "/js/live.js";
    ASSERT_TRUE(test::WriteAll(tpl, "//--center--\n//--points--\n"));
    QString error;
    ASSERT_TRUE(WriteMapScript(tpl, out, {P(1, 2)}, &error)) << error.toStdString();
    const QByteArray first = test::ReadAll(out);
    ASSERT_FALSE(first.isEmpty());
    test::FullDiskForSaves full(dir.path() + "/js");
    EXPECT_FALSE(WriteMapScript(tpl, out, {P(3, 4), P(5, 6)}, &error));
    // filled() counts the saves refused under the js folder; exactly one was attempted.
    EXPECT_EQ(full.filled(), 1);
    EXPECT_EQ(error,
              "The map script " + out + " could not be written: the disk is full. Free some space and try again.");
    EXPECT_EQ(test::ReadAll(out), first);
    // Only live.js is left in the folder, so the failed save leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path() + "/js").entryList(QDir::Files | QDir::Hidden), QStringList{"live.js"});
}

// The installed template with a survey whose marker texts hold quotes and blanks in the file
// around it: node parses the script and sees every point.
TEST(MapPage, ScriptParsesInNode)
{
    if (!HaveTool("node")) GTEST_SKIP() << "node missing";
    QTemporaryDir dir;
    const std::vector<PositionRecord> pts{P(51.5, -0.25), P(51.6, -0.2), P(-0.5, 0)};
    ASSERT_TRUE(test::WriteAll(dir.path() + "/live.js", MakeMapScript(test::ReadAll(AssetsFolder() + "/js/map.js"), pts)));
    QProcess node;
    // The script is evaluated and survey copied to a global, then the point count and centre are
    // printed. Three points with the last at -0.5, 0 give "3 -0.5 0", and node reads "0." as 0.
    node.start("node", {"-e", "const fs=require('fs');eval(fs.readFileSync(process.argv[1],'utf8')+';globalThis.s=survey');"
                              "console.log(s.points.length+' '+s.center.lat+' '+s.center.lng)",
                        dir.path() + "/live.js"});
    ASSERT_TRUE(node.waitForFinished(30000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    EXPECT_EQ(node.readAllStandardOutput().trimmed(), "3 -0.5 0");
}

// The page, with the script beside it, in a headless browser without network: the survey line
// and both markers are drawn.
TEST(MapPage, BrowserDrawsLineAndMarkers)
{
    if (!HaveTool("chromium")) GTEST_SKIP() << "chromium missing";
    QTemporaryDir dir;
    // The folder name holds a blank, a quote and a non-ASCII letter, so the page URL must be
    // percent-encoded (FullyEncoded).
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/page dir 'ü'/js"));
    const QString page = dir.path() + "/page dir 'ü'";
    ASSERT_TRUE(QFile::copy(AssetsFolder() + "/Map.html", page + "/Map.html"));
    ASSERT_TRUE(QFile::copy(AssetsFolder() + "/js/tiles.js", page + "/js/tiles.js"));
    const std::vector<PositionRecord> pts{P(51.5, -0.25), P(51.5005, -0.2495), P(51.501, -0.249)};
    ASSERT_TRUE(test::WriteAll(page + "/js/live.js", MakeMapScript(test::ReadAll(AssetsFolder() + "/js/map.js"), pts)));
    QProcess browser;
    // The flags keep the browser off the network and let file pages load their scripts. The
    // virtual time budget lets them run before --dump-dom prints the page.
    browser.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               "--user-data-dir=" + dir.path() + "/profile", "--allow-file-access-from-files",
                               "--virtual-time-budget=5000", "--dump-dom",
                               QUrl::fromLocalFile(page + "/Map.html").toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(browser.waitForFinished(120000));
    const QByteArray dom = browser.readAllStandardOutput();
    EXPECT_TRUE(dom.contains("kx-survey-line")) << dom.left(2000).toStdString();
    EXPECT_TRUE(dom.contains("title=\"Survey start\""));
    EXPECT_TRUE(dom.contains("title=\"Survey end\""));
    EXPECT_TRUE(dom.contains("leaflet-control-scale"));
}
