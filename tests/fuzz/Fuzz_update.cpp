// The update service's replies, as any bytes from the network can make them: the check's answer,
// the latest version reply, and the addresses built from a version text. The first byte picks the
// check's tag.
#include "FuzzCheck.h"
#include "update/JsonBag.h"
#include "update/UpdateService.h"

#include <QRegularExpression>
#include <QUrl>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool manual = data[0] & 1;
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const CheckAnswer a = AnswerToCheck(QLatin1String(manual ? kManualCheck : kAutoCheck), value);
    KX_FUZZ_CHECK((a == CheckAnswer::ShowUpdate) == (value == QLatin1String("true")));
    if (manual) KX_FUZZ_CHECK(a != CheckAnswer::Nothing);
    else KX_FUZZ_CHECK(a == CheckAnswer::ShowUpdate || a == CheckAnswer::Nothing);

    JsonBag bag;
    LatestVersionInfo info;
    info.fileExt = QStringLiteral("kept");
    info.sha256 = QStringLiteral("stale");
    ReadLatestVersion(bag, value, info);
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    KX_FUZZ_CHECK(info.sha256.isEmpty() || digest.match(info.sha256).hasMatch());
    if (!value.contains(QLatin1String("file_ext"))) KX_FUZZ_CHECK(info.fileExt == QLatin1String("kept"));
    const QString shown = ReleaseDateText(info.date);
    KX_FUZZ_CHECK(info.date.isValid() ? shown.size() == 8 : shown.isEmpty());
    if (IsAllowedSetupExtension(info.fileExt)) {
        const QString name = SetupFileName(QStringLiteral("/tmp/kx/download"), info.fileExt);
        KX_FUZZ_CHECK(name.startsWith(QLatin1String("/tmp/kx/download setup.")) && name.count('/') == 3);
    }

    // Whatever the version text, it goes into the address as one query value and comes back whole.
    // The value is decoded from its fully encoded form: a decoding through QUrlQuery would turn
    // Unicode noncharacters (U+FFFE, U+FFFF, U+FDD0...) into U+FFFD.
    const QString base = QStringLiteral("https://updates.example");
    for (const auto& [url, item] : {std::pair{CheckUpdatesUrl(base, value), "ver"},
                                    std::pair{ChangeListUrl(base, value), "since"},
                                    std::pair{SetupDownloadUrl(base, value), "from_ver"}}) {
        const QUrl u(url, QUrl::StrictMode);
        KX_FUZZ_CHECK(u.isValid() && u.host() == QLatin1String("updates.example"));
        const QByteArray query = u.query(QUrl::FullyEncoded).toLatin1();
        const QByteArray key = QByteArray(item) + '=';
        int found = 0;
        for (const QByteArray& pair : query.split('&')) {
            if (!pair.startsWith(key)) continue;
            ++found;
            KX_FUZZ_CHECK(QUrl::fromPercentEncoding(pair.mid(key.size())) == value);
        }
        KX_FUZZ_CHECK(found == 1);
    }
    return 0;
}
