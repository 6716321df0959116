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

#include <array>
#include <cstdlib>
#include <optional>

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
    QByteArray name;        // empty: none
    int width = 0;          // as the table must hold it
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
    QByteArray file = "StartFontMetrics 4.1\nFontName Fuzz\nC 66 ; WX 999 ; N B ;\nC 200 ; WX 999 ;\n";
    file += "StartCharMetrics " + QByteArray::number(in.Next() % 40) + "\n";
    while (!in.Done() && glyphs.size() < 24) { // enough for every rule; more only slows the run
        const int codeByte = in.Next(), nameByte = in.Next(), hi = in.Next(), lo = in.Next(), form = in.Next();
        Glyph g;
        g.code = form & 1 ? -1 : codeByte;
        if (!(form & 2)) {
            const char* winAnsi = WinAnsiGlyphName(static_cast<unsigned char>(nameByte));
            g.name = nameByte < 224 && winAnsi ? QByteArray(winAnsi) : "g" + QByteArray::number(nameByte);
        }
        const int width = (hi << 8 | lo) % 4000 - 1000;
        const bool half = form & 4;
        g.width = width; // ".5" more or less: the integer part stays
        const QByteArray w = (form & 8 ? "W0X " : "WX ") + QByteArray::number(width) + (half ? ".5" : "");
        QByteArray c = "C " + QByteArray::number(g.code);
        if (form & 16 && g.code >= 0) c = "CH <" + QByteArray::number(g.code, 16).toUpper().rightJustified(2, '0') + ">";
        QList<QByteArray> fields;
        if (form & 32) fields = {"N " + g.name, w, c};
        else fields = {c, w, "N " + g.name, "B 0 0 10 10"};
        if (g.name.isEmpty()) fields.removeAll("N ");
        QByteArray line = fields.join(form & 64 ? ";" : " ; ") + (form & 64 ? ";" : " ;");
        if (form & 64) line.replace(' ', '\t');
        file += line + (form & 128 ? "\r\n" : "\n");
        glyphs.push_back(g);
    }
    file += "EndCharMetrics\nC 67 ; WX 888 ; N C ;\nC 201 ; WX 888 ;\nEndFontMetrics\n";

    QHash<QByteArray, int> byName;
    std::array<std::optional<int>, 256> byCode{}, unnamedByCode{};
    for (const Glyph& g : glyphs) {
        if (!g.name.isEmpty()) byName.insert(g.name, g.width);
        if (g.code < 0 || g.code > 255) continue;
        byCode[size_t(g.code)] = g.width;
        if (g.name.isEmpty()) unnamedByCode[size_t(g.code)] = g.width;
    }
    const AfmWidthTable table = ParseAfmWidths(file, builtIn);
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
