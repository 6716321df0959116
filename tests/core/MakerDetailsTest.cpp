// The maker's contact block is invented, so nothing in it may reach a real company, person or
// place: mail and web addresses under .example, numbers from the range kept for fiction, and
// postcodes only of the made-up ZZ99 area.
#include "core/MakerDetails.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

using kx::Maker;

namespace {

bool HostIsExample(const QString& host) { return host.endsWith(QLatin1String(".example")); }

TEST(MakerDetailsTest, WebAndMailAddressesAreExampleDomains)
{
    const auto& m = Maker();
    struct Address {
        const char* what;
        QString url;
    } const addresses[] = {
        {"web", "https://" + m.web}, // shown without a scheme
        {"product page", m.productWeb},
        {"support page", m.supportPage},
    };
    for (const Address& a : addresses) {
        const QUrl url(a.url);
        EXPECT_TRUE(url.isValid() && url.scheme() == "https") << a.what << ": " << a.url.toStdString();
        EXPECT_TRUE(HostIsExample(url.host())) << a.what << ": " << a.url.toStdString();
    }
    const qsizetype at = m.email.indexOf('@');
    ASSERT_GT(at, 0) << m.email.toStdString();
    EXPECT_TRUE(HostIsExample(m.email.mid(at + 1))) << m.email.toStdString();
}

TEST(MakerDetailsTest, TelephoneAndFaxAreFictionNumbers)
{
    // 020 7946 0000 to 0999: London numbers kept for drama and examples, never given out.
    static const QRegularExpression fiction(QStringLiteral("^\\+44 20 7946 0\\d{3}$"));
    for (const QString& number : {Maker().telephone, Maker().fax})
        EXPECT_TRUE(fiction.match(number).hasMatch()) << number.toStdString();
    EXPECT_NE(Maker().telephone, Maker().fax);
}

TEST(MakerDetailsTest, AddressHasOnlyAMadeUpPostcode)
{
    const auto& m = Maker();
    static const QRegularExpression postcode(QStringLiteral("\\b([A-Z]{1,2}\\d[A-Z\\d]?) ?\\d[A-Z]{2}\\b"));
    int postcodes = 0;
    for (const QString& line : {m.name, m.address1, m.address2, m.address3, m.country}) {
        EXPECT_FALSE(line.trimmed().isEmpty());
        auto it = postcode.globalMatch(line);
        while (it.hasNext()) {
            ++postcodes;
            EXPECT_EQ(it.next().captured(1), "ZZ99") << line.toStdString();
        }
    }
    EXPECT_EQ(postcodes, 1) << "the address carries one postcode";
}

} // namespace
