/*
 * Tests reading the configuration file and copying a folder tree. The config tests write lines to
 * a temporary file, run Configure and CheckConfig, and then check the App() paths built from the
 * base, the parent and each kind's folder. They also check which keys count, how many lines are
 * read, the first-run marker rewrite, and the messages shown when a folder cannot be made. The
 * CopyFolderTree tests check the copied, kept and failed counts: existing files stay, hidden
 * entries and links are skipped, and a full disk leaves no partial file.
 */
#include "core/AppState.h"
#include "core/Config.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"

#include "common/Files.h"
#include "common/FullDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        // DocumentsFolder is set so that the first-run rewrite has a known base to write.
        App().ConfigFilePath = dir.path() + "/config.cfg";
        App().DocumentsFolder = dir.path() + "/Docs";
    }
    // Reads the given lines as the configuration and parses them.
    void Load(const QByteArray& text)
    {
        ASSERT_TRUE(WriteAll(App().ConfigFilePath, text));
        // An ASSERT here returns only from Load. The caller goes on, but the test is still marked
        // failed.
        ASSERT_TRUE(Configure());
        CheckConfig();
    }
    QTemporaryDir dir;
    TestServices services;
};

TEST_F(ConfigTest, KeysAreCaseSensitiveAndValuesKeepEverythingAfterTheFirstSeparator)
{
    const QString base = dir.path() + "/B";
    ASSERT_TRUE(QDir().mkpath(base)); // a base the user chose is used only when it is there
    Load(("basefolder::" + base + "\r\n"
          "Basefolder::/wrong\r\n"
          "parentfolder::/P\r\n"
          "data::/D::x \r\n"
          "'certs::/Commented\r\n"
          "certs::/C\r\n"
          "images::/I\r\n"
          "no separator here\r\n"
          "csv::/csv\r\n"
          "kml::/kml\r\n")
             .toUtf8());
    // "Basefolder" with a capital B is not the key, so the earlier basefolder line stands. The
    // commented certs line and the line without "::" are skipped too.
    EXPECT_EQ(App().BaseFolder, base);
    EXPECT_EQ(App().DataFolder, "/D::x ");
    EXPECT_EQ(App().CertsFolder, "/C");
    // A path is base + parent + folder: base/P + /D::x gives base/P/D::x with no trailing slash.
    // Certs, images, csv and kml each get a trailing slash.
    EXPECT_EQ(App().DataPath, base + "/P/D::x ");
    EXPECT_EQ(App().CertsPath, base + "/P/C/");
    EXPECT_EQ(App().ImagesPath, base + "/P/I/");
    EXPECT_EQ(App().CSVPath, base + "/P/csv/");
    EXPECT_EQ(App().KMLPath, base + "/P/kml/");
    EXPECT_TRUE(QFileInfo(base + "/P/D::x ").isDir());
    EXPECT_TRUE(QFileInfo(base + "/P/kml").isDir());
    // The file has no first-run marker, so no migration prompt is set.
    EXPECT_FALSE(App().MigrateDataPrompt);
}

TEST_F(ConfigTest, LaterDuplicateWinsAndOnlyTenLinesAreRead)
{
    QByteArray text = "data::/First\r\ndata::/Second\r\n";
    for (int i = 0; i < 8; ++i) text += "'filler\r\n";
    text += "data::/Eleventh\r\n";
    Load(text);
    EXPECT_EQ(App().DataFolder, "/Second");
}

TEST_F(ConfigTest, ShowSplashValues)
{
    struct Case {
        const char* value;
        bool before;
        bool expected;
    };
    // True, true, -1 and 1 turn the splash on, False and 0 turn it off, and "yes" or an empty
    // value leave the earlier setting.
    const Case cases[] = {
        {"True", false, true}, {"true", false, true}, {"-1", false, true}, {"1", false, true},
        {"False", true, false}, {"0", true, false}, {"yes", false, false}, {"yes", true, true},
        {"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        App().ShowSplash = c.before;
        // basefolder names an existing folder, so the base chosen here is used.
        Load(QByteArray("basefolder::") + dir.path().toUtf8() + "\r\nShowSplash::" + c.value + "\r\n");
        EXPECT_EQ(App().ShowSplash, c.expected);
    }
    App().ShowSplash = true;
    Load(QByteArray("basefolder::") + dir.path().toUtf8() + "\r\nshowsplash::False\r\n");
    EXPECT_TRUE(App().ShowSplash) << "a key in other capitals is ignored";
}

TEST_F(ConfigTest, FirstRunMarkerIsReplacedAndFileRewrittenOnceKeepingEveryLine)
{
    QByteArray text = "' comment with data::/X\r\nparentfolder::/P\r\n" + kFirstRunMarker.toUtf8() + "\r\ndata::/Data\r\n";
    ASSERT_TRUE(WriteAll(App().ConfigFilePath, text));
    ASSERT_TRUE(Configure());
    EXPECT_TRUE(App().MigrateDataPrompt);
    // The marker line becomes basefolder:: with the documents folder, and the other lines are kept
    // as written. The four lines are padded with six empty ones to make ten.
    const QByteArray expected = "' comment with data::/X\r\nparentfolder::/P\r\nbasefolder::" +
                                App().DocumentsFolder.toUtf8() + "\r\ndata::/Data\r\n" +
                                QByteArray("\r\n").repeated(6);
    EXPECT_EQ(ReadAll(App().ConfigFilePath), expected);
    EXPECT_EQ(App().ConfigLines[2], "basefolder::" + App().DocumentsFolder);

    // The second run finds no marker, so there is no prompt and the file is unchanged.
    ASSERT_TRUE(Configure());
    EXPECT_FALSE(App().MigrateDataPrompt);
    EXPECT_EQ(ReadAll(App().ConfigFilePath), expected);
}

TEST_F(ConfigTest, FirstRunRewriteKeepsLinesPastTheTenth)
{
    QByteArray text = kFirstRunMarker.toUtf8() + "\r\n";
    for (int i = 2; i <= 12; ++i) text += "'line " + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(WriteAll(App().ConfigFilePath, text));
    ASSERT_TRUE(Configure());
    const QByteArray after = ReadAll(App().ConfigFilePath);
    EXPECT_TRUE(after.startsWith("basefolder::" + App().DocumentsFolder.toUtf8() + "\r\n"));
    EXPECT_TRUE(after.endsWith("'line 11\r\n'line 12\r\n"));
    // All twelve lines survive: the rewrite does not stop at the ten lines that are parsed.
    EXPECT_EQ(after.count("\r\n"), 12);
}

TEST_F(ConfigTest, MissingFileIsReportedNotCreated)
{
    EXPECT_FALSE(Configure());
    // A missing file makes Configure fail and leaves no file behind.
    EXPECT_FALSE(QFile::exists(App().ConfigFilePath));
}

TEST_F(ConfigTest, DoubledSeparatorsAndMissingFoldersAreMade)
{
    Load(("basefolder::" + dir.path() + "/\r\nparentfolder::/A/B\r\ndata::/Data\r\n").toUtf8());
    // The base's trailing slash and the parent's leading slash are joined as they are, which gives
    // "//". The folder is still made.
    EXPECT_EQ(App().DataPath, dir.path() + "//A/B/Data");
    EXPECT_TRUE(QFileInfo(dir.path() + "/A/B/Data").isDir());
    // No prompter message, so every folder was made.
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(ConfigTest, FolderCreationFailureIsReportedAndTheRestGoesOn)
{
    ASSERT_TRUE(WriteAll(dir.path() + "/blocker", "a file where a folder should be"));
    Load(("basefolder::" + dir.path() + "\r\nparentfolder::/P\r\ndata::/Data\r\ncerts::/Certs\r\n").toUtf8());
    EXPECT_TRUE(QFileInfo(dir.path() + "/P/Data").isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + "/P/Certs").isDir());

    // The program folder's place is taken by a file.
    App().BaseFolder = dir.path();
    App().ParentFolder = "/blocker";
    // The parent now points at a file, so making the program folder fails, and so does making each
    // folder under it.
    EXPECT_FALSE(CreateFolders());
    ASSERT_FALSE(services.prompter.shown.empty());
    EXPECT_EQ(services.prompter.shown.front().text,
              "CreateFolders: There was a folder creation error: \n" + dir.path() + "/blocker");
    // The six messages show that creation goes on past the first failure.
    EXPECT_EQ(services.prompter.shown.size(), 6u) << "one message per folder, creation goes on";

    services.prompter.shown.clear();
    App().BaseFolder = "relative";
    // A relative base gives a single message and creates nothing in the working folder.
    EXPECT_FALSE(CreateFolders());
    EXPECT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists("relative"));
}

class CopyTreeTest : public ::testing::Test {
protected:
    QString P(const QString& rel) const { return dir.path() + "/" + rel; }
    void Put(const QString& rel, const QByteArray& bytes)
    {
        // Parent folders are made first so WriteAll can create the file.
        QDir().mkpath(QFileInfo(P(rel)).path());
        ASSERT_TRUE(WriteAll(P(rel), bytes));
    }
    QTemporaryDir dir;
};

TEST_F(CopyTreeTest, CopiesFilesAndFoldersWithoutOverwriting)
{
    Put("src/a.kdf", "new a");
    Put("src/b.kdf", "new b");
    Put("src/sub/c.kdf", "c");
    Put("src/.hidden/d.kdf", "d");
    Put("dst/a.kdf", "old a");
    const CopyResult r = CopyFolderTree(P("src"), P("dst"), "*.*");
    // b.kdf and sub/c.kdf are copied, a.kdf is kept because dst already has it, and .hidden is
    // skipped entirely.
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(ReadAll(P("dst/a.kdf")), "old a");
    EXPECT_EQ(ReadAll(P("dst/b.kdf")), "new b");
    EXPECT_EQ(ReadAll(P("dst/sub/c.kdf")), "c");
    EXPECT_FALSE(QFileInfo::exists(P("dst/.hidden")));
}

TEST_F(CopyTreeTest, EmptySourceCreatesNothingAndDestinationInsideSourceIsSkipped)
{
    QDir().mkpath(P("empty"));
    EXPECT_EQ(CopyFolderTree(P("empty"), P("out"), "*.*").copied, 0);
    // An empty source does not even create the destination folder.
    EXPECT_FALSE(QFileInfo::exists(P("out")));

    Put("tree/x.kdf", "x");
    Put("tree/inner/y.kdf", "y");
    const CopyResult r = CopyFolderTree(P("tree"), P("tree/copy"), "*.*");
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(ReadAll(P("tree/copy/inner/y.kdf")), "y");
    // The destination lies inside the source, yet x and inner/y are copied once and the copy
    // folder is not copied into itself.
    EXPECT_FALSE(QFileInfo::exists(P("tree/copy/copy")));
}

// A disk that fills while the old data files are copied: no copy, empty or part written, is put
// in place, what stood there is kept, and the result names the full disk.
TEST_F(CopyTreeTest, AFullDiskCopiesNothingHalfAndSaysWhy)
{
    // 3 << 20 is 3 MiB, so the disk fills partway through this file.
    Put("src/a.kdf", QByteArray(3 << 20, 'a')); // more than one block
    Put("src/b.kdf", "new b");
    Put("dst/b.kdf", "old b");
    CopyResult r;
    {
        test::FullDiskForSaves full(P("dst"));
        r = CopyFolderTree(P("src"), P("dst"), "*.*");
        EXPECT_EQ(full.filled(), 1);
    }
    // a.kdf fails, b.kdf is kept because dst has it, and nothing counts as copied.
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.reason, "the disk is full. Free some space and try again.");
    // Hidden files are listed as well, so a leftover temporary dot-file from the failed copy would
    // show here.
    EXPECT_EQ(QDir(P("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"b.kdf"});
    EXPECT_EQ(ReadAll(P("dst/b.kdf")), "old b");
    // With space again the copy is whole.
    r = CopyFolderTree(P("src"), P("dst"), "*.*");
    // Only a.kdf is copied now, since b.kdf is still kept.
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(ReadAll(P("dst/a.kdf")), ReadAll(P("src/a.kdf")));
    EXPECT_EQ(QDir(P("dst")).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.kdf", "b.kdf"}));
}

TEST_F(CopyTreeTest, LinksAreNotFollowed)
{
    Put("outside/secret.txt", "s");
    Put("src/real.kdf", "r");
    ASSERT_TRUE(QFile::link(P("outside"), P("src/linkdir")));
    ASSERT_TRUE(QFile::link(P("outside/secret.txt"), P("src/link.txt")));
    const CopyResult r = CopyFolderTree(P("src"), P("dst"), "*.*");
    // Only real.kdf is copied. Neither the link to a folder nor the link to a file appears in the
    // destination.
    EXPECT_EQ(r.copied, 1);
    EXPECT_FALSE(QFileInfo::exists(P("dst/linkdir")));
    EXPECT_FALSE(QFileInfo::exists(P("dst/link.txt")));
}

} // namespace
