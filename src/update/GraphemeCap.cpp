/*
 * Caps each grapheme cluster at most_ characters in a stream fed one character at a time. Next
 * looks up the character's Grapheme_Cluster_Break properties in kGraphemeRanges and asks Joins
 * whether it continues the current cluster. Two states are kept: all_ follows every character, so
 * clusters are found as they really are, and kept_ follows only the characters let through. After
 * a drop the two can differ, and a new cluster that the kept text would absorb is then given a
 * break before it.
 */
#include "update/GraphemeBreaks.h"

namespace kx {

namespace {

struct Properties {
    GraphemeKind kind;
    bool pictographic;
};

// hint: the range found last, tried first (text runs in one script).
Properties Of(char32_t c, int& hint)
{
    // Most text is ASCII: printable characters are Other, the rest controls (CR and LF apart).
    if (c < 0x7F) {
        if (c >= 0x20) return {GraphemeKind::Other, false};
        return {c == '\r' ? GraphemeKind::CR : c == '\n' ? GraphemeKind::LF : GraphemeKind::Control, false};
    }
    // The range that held the previous character is tried first: it holds c when c is at or past
    // its first and before the next range's first.
    if (kGraphemeRanges[hint].first <= c && (hint + 1 == kGraphemeRangeCount || c < kGraphemeRanges[hint + 1].first))
        return {kGraphemeRanges[hint].kind, kGraphemeRanges[hint].pictographic};
    // Binary search for the last range whose first is at or below c. mid rounds up so that low =
    // mid always moves: with low 0 and high 1, mid is 1.
    int low = 0, high = kGraphemeRangeCount - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (kGraphemeRanges[mid].first <= c) low = mid;
        else high = mid - 1;
    }
    hint = low;
    return {kGraphemeRanges[low].kind, kGraphemeRanges[low].pictographic};
}

bool IsControl(GraphemeKind k) { return k == GraphemeKind::Control || k == GraphemeKind::CR || k == GraphemeKind::LF; }

// Whether a character of these properties joins the cluster that ends in state s (UAX #29's
// rules GB3 to GB13).
bool Joins(const GraphemeCap::State& s, Properties p)
{
    using K = GraphemeKind;
    const K prev = s.prev;
    const K k = p.kind;
    if (!s.started) return false;
    if (prev == K::CR && k == K::LF) return true;
    if (IsControl(prev) || IsControl(k)) return false;
    if (prev == K::L && (k == K::L || k == K::V || k == K::LV || k == K::LVT)) return true;
    if ((prev == K::LV || prev == K::V) && (k == K::V || k == K::T)) return true;
    if ((prev == K::LVT || prev == K::T) && k == K::T) return true;
    if (k == K::Extend || k == K::ZWJ || k == K::SpacingMark || prev == K::Prepend) return true;
    // GB11: in an emoji sequence, a pictograph after a joiner that followed a pictograph (with any
    // Extend between) joins.
    if (prev == K::ZWJ && s.joinerAfterPictographic && p.pictographic) return true;
    // GB12 and GB13: indicators pair off. After one indicator (count 1, odd) the second joins;
    // after two (even) the third starts a new cluster.
    return prev == K::RegionalIndicator && k == K::RegionalIndicator && s.indicators % 2 == 1;
}

void Advance(GraphemeCap::State& s, Properties p, bool joined)
{
    using K = GraphemeKind;
    if (!joined) {
        s.pictographic = false;
        s.indicators = 0;
    }
    // Read before pictographic is updated, so that it tells whether a pictograph (plus Extend)
    // came right before this joiner.
    s.joinerAfterPictographic = p.kind == K::ZWJ && s.pictographic;
    if (p.pictographic) s.pictographic = true;
    else if (p.kind != K::Extend) s.pictographic = false;
    s.indicators = p.kind == K::RegionalIndicator ? s.indicators + 1 : 0;
    s.prev = p.kind;
    s.started = true;
}

// Stands for the U+200B put before a KeepAfterBreak character; as a Control it ends kept_'s
// cluster under GB4 and GB5.
const Properties kBreak = {GraphemeKind::Control, false};

} // namespace

GraphemeCap::Verdict GraphemeCap::Next(char32_t c)
{
    const Properties p = Of(c, range_);
    const bool joined = Joins(all_, p);
    Advance(all_, p, joined);
    if (joined) {
        // Joined, but the cluster already has most_ characters.
        if (count_ >= most_) {
            dropped_ = true;
            return Verdict::Drop;
        }
        ++count_;
        Advance(kept_, p, Joins(kept_, p));
        return Verdict::Keep;
    }
    count_ = 1;
    const bool wasCut = dropped_;
    dropped_ = false;
    // With most_ 1 and the jamo L, L, V, L: the second L and the V are dropped, so the last L
    // would join the kept L.
    if (wasCut && Joins(kept_, p)) {
        Advance(kept_, kBreak, false);
        Advance(kept_, p, false);
        return Verdict::KeepAfterBreak;
    }
    Advance(kept_, p, Joins(kept_, p));
    return Verdict::Keep;
}

} // namespace kx
