// Font metric (.afm) files: the width table built from any text, for text and symbolic fonts.
//
// The input is read twice. As it stands, any text: no crash, widths within the metrics' bound.
// And as the makings of a well-formed file: its bytes pick the font kind and the glyphs of the
// metrics section (code or CH code or none, name or none, width, field order and spacing, line
// ends), with decoy glyph lines before and after the section; the table built from that file must
// be what the file says: a text font's code gets the width of the glyph its WinAnsiEncoding name names (else of an
// unnamed glyph listed with that code), a symbolic font's code that of the glyph listed with it,
// the last listing winning, every other code 0.
#include "FuzzCheck.h"
#include "pdf/AfmMetrics.h"
#include "pdf/WinAnsi.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Done() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Glyph {
    int code = -1;          // -1: not encoded
    std::string name;       // empty: none
    int width = 0;          // as the table must hold it
};

// The file being made, in one fixed block: every piece copied in place, no text made and thrown
// away per piece. (Under ASan each allocation records its call stack, and those that pass through
// the Qt library's text building pick up stray frames: millions of different stacks that slow the
// run more the longer it goes.)
class Text {
public:
    void Put(std::string_view s)
    {
        KX_FUZZ_CHECK(s.size() <= sizeof(text_) - size_);
        std::memcpy(text_ + size_, s.data(), s.size());
        size_ += s.size();
    }
    void Put(int n, int base = 10)
    {
        const auto r = std::to_chars(text_ + size_, text_ + sizeof(text_), n, base);
        KX_FUZZ_CHECK(r.ec == std::errc());
        size_ = size_t(r.ptr - text_);
    }
    size_t Size() const { return size_; }
    char* At(size_t i) { return text_ + i; }
    QByteArray Bytes() const { return QByteArray(text_, qsizetype(size_)); }

private:
    char text_[4096];
    size_t size_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool builtIn : {false, true}) {
        const AfmWidthTable widths = ParseAfmWidths(text, builtIn);
        for (int w : widths) KX_FUZZ_CHECK(std::abs(w) <= 1000000);
    }

    Bytes in(data, size);
    std::vector<Glyph> glyphs;
    const bool builtIn = in.Next() & 1;
    Text file;
    file.Put("StartFontMetrics 4.1\nFontName Fuzz\nC 66 ; WX 999 ; N B ;\nC 200 ; WX 999 ;\nStartCharMetrics ");
    file.Put(in.Next() % 40);
    file.Put("\n");
    while (!in.Done() && glyphs.size() < 24) { // enough for every rule; more only slows the run
        const int codeByte = in.Next(), nameByte = in.Next(), hi = in.Next(), lo = in.Next(), form = in.Next();
        Glyph g;
        g.code = form & 1 ? -1 : codeByte;
        if (!(form & 2)) {
            const char* winAnsi = WinAnsiGlyphName(static_cast<unsigned char>(nameByte));
            g.name = nameByte < 224 && winAnsi ? std::string(winAnsi) : std::string("g").append(std::to_string(nameByte));
        }
        const int width = (hi << 8 | lo) % 4000 - 1000;
        const bool half = form & 4;
        g.width = width; // ".5" more or less: the integer part stays
        const std::string_view sep = form & 64 ? ";" : " ; ";
        const auto putCode = [&] {
            if (form & 16 && g.code >= 0) {
                file.Put("CH <");
                if (g.code < 16) file.Put("0");
                const size_t from = file.Size();
                file.Put(g.code, 16);
                for (size_t i = from; i < file.Size(); ++i) *file.At(i) = char(std::toupper(*file.At(i)));
                file.Put(">");
            } else {
                file.Put("C ");
                file.Put(g.code);
            }
        };
        const auto putWidth = [&] {
            file.Put(form & 8 ? "W0X " : "WX ");
            file.Put(width);
            if (half) file.Put(".5");
        };
        const auto putName = [&](std::string_view after) {
            if (g.name.empty()) return;
            file.Put("N ");
            file.Put(g.name);
            file.Put(after);
        };
        const size_t lineStart = file.Size();
        if (form & 32) {
            putName(sep);
            putWidth();
            file.Put(sep);
            putCode();
        } else {
            putCode();
            file.Put(sep);
            putWidth();
            file.Put(sep);
            putName(sep);
            file.Put("B 0 0 10 10");
        }
        file.Put(form & 64 ? ";" : " ;");
        if (form & 64) std::replace(file.At(lineStart), file.At(file.Size()), ' ', '\t');
        file.Put(form & 128 ? "\r\n" : "\n");
        glyphs.push_back(g);
    }
    file.Put("EndCharMetrics\nC 67 ; WX 888 ; N C ;\nC 201 ; WX 888 ;\nEndFontMetrics\n");

    QHash<QByteArrayView, int> byName; // names point into glyphs
    std::array<std::optional<int>, 256> byCode{}, unnamedByCode{};
    for (const Glyph& g : glyphs) {
        if (!g.name.empty()) byName.insert(QByteArrayView(g.name.data(), qsizetype(g.name.size())), g.width);
        if (g.code < 0 || g.code > 255) continue;
        byCode[size_t(g.code)] = g.width;
        if (g.name.empty()) unnamedByCode[size_t(g.code)] = g.width;
    }
    const AfmWidthTable table = ParseAfmWidths(file.Bytes(), builtIn);
    for (int c = 0; c < 256; ++c) {
        int want = 0;
        if (c < 32) {
            want = 0;
        } else if (builtIn) {
            want = byCode[size_t(c)].value_or(0);
        } else {
            const char* glyph = WinAnsiGlyphName(static_cast<unsigned char>(c));
            if (glyph && byName.contains(glyph)) want = byName.value(glyph);
            else want = unnamedByCode[size_t(c)].value_or(0);
        }
        KX_FUZZ_CHECK(table[size_t(c)] == want);
    }
    return 0;
}
