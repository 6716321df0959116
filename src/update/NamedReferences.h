#pragma once
// The HTML standard's table of named character references ("&amp;", "&nbsp", "&check;"): each
// name as the standard lists it, with its ";" or without (the older names are listed both ways),
// and the one or two characters it stands for. Sorted by name, byte for byte.
#include <cstddef>

namespace kx {

struct NamedReference {
    const char* name; // without the "&"
    char32_t first;
    char32_t second; // 0: none
};

inline constexpr std::size_t kNamedReferenceCount = 2231;
// The longest name, its ";" included.
inline constexpr int kLongestReferenceName = 32;

extern const NamedReference kNamedReferences[kNamedReferenceCount];

} // namespace kx
