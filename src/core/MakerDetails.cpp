/*
 * Holds the maker's contact block as one constant built on first use and returned by reference, so
 * every reader shares the same fields.
 */
#include "core/MakerDetails.h"

namespace kx {

const MakerDetails& Maker()
{
    // The local static is initialised once, on the first call, even with threads, and the returned
    // reference then stays valid until the program ends.
    static const MakerDetails m{
        .name = QStringLiteral("KESTRIX INTERNATIONAL LTD"),
        .address1 = QStringLiteral("Kestrel House, 1 Harbour Road"),
        .address2 = QStringLiteral("Fictonbury"),
        .address3 = QStringLiteral("Imaginshire ZZ99 9KX"),
        .country = QStringLiteral("United Kingdom"),
        .telephone = QStringLiteral("+44 20 7946 0100"),
        .fax = QStringLiteral("+44 20 7946 0101"),
        .email = QStringLiteral("service@kestrix.example"),
        .web = QStringLiteral("www.kestrix.example"),
        .productWeb = QStringLiteral("https://www.kestrix.example/products"),
        .supportPage = QStringLiteral("https://www.kestrix.example/technical-support/#technical-support"),
    };
    return m;
}

} // namespace kx
