/*
 * Produces a whole .kdf file text from simulator records, with optional distortions applied in
 * file order; WriteDataFile builds it in memory and commits it in one step.
 */
#include "DataGen.h"

#include "Records.h"

#include <QSaveFile>

#include <algorithm>

namespace kx::gen {

QString AwkwardUserName() { return QStringLiteral("O'Neil, \"North\", Crew"); }

QByteArray GenerateDataFile(const GenOptions& o)
{
    const bool locator = o.kind == FileKind::Locator;
    std::vector<QByteArray> records = locator ? sim::GenerateLocatorRecords(o.records, o.start, o.seed)
                                              : sim::GenerateTransmitterRecords(o.records, o.start, o.seed);
    // Rotating at two thirds brings the last third to the front: of 9 records, indices 6, 7 and 8
    // lead.
    if (o.outOfOrder && records.size() > 2)
        std::rotate(records.begin(), records.begin() + std::ptrdiff_t(records.size() * 2 / 3), records.end());
    if (o.impossibleDates > 0 && !records.empty()) {
        // Spreads the overwrites evenly in file order, after any rotation: 1000 records with 4
        // impossible dates give step 250 and indices 125, 375, 625 and 875.
        const std::size_t step = std::max<std::size_t>(1, records.size() / std::size_t(o.impossibleDates));
        int left = o.impossibleDates;
        for (std::size_t i = step / 2; i < records.size() && left > 0; i += step, --left) records[i].replace(0, 4, "3102");
    }

    QString model = o.model;
    if (model.isEmpty()) model = locator ? "ARQ4" : o.kind == FileKind::Transmitter ? "EVN" : "TKW";
    const QString user = o.awkwardUser ? AwkwardUserName() : o.user;
    // The user name goes in unquoted, with its commas and quotes included.
    QByteArray header = (user + "," + model + "," + o.serial).toLatin1();
    if (o.kind == FileKind::Transmitter) header.prepend("T,");
    if (o.kind == FileKind::SignalGenerator) header.prepend("G,");

    static const char* const kInvalid[] = {
        "0503191430 071A00",                                          // a blank in it
        "0503191430071a00",                                           // lower-case hexadecimal
        "05031914300710P",                                            // too short for either kind
        "050319143007100150120000+00-00P0000.00000N00000,00000E00",   // a comma
    };
    QByteArray out;
    // This is only a size estimate for reserve and does not change the output.
    const qsizetype lineSize = locator ? 59 : 18;
    out.reserve(qsizetype(records.size()) * lineSize + 256);
    for (int i = 0; i < o.comments; ++i) out += "// generated data file\r\n";
    out += header + "\r\n";
    int n = 0;
    for (const QByteArray& r : records) {
        out += r;
        out += "\r\n";
        ++n;
        if (o.invalidEvery > 0 && n % o.invalidEvery == 0) {
            // n is counted after the record, so with invalidEvery 10 the lines after records 10,
            // 20, 30 and 40 use entries 1, 2, 3 and 0.
            out += kInvalid[(n / o.invalidEvery) % 4];
            out += "\r\n";
        }
    }
    out += "\x1A\r\n";
    return out;
}

bool WriteDataFile(const QString& path, const GenOptions& options, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = GenerateDataFile(options);
    // A short write skips commit and a failed commit leaves the target alone, so an existing file
    // at path is left as it was.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace kx::gen
