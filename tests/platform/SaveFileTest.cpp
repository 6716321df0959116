// What every save shares: the target compared with the data file as files, not as names, and a
// write that fails telling why, a full disk by name.
#include "common/Files.h"
#include "common/FullDisk.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

const QString kDiskFull = "the disk is full. Free some space and try again.";

TEST(SameFile, ComparesTheFilesNotTheirNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("kml/S.kml");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kml")) && QDir().mkpath(dir.filePath("other")));
    ASSERT_TRUE(kx::test::WriteAll(data, "Crew1,ARQ4,SN1\r\n"));
    ASSERT_TRUE(kx::test::WriteAll(dir.filePath("kml/T.kml"), "Crew1,ARQ4,SN1\r\n")); // same bytes, other file
    ASSERT_TRUE(QFile::link(data, dir.filePath("other/link.kml")));
    ASSERT_TRUE(QFile::link(dir.filePath("kml"), dir.filePath("folder link")));
    ASSERT_EQ(::link(QFile::encodeName(data).constData(), QFile::encodeName(dir.filePath("other/hard.kml")).constData()),
              0);

    struct Case {
        QString target;
        bool same;
    };
    const std::vector<Case> cases = {
        {data, true},
        {dir.filePath("other/../kml/S.kml"), true},
        {dir.path() + "/./kml/./S.kml", true},
        {dir.path() + "//kml//S.kml", true},
        {dir.filePath("other/link.kml"), true},
        {dir.filePath("folder link/S.kml"), true},
        {dir.filePath("other/hard.kml"), true},
        {dir.filePath("kml/T.kml"), false},
        {dir.filePath("kml/s.kml"), false},
        {dir.filePath("kml"), false},
        {dir.filePath("kml/none.kml"), false},
        {dir.filePath("none/S.kml"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(kx::SameFile(c.target, data), c.same);
        EXPECT_EQ(kx::SameFile(data, c.target), c.same);
    }
    // A data file that is gone is no file a target can be.
    EXPECT_FALSE(kx::SameFile(dir.filePath("gone.kdf"), dir.filePath("gone.kdf")));
}

TEST(WriteFailureText, NamesAFullDisk)
{
    struct Case {
        QFileDevice::FileError error;
        QString reason;
        QString text;
    };
    const std::vector<Case> cases = {
        {QFileDevice::ResourceError, "No space left on device", kDiskFull},
        {QFileDevice::WriteError, "Input/output error", "Input/output error"},
        {QFileDevice::WriteError, "File too large", "File too large"},
        {QFileDevice::RenameError, "Permission denied", "Permission denied"},
        // An open or a close that meets a full disk keeps only the system's text.
        {QFileDevice::OpenError, qt_error_string(ENOSPC), kDiskFull},
        {QFileDevice::UnspecifiedError, qt_error_string(ENOSPC), kDiskFull},
        {QFileDevice::OpenError, qt_error_string(EACCES), qt_error_string(EACCES)},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::WriteFailureText(c.error, c.reason), c.text) << c.reason.toStdString();
}

// A save whose disk fills part way: the failing write says so at once, the reason survives to the
// message, and the earlier file stays. Qt's own buffer would meet the failure only in commit.
TEST(SaveFile, AFullDiskIsNamedAndTheEarlierFileKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.csv");
    ASSERT_TRUE(kx::test::WriteAll(path, "earlier"));
    QSaveFile file(path);
    ASSERT_TRUE(kx::OpenToSave(file));
    ASSERT_TRUE(kx::WriteAll(file, QByteArray("first part\r\n")));
    ASSERT_TRUE(kx::test::FillDiskUnder(dir.path()));
    EXPECT_FALSE(kx::WriteAll(file, QByteArray("the rest\r\n")));
    EXPECT_EQ(kx::WriteFailureText(file), kDiskFull);
    file.cancelWriting();
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(kx::test::ReadAll(path), "earlier");

    // Straight to a full device, without a save's own file.
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(kx::WriteAll(full, QByteArray(100000, 'x')));
    EXPECT_EQ(kx::WriteFailureText(full), kDiskFull);
}

// The whole-file save: the bytes are in place only once every one is written. On a disk that fills
// the earlier file stays as it was, nothing else appears in the folder, and the reason names the
// full disk. Empty bytes save an empty file, as asked.
TEST(SaveWholeFile, InPlaceOnlyWhenWholeElseTheEarlierFileKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* earlier; // nullptr: no file before
        QByteArray bytes;
        bool full;
    };
    const std::vector<Case> cases = {
        {"new file", nullptr, "new\r\n", false},
        {"replaced", "earlier", QByteArray(300000, 'x'), false},
        {"empty", "earlier", QByteArray(), false},
        {"full, earlier kept", "earlier", "new\r\n", true},
        {"full, large", "earlier", QByteArray(300000, 'x'), true},
        {"full, nothing before", nullptr, "new\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("settings.cfg");
        QFile::remove(path);
        if (c.earlier) {
            ASSERT_TRUE(kx::test::WriteAll(path, c.earlier));
        }
        std::optional<kx::test::FullDiskForSaves> full;
        if (c.full) full.emplace(dir.path());
        QString reason;
        const bool saved = kx::SaveWholeFile(path, c.bytes, &reason);
        if (full) {
            EXPECT_EQ(full->filled(), 1);
        }
        full.reset();
        EXPECT_EQ(saved, !c.full);
        if (c.full) {
            EXPECT_EQ(reason, kDiskFull);
            EXPECT_EQ(QFileInfo::exists(path), c.earlier != nullptr);
            if (c.earlier) {
                EXPECT_EQ(kx::test::ReadAll(path), c.earlier);
            }
        } else {
            EXPECT_EQ(kx::test::ReadAll(path), c.bytes);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), QFileInfo::exists(path) ? 1 : 0);
    }
    // A folder that is not there: no file, and the system's reason.
    QString reason;
    EXPECT_FALSE(kx::SaveWholeFile(dir.filePath("none/x.cfg"), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none/x.cfg")));
}

// The full disk of the tests reaches only the saves under its folder, and only while it lives.
TEST(SaveWholeFile, TheTestsFullDiskStaysInItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid() && QDir().mkpath(dir.filePath("full/js")) && QDir().mkpath(dir.filePath("other")) &&
                QDir().mkpath(dir.filePath("full-not")));
    {
        kx::test::FullDiskForSaves full(dir.filePath("full"));
        EXPECT_FALSE(kx::SaveWholeFile(dir.filePath("full/js/live.js"), "x"));
        EXPECT_TRUE(kx::SaveWholeFile(dir.filePath("other/x.cfg"), "x"));
        EXPECT_TRUE(kx::SaveWholeFile(dir.filePath("full-not/x.cfg"), "x"));
        EXPECT_EQ(full.filled(), 1);
    }
    EXPECT_TRUE(kx::SaveWholeFile(dir.filePath("full/js/live.js"), "x"));
    EXPECT_EQ(kx::test::ReadAll(dir.filePath("full/js/live.js")), "x");
}

// What may stand at a name the program owns. The program's own files are written only as plain
// files: a link there, to a file elsewhere or to nothing, is never written through, and nothing
// else (a pipe, a folder) is opened or replaced; the reason names the path and what stands there.
// (No link to a system device here: a fault would replace the device itself.)
TEST(SaveOwnFile, NeverWritesThroughWhatStandsAtTheName)
{
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const QString outside = elsewhere.filePath("a picture.jpg");
    const QString nowhere = elsewhere.filePath("made by nobody");
    ASSERT_TRUE(kx::test::WriteAll(outside, "the user's picture"));
    const QDateTime old = QFileInfo(outside).lastModified();
    struct Case {
        const char* name;
        std::function<bool(const QString&)> put;
        const char* said; // nullptr: written
    };
    const std::vector<Case> cases = {
        {"a link to a file elsewhere", [&](const QString& p) { return QFile::link(outside, p); },
         "is passed over: it is a symbolic link, and the program writes no file through one."},
        {"a dangling link", [&](const QString& p) { return QFile::link(nowhere, p); },
         "is passed over: it is a symbolic link to nothing, and the program writes no file through one."},
        {"a named pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         "is passed over: it is a named pipe."},
        {"a folder", [](const QString& p) { return QDir().mkpath(p); }, "is passed over: it is a folder."},
        {"a plain file", [](const QString& p) { return kx::test::WriteAll(p, "earlier"); }, nullptr},
        {"nothing", [](const QString&) { return true; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("Map %1.html").arg(&c - cases.data()));
        ASSERT_TRUE(c.put(path));
        const QFileInfo before(path);
        QString reason;
        const bool saved = kx::SaveOwnFile(path, "<html>installed page</html>", &reason);
        EXPECT_EQ(saved, c.said == nullptr);
        if (c.said) {
            EXPECT_EQ(reason, path + " " + c.said);
            const QFileInfo after(path);
            EXPECT_EQ(after.isSymLink(), before.isSymLink());
            EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
            EXPECT_EQ(after.isDir(), before.isDir());
        } else {
            EXPECT_EQ(kx::test::ReadAll(path), "<html>installed page</html>");
            EXPECT_FALSE(QFileInfo(path).isSymLink());
        }
        // Nothing changed or made outside the folder.
        EXPECT_EQ(kx::test::ReadAll(outside), "the user's picture");
        EXPECT_EQ(QFileInfo(outside).lastModified(), old);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"a picture.jpg"});
    }
    // Nothing left beside the names: no file written aside and forgotten.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(),
              qsizetype(cases.size()));
}

// The file a save writes into before it is put in place is its own: made new, under no name that
// stood before (no name at all, or one no other file had), so no file, link or pipe already in the
// folder is opened; the folder holds only the saved file afterwards.
TEST(SaveWholeFile, WritesIntoAFileOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("js/live.js");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("js")));
    ASSERT_TRUE(kx::test::WriteAll(path, "earlier"));
    const QStringList standing = QDir(dir.filePath("js")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                    QDir::NoDotAndDotDot);
    struct stat target {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &target), 0);
    int seen = 0;
    kx::SetSaveOpenedHook([&](QSaveFile& file) {
        ++seen;
        struct stat own {};
        ASSERT_EQ(::fstat(file.handle(), &own), 0);
        EXPECT_TRUE(S_ISREG(own.st_mode));
        EXPECT_NE(own.st_ino, target.st_ino) << "the save writes into the file it replaces";
        EXPECT_EQ(own.st_size, 0);
        if (own.st_nlink == 0) return; // made without a name
        EXPECT_EQ(own.st_nlink, 1u);
        const QString name = QFile::decodeName(QFile::symLinkTarget(
            QString("/proc/self/fd/%1").arg(file.handle())).toLocal8Bit());
        EXPECT_FALSE(standing.contains(QFileInfo(name).fileName())) << name.toStdString();
    });
    EXPECT_TRUE(kx::SaveWholeFile(path, "new"));
    kx::SetSaveOpenedHook({});
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(kx::test::ReadAll(path), "new");
    EXPECT_EQ(QDir(dir.filePath("js")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"live.js"});
}

} // namespace
