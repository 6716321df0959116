#pragma once
// Helpers of the certificate tests: the readers a user has (qpdf, pdftotext) and a certificate
// input with everything in place.
#include "certificates/Certificates.h"
#include "common/Files.h"
#include "pdf/PDFPrinter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace kx::certtest {

// A checker the test needs. Missing, the test skips, except under CI, where it fails.
#define KX_REQUIRE_TOOL(tool)                                                                                  \
    do {                                                                                                       \
        if (QStandardPaths::findExecutable(tool).isEmpty()) {                                                  \
            if (qgetenv("CI") == "true") FAIL() << tool << " is not installed";                                \
            GTEST_SKIP() << tool << " is not installed";                                                       \
        }                                                                                                      \
    } while (0)

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun Run(const QString& program, const QStringList& args)
{
    ToolRun r;
    QProcess proc;
    proc.start(QStandardPaths::findExecutable(program), args);
    if (!proc.waitForFinished(60000)) return r;
    r.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.out = proc.readAllStandardOutput();
    r.err = proc.readAllStandardError();
    return r;
}

// qpdf --check passes on the file.
inline void ExpectQpdfClean(const QString& path)
{
    const ToolRun r = Run("qpdf", {"--check", path});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("No syntax or stream encoding errors found")) << r.out.constData();
}

// The page's text in reading order, blanks between words made single.
inline QString PdfText(const QString& path)
{
    const ToolRun r = Run("pdftotext", {"-layout", path, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out).simplified();
}

inline bool CoreFontsInstalled() { return QFile::exists(PDFPrinter::DefaultAfmFolder() + "/Helvetica.afm"); }

#define KX_REQUIRE_CORE_FONTS()                                                                                \
    do {                                                                                                       \
        if (!kx::certtest::CoreFontsInstalled()) {                                                             \
            if (qgetenv("CI") == "true") FAIL() << "the standard font metrics are not installed";              \
            GTEST_SKIP() << "the standard font metrics are not installed";                                     \
        }                                                                                                      \
    } while (0)

} // namespace kx::certtest
