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
// out the rest of it.
class GraphemeCap {
public:
    enum class Verdict {
        Drop,
        Keep,
        // Kept after a break (U+200B) put before it: without one, the characters kept of the
        // cluster before would take it into theirs (a Hangul leading jamo after leading jamo whose
        // vowels were left out, say), and those clusters could go on past the cap.
        KeepAfterBreak,
    };

    explicit GraphemeCap(int most) : most_(most) {}

    // What becomes of c, the stream's next character.
    Verdict Next(char32_t c);

    struct State {
        bool started = false;
        GraphemeKind prev = GraphemeKind::Other;
        // An emoji and extending characters since, in the cluster; a joiner right after them.
        bool pictographic = false;
        bool joinerAfterPictographic = false;
        // Regional indicators in a row.
        int indicators = 0;
    };

private:
    int most_;
    State all_;  // of every character
    State kept_; // of the characters kept
    int count_ = 0;
    bool dropped_ = false; // of the cluster so far
    int range_ = 0;        // in kGraphemeRanges, of the character before
};

} // namespace kx
