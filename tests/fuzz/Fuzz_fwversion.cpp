// The locator's reply to the firmware version query against the carried image's version: the
// filtered text, the version's numbers and the verdict (update due, up to date, unreadable) are
// those of a plain reading of the rule, whatever the reply holds.
//
// Byte 0 picks the options: bit 0 reads the bytes as UTF-8 rather than Latin-1 (device text).
// The rest is the reply; after a NUL byte, if any, comes the offered version (else "5255-3").
#include "FuzzCheck.h"
#include "firmware/FirmwareVersion.h"

#include <QStringList>

#include <optional>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

bool VersionCharacter(char16_t c) { return (c >= '0' && c <= '9') || c == '-' || (c >= 'A' && c <= 'Z'); }

QString Filter(const QString& reply)
{
    QString out;
    for (const QChar c : reply)
        if (VersionCharacter(c.unicode())) out += c;
    return out;
}

// A version's numbers as digit texts without leading zeros ("" for zero): "5255-03" is 5255, 3.
// The filtered reply, an echoed "FV" in front passed over, is one or more parts of 1 to 9 digits
// joined by "-".
std::optional<std::vector<QString>> Read(const QString& reply)
{
    QString text = Filter(reply);
    if (text.startsWith(QLatin1String("FV"))) text = text.mid(2);
    if (text.isEmpty()) return std::nullopt;
    std::vector<QString> parts;
    QString part;
    auto close = [&] {
        if (part.isEmpty() || part.size() > 9) return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        qsizetype zeros = 0;
        while (zeros < part.size() && part[zeros] == QLatin1Char('0')) ++zeros;
        parts.push_back(part.mid(zeros));
        part.clear();
        return true;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('-')) {
            if (!close()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!close()) return std::nullopt;
    return parts;
}

// Part by part as numbers, a missing part counting as 0.
int Compare(const std::vector<QString>& a, const std::vector<QString>& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QString(), y = i < b.size() ? b[i] : QString();
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int Sign(int v) { return (v > 0) - (v < 0); }

std::vector<long> Numbers(const std::vector<QString>& parts)
{
    std::vector<long> out;
    for (const QString& p : parts) out.push_back(p.isEmpty() ? 0 : p.toLong());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool utf8 = data[0] & 1;
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray offeredBytes = "5255-3";
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        offeredBytes = bytes.mid(nul + 1);
        bytes.truncate(nul);
    }
    auto text = [utf8](const QByteArray& b) { return utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b); };
    const QString reply = text(bytes), offered = text(offeredBytes);

    KX_FUZZ_CHECK(FilterFirmwareVersion(reply) == Filter(reply));
    const auto device = ReadFirmwareVersion(reply), carried = ReadFirmwareVersion(offered);
    const auto refDevice = Read(reply), refCarried = Read(offered);
    KX_FUZZ_CHECK(device.has_value() == refDevice.has_value());
    KX_FUZZ_CHECK(carried.has_value() == refCarried.has_value());
    if (device) KX_FUZZ_CHECK(*device == Numbers(*refDevice));
    if (carried) KX_FUZZ_CHECK(*carried == Numbers(*refCarried));

    const FirmwareVerdict verdict = JudgeFirmwareVersion(reply, offered);
    if (!refDevice || !refCarried) {
        KX_FUZZ_CHECK(verdict == FirmwareVerdict::Unreadable);
    } else {
        const int order = Compare(*refCarried, *refDevice);
        KX_FUZZ_CHECK(verdict == (order > 0 ? FirmwareVerdict::UpdateDue : FirmwareVerdict::UpToDate));
        KX_FUZZ_CHECK(Sign(CompareFirmwareVersions(*carried, *device)) == order);
        KX_FUZZ_CHECK(Sign(CompareFirmwareVersions(*device, *carried)) == -order);
    }

    // The texts the user sees carry the reply as received.
    KX_FUZZ_CHECK(FirmwareUpdateQuestion(reply, offered).endsWith("\r\nCurrent version: " + reply + "\r\nNew version: " +
                                                                   offered));
    KX_FUZZ_CHECK(UnreadableFirmwareWarning(reply).contains('"' + reply.trimmed() + '"'));
    return 0;
}
