/*
 * Reads version numbers from the locator's reply to "#FV" and from the carried image's version
 * text, and compares them part by part. FilterFirmwareVersion keeps only the characters a version
 * can hold, and ReadFirmwareVersion splits what remains into numbers. JudgeFirmwareVersion reads
 * both versions and gives UpdateDue only when the carried version is strictly newer. The two text
 * builders supply the messages for the UpdateDue and Unreadable verdicts.
 */
#include "firmware/FirmwareVersion.h"

#include <QStringList>

#include <algorithm>

namespace kx {

namespace {
const QString kVersionCharacters = QStringLiteral("0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Nine digits stay below 10^9, so every accepted part fits in a long of any size the language
// allows.
constexpr int kMostDigits = 9; // a part of more digits is no version
} // namespace

QString FilterFirmwareVersion(const QString& reply)
{
    QString out;
    for (const QChar c : reply)
        if (kVersionCharacters.contains(c)) out += c;
    return out;
}

std::optional<std::vector<long>> ReadFirmwareVersion(const QString& reply)
{
    QString text = FilterFirmwareVersion(reply);
    // Only one leading "FV" is dropped, so "FV5255-3" reads as "5255-3".
    if (text.startsWith("FV")) text.remove(0, 2);
    if (text.isEmpty()) return std::nullopt;
    std::vector<long> parts;
    for (const QString& part : text.split('-')) {
        // An empty part, as in "5255--3" or "5255-", makes the whole reply unreadable rather than
        // being read as zero.
        if (part.isEmpty() || part.size() > kMostDigits) return std::nullopt;
        bool ok = false;
        const long v = part.toLong(&ok);
        // Letters survive the filter, so a part such as "3B" is refused here even though it is not
        // empty.
        if (!ok || !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); })) return std::nullopt;
        parts.push_back(v);
    }
    return parts;
}

int CompareFirmwareVersions(const std::vector<long>& a, const std::vector<long>& b)
{
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // A shorter list is padded with zeros: [5255] equals [5255, 0], and [5255, 10] against
        // [5255, 3] returns 1 at the second part.
        const long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

FirmwareVerdict JudgeFirmwareVersion(const QString& deviceReply, const QString& offered)
{
    const auto device = ReadFirmwareVersion(deviceReply);
    const auto carried = ReadFirmwareVersion(offered);
    if (!device || !carried) return FirmwareVerdict::Unreadable;
    // The carried version comes first here, so an equal or older carried image gives UpToDate and
    // no downgrade is ever offered.
    return CompareFirmwareVersions(*carried, *device) > 0 ? FirmwareVerdict::UpdateDue : FirmwareVerdict::UpToDate;
}

QString FirmwareUpdateQuestion(const QString& deviceReply, const QString& offered)
{
    return QStringList{"Newer firmware available.",
                       "You must update to continue using the Toolkit with this locator.",
                       "",
                       "Update?",
                       "",
                       "Current version: " + deviceReply,
                       "New version: " + offered}
        .join("\r\n");
}

QString UnreadableFirmwareWarning(const QString& deviceReply)
{
    return "The locator's firmware version could not be read (it replied \"" + deviceReply.trimmed() +
           "\").\r\n\r\nThe firmware was not checked. If this happens again, disconnect and reconnect the "
           "locator and click Scan.";
}

} // namespace kx
