#pragma once
// Shared by the export tests: locator record lines built from their fields, data files, the
// outside checkers (xmllint, gpsbabel, python3) and a decimal-comma locale.
#include "common/Files.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace kxtest {

using kx::test::ReadAll;
using kx::test::WriteAll;

// One locator record line, field by field (57 characters with the defaults).
struct Rec {
    QByteArray date = "030219";  // ddmmyy
    QByteArray time = "100000";  // hhnnss
    char mode = '0';
    char freq = '1';
    QByteArray bars = "15";
    QByteArray gain = "255";
    char meas = '1';
    QByteArray depth = "123";
    char swing = '0';
    char overload = '0';
    QByteArray blade = "+12";
    QByteArray paddle = "-05";
    char selfTest = 'P';
    QByteArray lat = "5130.12000";
    char ns = 'N';
    QByteArray lon = "00007.50000";
    char ew = 'W';
    char alarm = '0';
    char active = '0';

    QByteArray Line() const
    {
        QByteArray s = date + time;
        s += mode;
        s += freq;
        s += bars + gain;
        s += meas;
        s += depth;
        s += swing;
        s += overload;
        s += blade + paddle;
        s += selfTest;
        s += lat;
        s += ns;
        s += lon;
        s += ew;
        s += alarm;
        s += active;
        return s;
    }
    Rec& At(const char* hhnnss)
    {
        time = hhnnss;
        return *this;
    }
};

inline QByteArray NoFix() { return "0000.00000N00000.00000E"; }

// A data file: identity line, lines, end mark.
inline QByteArray DataFile(const QByteArray& identity, const std::vector<QByteArray>& lines)
{
    QByteArray out = identity + "\r\n";
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out + "\x1A\r\n";
}

// An outside checker: missing, the test skips, but under CI=true it fails.
inline bool HaveTool(const QString& name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}
inline bool InCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

#define KX_NEED_TOOL(name)                                                                        \
    do {                                                                                          \
        if (!kxtest::HaveTool(name)) {                                                            \
            if (kxtest::InCi()) FAIL() << name << " is missing (CI=true)";                        \
            GTEST_SKIP() << name << " not installed";                                             \
        }                                                                                         \
    } while (0)

struct ToolResult {
    int exitCode = -1;
    QByteArray out, err;
};

inline ToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000)) return r;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Waypoints that gpsbabel reads from a KML file (one per point placemark); -1 when it fails.
inline int GpsbabelWaypoints(const QString& kml)
{
    const ToolResult r = RunTool("gpsbabel", {"-i", "kml", "-f", kml, "-o", "unicsv", "-F", "-"});
    if (r.exitCode != 0) return -1;
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    return lines.isEmpty() || lines[0].isEmpty() ? 0 : int(lines.size()) - 1; // a header line first
}

// xmllint and gpsbabel on a written KML file: well-formed, and `points` waypoints read back.
inline void CheckKmlWithTools(const QString& path, int points)
{
    if (!HaveTool("xmllint") || !HaveTool("gpsbabel")) {
        if (InCi()) ADD_FAILURE() << "xmllint or gpsbabel missing (CI=true)";
        return;
    }
    const ToolResult lint = RunTool("xmllint", {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
    EXPECT_EQ(GpsbabelWaypoints(path), points) << path.toStdString();
}

// The rows of a CSV file as Python's csv module reads them (Latin-1); empty when python3 fails.
inline QList<QStringList> PythonCsvRows(const QString& csv)
{
    const ToolResult r = RunTool("python3", {"-c", "import csv,json,sys\n"
                                                   "rows=list(csv.reader(open(sys.argv[1],encoding='latin-1',newline='')))\n"
                                                   "print(json.dumps(rows))",
                                             csv});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(r.out).array()) {
        QStringList fields;
        for (const QJsonValue& f : row.toArray()) fields << f.toString();
        rows << fields;
    }
    return rows;
}

// The C library, the C++ library and Qt all writing decimal commas for the life of the object.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved_ = previous ? previous : "C";
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!ok_) return;
        std::locale::global(std::locale("de_DE.UTF-8"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~DecimalCommaLocale()
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, saved_.c_str());
        QLocale::setDefault(savedQt_);
    }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    QLocale savedQt_;
    bool ok_ = false;
};

// Sets TZ for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZone()
    {
        if (had_) qputenv("TZ", saved_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray saved_;
};

} // namespace kxtest
