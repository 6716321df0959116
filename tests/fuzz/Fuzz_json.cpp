// JSON replies and files: parsing any bytes, and writing back what parsed. What is written must
// parse again to the same text, laid out or compact, and a clone writes the same.
#include "FuzzCheck.h"
#include "update/JsonBag.h"

#include <QString>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks decimal mode; the rest is the text.
    const bool decimal = size > 0 && (data[0] & 1);
    const QByteArrayView utf8(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                              qsizetype(size > 0 ? size - 1 : 0));
    JsonBag bag;
    bag.SetDecimalMode(decimal);
    try {
        bag.SetJSONUtf8(utf8);
    } catch (const JsonError&) {
        return 0; // refused with the bag's own error: fine
    }

    const QString compact = bag.JSON();
    JsonBag again;
    again.SetDecimalMode(decimal);
    again.SetJSON(compact); // what we wrote must parse
    KX_FUZZ_CHECK(again.JSON() == compact);
    KX_FUZZ_CHECK(bag.Clone()->JSON() == compact);

    bag.SetWhitespace(true);
    const QString laidOut = bag.JSON();
    JsonBag third;
    third.SetDecimalMode(decimal);
    third.SetJSON(laidOut);
    KX_FUZZ_CHECK(third.JSON() == compact);

    // Reading every item by position and name must not throw for a parsed bag.
    for (int i = 1; i <= bag.Count(); ++i) {
        const JsonKey name = bag.Name(i);
        (void)bag.Item(JsonKey(i));
        (void)bag.Exists(name);
        if (bag.ItemIsJSON(JsonKey(i))) (void)bag.ItemJSON(JsonKey(i));
    }
    return 0;
}
