#include "update/GraphemeBreaks.h"

namespace kx {

namespace {

struct Properties {
    GraphemeKind kind;
    bool pictographic;
};

Properties Of(char32_t c)
{
    // Most text is ASCII: printable characters are Other, the rest controls (CR and LF apart).
    if (c < 0x7F) {
        if (c >= 0x20) return {GraphemeKind::Other, false};
        return {c == '\r' ? GraphemeKind::CR : c == '\n' ? GraphemeKind::LF : GraphemeKind::Control, false};
    }
    int low = 0, high = kGraphemeRangeCount - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (kGraphemeRanges[mid].first <= c) low = mid;
        else high = mid - 1;
    }
    return {kGraphemeRanges[low].kind, kGraphemeRanges[low].pictographic};
}

bool IsControl(GraphemeKind k) { return k == GraphemeKind::Control || k == GraphemeKind::CR || k == GraphemeKind::LF; }

} // namespace

bool GraphemeCap::Keep(char32_t c)
{
    using K = GraphemeKind;
    const Properties p = Of(c);
    const K k = p.kind;
    bool join = false;
    if (started_) {
        if (prev_ == K::CR && k == K::LF) join = true;
        else if (IsControl(prev_) || IsControl(k)) join = false;
        else if (prev_ == K::L && (k == K::L || k == K::V || k == K::LV || k == K::LVT)) join = true;
        else if ((prev_ == K::LV || prev_ == K::V) && (k == K::V || k == K::T)) join = true;
        else if ((prev_ == K::LVT || prev_ == K::T) && k == K::T) join = true;
        else if (k == K::Extend || k == K::ZWJ || k == K::SpacingMark || prev_ == K::Prepend) join = true;
        else if (prev_ == K::ZWJ && joinerAfterPictographic_ && p.pictographic) join = true;
        else if (prev_ == K::RegionalIndicator && k == K::RegionalIndicator && indicators_ % 2 == 1) join = true;
    }
    if (join) {
        if (count_ >= most_) return false;
        ++count_;
    } else {
        count_ = 1;
        pictographic_ = false;
        indicators_ = 0;
    }
    joinerAfterPictographic_ = k == K::ZWJ && pictographic_;
    if (p.pictographic) pictographic_ = true;
    else if (k != K::Extend) pictographic_ = false;
    indicators_ = k == K::RegionalIndicator ? indicators_ + 1 : 0;
    prev_ = k;
    started_ = true;
    return true;
}

} // namespace kx
