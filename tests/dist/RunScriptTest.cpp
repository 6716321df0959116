// ./run.sh as the README shows it: the program it starts gets the caller's working folder and
// arguments, so a relative file name means the caller's file. The set-up steps and the program
// are stand-ins here, so nothing is installed or built.
#include "common/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using kx::test::ReadAll;
using kx::test::WriteAll;

bool WriteScript(const QString& path, const QByteArray& text)
{
    return QDir().mkpath(QFileInfo(path).path()) && WriteAll(path, text) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(RunScript, StartsTheProgramInTheCallersFolderWithItsArguments)
{
    QTemporaryDir tree, work;
    ASSERT_TRUE(tree.isValid() && work.isValid());
    const QByteArray script = ReadAll(KX_TEST_SOURCE_DIR "/../run.sh");
    ASSERT_FALSE(script.isEmpty());
    ASSERT_TRUE(WriteScript(tree.path() + "/run.sh", script));
    for (const char* step : {"/tools/setup/deps.sh", "/tools/setup/build.sh"})
        ASSERT_TRUE(WriteScript(tree.path() + step, "#!/usr/bin/env bash\nexit 0\n"));
    const QString seen = work.path() + "/seen.txt";
    ASSERT_TRUE(WriteScript(tree.path() + "/build/src/kxtoolkit",
                            "#!/usr/bin/env bash\npwd -P > \"" + seen.toUtf8() + "\"\nprintf '%s\\n' \"$@\" >> \"" +
                                seen.toUtf8() + "\"\n"));

    QProcess p;
    p.setWorkingDirectory(work.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {tree.path() + "/run.sh", "dur.kdf", "week 50/dur.kdf"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().constData();
    EXPECT_EQ(ReadAll(seen), QDir(work.path()).canonicalPath().toUtf8() + "\ndur.kdf\nweek 50/dur.kdf\n");
}

} // namespace
