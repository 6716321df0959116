/*
 * Gives each test a fresh program state whose data folder, log and temp file all lie inside a
 * temporary folder that goes away with the fixture. SetUp makes the application object if there is
 * none, resets the shared state, points its paths into that folder and quiets the status line.
 * TearDown stops the flashing and resets the state again, so no test sees another's paths or
 * status.
 */
#pragma once
// A fresh program state in a temporary data folder, with scripted platform services.
#include "common/Files.h"
#include "core/AppState.h"
#include "core/StatusLine.h"
#include "common/doubles/TestServices.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join("|").toStdString() << ']'; }

namespace kxtest {

using kx::test::ReadAll;
using kx::test::WriteAll;


// Timers need an application object; one is made for the whole test program.
inline void EnsureApp()
{
    // The application object is never deleted. Its argc and argv are static because
    // QCoreApplication keeps referring to them for its whole life.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kxtest";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

class DataEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Without a valid temporary folder the data paths would land outside any scratch space, so
        // the test stops here.
        ASSERT_TRUE(dir.isValid());
        kx::ResetAppState();
        kx::AppState& a = kx::App();
        a.DataPath = dir.path() + "/Data";
        ASSERT_TRUE(QDir().mkpath(a.DataPath));
        a.LogFilePath = dir.path() + "/KXTLog.log";
        a.TempFilePath = a.DataPath + "/~tmp";
        // Timers still running from an earlier test are stopped so none of them fires into this
        // one.
        kx::Status().StopTransferFlash();
        kx::Status().tmrFlashStatusMessage.stop();
        kx::Status().SetText("Ready...");
    }
    void TearDown() override
    {
        kx::Status().StopTransferFlash();
        kx::ResetAppState();
    }

    QString DataFile(const QString& name) const { return kx::App().DataPath + "/" + name; }
    QString Log() const { return QString::fromLatin1(ReadAll(kx::App().LogFilePath)); }
    // Names in the data folder, sorted.
    QStringList DataFolderFiles() const
    {
        // Hidden entries are listed too, so dot-files written into the data folder show up in
        // comparisons.
        return QDir(kx::App().DataPath).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    kx::TestServices services;
};

} // namespace kxtest
