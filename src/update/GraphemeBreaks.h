#pragma once
// Unicode's extended grapheme clusters (UAX #29): what the user sees as one character, such as a
// letter and its marks, a Hangul syllable of jamo, or an emoji sequence. Qt lays each one out as a
// single piece, at a cost that grows faster than its length, so text shown caps each one.
#include <cstdint>

namespace kx {

// A character's Grapheme_Cluster_Break property.
enum class GraphemeKind : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
};

struct GraphemeRange {
    char32_t first; // up to the next range's first
    GraphemeKind kind;
    bool pictographic; // Extended_Pictographic
};

extern const GraphemeRange kGraphemeRanges[];
extern const int kGraphemeRangeCount;

// Keeps the first few characters of each grapheme cluster of a stream of characters and leaves
// out the rest. The clusters are those of the characters kept, so that the text shown has no
// longer one, whatever was left out.
class GraphemeCap {
public:
    explicit GraphemeCap(int most) : most_(most) {}

    // Whether c, the stream's next character, is kept.
    bool Keep(char32_t c);

private:
    int most_;
    bool started_ = false;
    GraphemeKind prev_ = GraphemeKind::Other;
    int count_ = 0;
    // An emoji and extending characters since, in the cluster; a joiner right after them.
    bool pictographic_ = false;
    bool joinerAfterPictographic_ = false;
    // Regional indicators in a row.
    int indicators_ = 0;
};

} // namespace kx
