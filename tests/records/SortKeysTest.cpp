/*
 * Tests the helpers that turn column keys into row orders and the per-column sort state that a
 * header click drives. The number and text sorts are checked against hand-worked orders and, for
 * big lists, against a reference std::stable_sort. Rows without a key (kNoKey) go first when
 * ascending and last when descending, and ties keep input order in both directions. Locator and
 * transmitter records are decoded first, then their column keys and kinds are read, with
 * transmitter rows stepped through StepTxRowState to get the row state their keys need.
 */
#include "records/SortKeys.h"

#include "RecordTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using namespace kx::records;

namespace {
// Gives the expected orders the same vector type OrderByNumber and OrderByText return, so
// EXPECT_EQ compares whole vectors.
std::vector<std::uint32_t> V(std::initializer_list<std::uint32_t> l) { return l; }
} // namespace

TEST(SortKeys, NumbersAsNumbersEmptyFirst)
{
    // 10, 45, -2, -1.5, 0 and a word: ascending is word, -2, -1.5, 0, 10, 45.
    const std::vector<double> keys = {10, 45, -2, -1.5, 0, kNoKey};
    // Ascending traced: the keyless index 5, then -2 (2), -1.5 (3), 0 (4), 10 (0), 45 (1).
    EXPECT_EQ(OrderByNumber(keys, false), V({5, 2, 3, 4, 0, 1}));
    // Descending is the exact reverse here only because no two keys are equal.
    EXPECT_EQ(OrderByNumber(keys, true), V({1, 0, 4, 3, 2, 5}));
}

TEST(SortKeys, StableBothWays)
{
    const std::vector<double> keys = {2, 1, 2, 1, kNoKey, kNoKey};
    // Equal keys stay in input order: the empties 4 then 5, the 1s 1 then 3, the 2s 0 then 2.
    EXPECT_EQ(OrderByNumber(keys, false), V({4, 5, 1, 3, 0, 2}));
    // Descending keeps ties in input order too, so it is not the ascending order reversed.
    EXPECT_EQ(OrderByNumber(keys, true), V({0, 2, 1, 3, 4, 5}));
    const std::vector<QString> words = {"b", "A", "a", "B", ""};
    // Case is ignored: "" first, then "A" and "a" in input order (1, 2), then "b" and "B" (0, 3).
    EXPECT_EQ(OrderByText(words, false), V({4, 1, 2, 0, 3}));
    EXPECT_EQ(OrderByText(words, true), V({0, 3, 1, 2, 4}));
}

TEST(SortKeys, WordsLongerThanTheirPrefix)
{
    const std::vector<QString> words = {"Fail - 131kHz induced FAILED, LF conn FAILED, ",
                                        "Fail - 131kHz induced FAILED, 33kHZ induced FAILED, ", "Pass", "Fail - 1",
                                        "Connected", "Connecte", "Induced"};
    // A word that is a prefix of another sorts first ("Connecte" before "Connected", "Fail - 1"
    // before both long ones). Indices 0 and 1 share their first 30 characters, and 1 comes first
    // because '3' sorts before 'L'.
    EXPECT_EQ(OrderByText(words, false), V({5, 4, 3, 1, 0, 6, 2}));
}

TEST(SortKeys, StateTogglesPerColumn)
{
    SortState locator; // unsorted at first
    // Click returns whether the column is now descending; the first click on an unsorted state
    // gives ascending.
    EXPECT_FALSE(locator.Click(3));
    EXPECT_TRUE(locator.Click(3));
    EXPECT_FALSE(locator.Click(3));
    EXPECT_FALSE(locator.Click(5)); // another column starts ascending
    EXPECT_EQ(locator.Column(), 5);

    // Constructed as already ascending on column 0, so the first click on it turns to descending.
    SortState tx(0); // shown ascending by Date
    EXPECT_TRUE(tx.Click(0)); // newest first
    EXPECT_FALSE(tx.Click(0));
    // Switching column resets to ascending whatever the previous column's direction was.
    EXPECT_FALSE(tx.Click(5));
    EXPECT_TRUE(tx.Click(5));
}

TEST(SortKeys, LocatorColumnKeys)
{
    kxtest::Loc l;
    // Measurement '3' makes the depth field read as the Current column, which is why Depth has no
    // number key below.
    l.meas = '3';
    l.depth = "100";
    const LocatorRecord hundred = kxtest::Decode(l.Line());
    l.depth = "045";
    const LocatorRecord fortyFive = kxtest::Decode(l.Line());
    l.depth = "009";
    const LocatorRecord small = kxtest::Decode(l.Line());
    // Current compares as a number: 0.09 < 45 < 100 (as texts "100" would come before "45").
    EXPECT_LT(LocatorNumberKey(small, LocatorColumn::Current), LocatorNumberKey(fortyFive, LocatorColumn::Current));
    EXPECT_LT(LocatorNumberKey(fortyFive, LocatorColumn::Current), LocatorNumberKey(hundred, LocatorColumn::Current));
    EXPECT_TRUE(std::isnan(LocatorNumberKey(hundred, LocatorColumn::Depth)));
    EXPECT_EQ(LocatorColumnKind(LocatorColumn::Date), SortKind::DateTime);
    EXPECT_EQ(LocatorColumnKind(LocatorColumn::Mode), SortKind::Text);
    EXPECT_EQ(LocatorColumnKind(LocatorColumn::Sens), SortKind::Number);

    l.date = "311299";
    l.time = "235959";
    const LocatorRecord late = kxtest::Decode(l.Line());
    l.date = "010100";
    l.time = "000000";
    const LocatorRecord early = kxtest::Decode(l.Line());
    l.date = "310214";
    const LocatorRecord none = kxtest::Decode(l.Line());
    // Dates are DDMMYY, so "010100" with "000000" is the key's zero and any later stamp has a
    // larger key.
    EXPECT_EQ(LocatorNumberKey(early, LocatorColumn::Date), 0.0); // midnight of 1/1/2000 is a date
    EXPECT_GT(LocatorNumberKey(late, LocatorColumn::Date), LocatorNumberKey(early, LocatorColumn::Date));
    // 31 February is no date, so its key is NaN and it sorts with the keyless rows.
    EXPECT_TRUE(std::isnan(LocatorNumberKey(none, LocatorColumn::Date)));
}

TEST(SortKeys, TransmitterColumnKeys)
{
    TxRowState s;
    int kept = -1;
    const TxRecord mode = DecodeTxRecord("010323081500242A");
    // The mode-change row is stepped so the state carries the frequency and power its keys read.
    s = StepTxRowState(mode, s, &kept);
    EXPECT_EQ(TxNumberKey(mode, s, TxColumn::Frequency), 640);
    EXPECT_EQ(TxNumberKey(mode, s, TxColumn::Power), 2);
    // A mode change has no data value, so Data gives NaN.
    EXPECT_TRUE(std::isnan(TxNumberKey(mode, s, TxColumn::Data)));
    const TxRecord battery = DecodeTxRecord("010323081500302D");
    // Battery byte 0x2D keys as its voltage, 2.0, matching the "2.00V" cell text.
    EXPECT_EQ(TxNumberKey(battery, s, TxColumn::Data), 2.0);
    const TxRecord tilt = DecodeTxRecord("010323081500E42A");
    // Tilt byte 0x2A keys as decimal 42, while its cell text shows "2A".
    EXPECT_EQ(TxNumberKey(tilt, s, TxColumn::Data), 42.0);
    EXPECT_EQ(TxColumnKind(TxColumn::Event), SortKind::Text);
    EXPECT_EQ(TxColumnKind(TxColumn::ClockStatus), SortKind::Text);
}

// Lists big enough to be keyed on several threads, with keys whose differing bits fit in 32 bits
// and keys that need all 64, against a plain stable sort. The order buffer is reused from call to
// call, also for a shorter list after a longer one.
TEST(SortKeys, BigListsMatchAStableSort)
{
    // A fixed seed keeps the generated lists and any failure reproducible.
    std::mt19937_64 random(7);
    auto numbers = [&](std::size_t n, int kind) {
        std::vector<double> keys(n);
        for (double& k : keys) {
            const std::uint64_t r = random();
            switch (kind) {
            case 0: k = double(r % 101); break;                                     // percentages
            case 1: k = r % 13 == 0 ? kNoKey : double(7e8 + double(r % 60000000)); break; // stamps, some none
            case 2: k = double(std::int64_t(r % 2000001) - 1000000) / 997.0; break; // signed fractions
            case 3: k = 42; break;                                                  // all alike
            // -0.0 and 0.0 compare equal under <, so the reference keeps input order and the sort
            // must not split them by sign.
            default: k = r % 2 ? -0.0 : 0.0; break;                                 // zeros of both signs
            }
        }
        return keys;
    };
    std::vector<std::uint32_t> order;
    // The larger size runs first so the shorter run reuses an order buffer already holding 300000
    // entries, which must be fully replaced.
    for (const std::size_t n : {300000u, 1000u}) {
        for (int kind = 0; kind < 5; ++kind) {
            const std::vector<double> keys = numbers(n, kind);
            for (const bool descending : {false, true}) {
                std::vector<std::uint32_t> want(n);
                std::iota(want.begin(), want.end(), 0u);
                std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
                    const double x = keys[a], y = keys[b];
                    // The reference puts NaN keys before all others ascending and after all others
                    // descending, and keeps two NaNs in input order.
                    if (std::isnan(x) || std::isnan(y))
                        return descending ? std::isnan(y) && !std::isnan(x) : std::isnan(x) && !std::isnan(y);
                    return descending ? x > y : x < y;
                });
                // The callback overload reads each key through the index and writes into the
                // caller's order vector.
                OrderByNumber(n, [&](std::size_t i) { return keys[i]; }, descending, order);
                ASSERT_EQ(order, want) << "n " << n << " kind " << kind << " descending " << descending;
            }
        }
    }

    // Mixed case, prefixes, an empty word and non-Latin text, compared case-insensitively as
    // QString::compare does in the reference.
    const QString words[] = {"Pass", "pass", "P", "Fail - 131kHz induced FAILED, ", "Fail - 131kHz induced",
                             "fail - 131kHz", "", "Connected", "\u00e9t\u00e9", "\u4e2d\u6587 text"};
    std::vector<QString> texts(250000);
    for (QString& t : texts) t = words[random() % std::size(words)];
    for (const bool descending : {false, true}) {
        std::vector<std::uint32_t> want(texts.size());
        std::iota(want.begin(), want.end(), 0u);
        std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = texts[a].compare(texts[b], Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
        OrderByText(texts.size(), [&](std::size_t i) { return texts[i]; }, descending, order);
        ASSERT_EQ(order, want) << "descending " << descending;
    }
}
