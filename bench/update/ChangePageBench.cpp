// The update service's change page, built and laid out at the width of the update window's view,
// for pages of every shape that once held the window: each is to show well within 0.2 s.
//
// Peak memory of one shape: /usr/bin/time -v change_page_bench --benchmark_filter=NAME
#include "update/ChangePage.h"
#include "update/PageCharset.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>

namespace {

// The update window's view is 481 pixels wide; its frame and scroll bar take some of that.
constexpr int kViewWidth = 460;
constexpr int kCeiling = 1024 * 1024;

QByteArray Repeat(const QByteArray& b, int n) { return b.repeated(n); }

// As many copies of piece after head as fit the page ceiling.
QByteArray UpToCeiling(const QByteArray& head, const QByteArray& piece)
{
    return head + Repeat(piece, int((kCeiling - head.size()) / piece.size()));
}

QByteArray ChangeLog()
{
    QByteArray page;
    for (int v = 0; page.size() < 64 * 1024; ++v) {
        page += "<h3>Version 3." + QByteArray::number(v) + "</h3><ul>";
        for (int i = 0; i < 8; ++i)
            page += "<li>Faster <b>transfers</b> from the locator, see <a href=\"https://www.kestrix.example/n\">the "
                    "notes</a>.</li>";
        page += "</ul><p>Thanks to <i>everyone</i> who wrote in.</p>";
    }
    return page;
}

QByteArray ClassRules()
{
    QByteArray rules = "<style>", body;
    for (int i = 0; i < 25000; ++i) {
        rules += ".c" + QByteArray::number(i) + "{color:red}";
        body += "<p class=c" + QByteArray::number(i) + ">t</p>";
    }
    return rules + "</style>" + body;
}

// A git log in one preformatted block: a link to each commit, then its subject.
QByteArray GitLog()
{
    QByteArray page = "<pre>";
    for (int i = 0; i < 5000; ++i) {
        const QByteArray hash = QByteArray::number(0x9e3779b97f4a7c15ULL * unsigned(i + 1), 16).rightJustified(16, '0');
        page += "<a href=\"https://git.kestrix.example/c/" + hash + "\">" + hash.left(7) + "</a> Fix transfer resume\n";
    }
    return page + "</pre>";
}

// One tag with as many attributes as fit the page ceiling, each given value when there is one.
QByteArray Attributes(const QByteArray& value)
{
    QByteArray page = "<p";
    for (int i = 0; page.size() < kCeiling - 32; ++i)
        page += " a" + QByteArray::number(i) + (value.isEmpty() ? QByteArray() : "=" + value);
    return page + ">x</p>";
}

// Tags of n attributes each, up to the ceiling.
QByteArray TagsOfAttributes(int n)
{
    QByteArray tag = "<b";
    for (int i = 0; i < n; ++i)
        tag += " a" + QByteArray::number(i);
    return UpToCeiling("<p>", tag + ">x</b>");
}

// A change log with a comment before each entry.
QByteArray ChangeLogWithComments()
{
    QByteArray page;
    for (int v = 0; page.size() < kCeiling - 4096; ++v) {
        page += "<h3>Version 3." + QByteArray::number(v) + "</h3><ul>";
        for (int i = 0; i < 8; ++i)
            page += "<!-- entry " + QByteArray::number(i) + " --><li>Faster <b>transfers</b> from the locator.</li>";
        page += "</ul>";
    }
    return page;
}

// A markup declaration that the standard reads as a comment up to the next ">", that of a tag of
// as many attributes as fit the page ceiling.
QByteArray DeclarationBeforeCrowdedTag(const QByteArray& declaration)
{
    QByteArray page = "<p>Before</p>" + declaration + "<p";
    for (int i = 0; page.size() < kCeiling - 32; ++i)
        page += " a" + QByteArray::number(i).rightJustified(5, '0');
    return page + ">After</p>";
}

QByteArray Utf16Le(const QString& s)
{
    QByteArray out;
    out.reserve(s.size() * 2);
    for (const QChar c : s) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}

constexpr char kZeroWidthNoBreakSpace[] = "\xef\xbb\xbf"; // U+FEFF
constexpr char kCombiningAcute[] = "\xcc\x81";            // U+0301
constexpr char kMusicalCombiningStem[] = "\xf0\x9d\x85\xa5"; // U+1D165, a mark beyond the BMP

constexpr char kParagraphMark[] = "\xe2\x80\xa9"; // U+2029
constexpr char kFrameStart[] = "\xef\xb7\x90";    // U+FDD0
constexpr char kFrameEnd[] = "\xef\xb7\x91";      // U+FDD1

// A link whose address is length copies of unit, around pieces runs of text in two formats.
QByteArray LinkAroundPieces(const QByteArray& unit, int length, int pieces)
{
    return "<p><a href=\"https://k.example/" + Repeat(unit, length) + "\">" + Repeat("<b>x</b>y", pieces) + "</a></p>";
}

// End tags of outer, each of which a reader walking its stack looks for past barrier and 1,000
// formats.
QByteArray StrayEndTagsBehind(const QByteArray& outer, const QByteArray& barrier)
{
    return UpToCeiling("<" + outer + "><" + barrier + ">" + Repeat("<b>", 1000), "</" + outer + ">");
}

void BM_ShowChangePage(benchmark::State& state, const std::function<QByteArray()>& make)
{
    const QString page = QString::fromUtf8(make());
    for (auto _ : state) {
        QTextDocument doc;
        kx::BuildChangePage(doc, page);
        doc.setTextWidth(kViewWidth);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
    state.counters["bytes"] = double(page.toUtf8().size());
}

// From the bytes that arrive to the laid-out page, as the update window reads them.
void BM_ShowArrivedPage(benchmark::State& state, const std::function<QByteArray()>& make, const QByteArray& contentType)
{
    const QByteArray body = make();
    for (auto _ : state) {
        QTextDocument doc;
        kx::BuildChangePage(doc, kx::DecodePage(body, contentType));
        doc.setTextWidth(kViewWidth);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
    state.counters["bytes"] = double(body.size());
}

void Register()
{
    const std::pair<const char*, std::function<QByteArray()>> shapes[] = {
        {"change_log_64KiB", ChangeLog},
        {"tables_30_deep", [] { return Repeat("<table><tr><td>", 30) + "x"; }},
        {"lists_60000_deep", [] { return Repeat("<ul><li>", 60000) + "x"; }},
        {"divs_60000_deep", [] { return Repeat("<div>", 60000) + "x"; }},
        {"blockquotes_60000_deep", [] { return Repeat("<blockquote>", 60000) + "x"; }},
        {"word_1MiB", [] { return QByteArray(kCeiling, 'w'); }},
        {"colspan_rows_1MiB", [] { return UpToCeiling("<table>", "<tr><td colspan=20480>x</td></tr>"); }},
        {"pictures_in_marked_title",
         [] { return "<p title='<!--StartFragment-->" + Repeat("<img src=x>", 30000) + "'>FRAG</p>"; }},
        {"class_rules_25000", ClassRules},
        {"entities_200000", [] { return "<p>" + Repeat("&amp;&#67;", 100000) + "</p>"; }},
        {"nul_byte",
         [] {
             return "PAGE3 <im&#103" + QByteArray(1, '\0') + ">x<\"img\" src=/tmp/fifo.png width=300 height=100>y";
         }},
        {"stray_end_tags_60000_deep", [] { return UpToCeiling(Repeat("<div>", 60000), "</x>"); }},
        {"stray_body_tags_60000_deep", [] { return UpToCeiling(Repeat("<div>", 60000), "<body>"); }},
        {"stray_end_tags_2000_deep", [] { return UpToCeiling(Repeat("<div>", 2000), "</x>"); }},
        {"bold_runs_20000", [] { return "<p>" + Repeat("<b>x</b>y", 20000); }},
        {"bold_italic_runs_1MiB", [] { return UpToCeiling("<p>", "<b>x</b><i>y</i>"); }},
        {"links_in_paragraph_1MiB", [] { return UpToCeiling("<p>", "<a href=\"https://k.example/n\">x</a> "); }},
        {"breaks_1MiB", [] { return UpToCeiling("<p>", "x<br>"); }},
        {"runs_in_pre_1MiB", [] { return UpToCeiling("<pre>", "<b>x</b>\ny"); }},
        {"git_log_pre_5000_links", GitLog},
        {"paragraph_marks_in_list_49000",
         [] { return "<ol><li>a" + Repeat(QByteArray(kParagraphMark) + "a", 49000); }},
        {"paragraph_marks_1MiB", [] { return UpToCeiling("<p>", QByteArray(kParagraphMark) + "a"); }},
        {"paragraph_mark_entities_1MiB", [] { return UpToCeiling("<p>", "&#x2029;a"); }},
        {"frame_marks_1MiB", [] { return UpToCeiling("<p>", QByteArray(kFrameStart) + "a" + kFrameEnd + "b"); }},
        {"frame_marks_in_pre_1MiB",
         [] { return UpToCeiling("<pre>", QByteArray(kFrameStart) + "a" + kFrameEnd + kParagraphMark); }},
        {"bodies_under_150000_bold",
         [] { return UpToCeiling("<html><head><title>" + Repeat("<b>", 150000), "<body/>"); }},
        {"bodies_under_60000_divs", [] { return UpToCeiling("<html><head>" + Repeat("<div>", 60000), "<body>"); }},
        {"html_head_under_60000_divs", [] { return UpToCeiling(Repeat("<div>", 60000), "<html><head>"); }},
        {"attributes_1MiB", [] { return Attributes(QByteArray()); }},
        {"attributes_with_values_1MiB", [] { return Attributes("\"v\""); }},
        {"tags_of_1000_attributes", [] { return TagsOfAttributes(1000); }},
        {"tags_of_100_attributes", [] { return TagsOfAttributes(100); }},
        {"list_items_1MiB", [] { return UpToCeiling("<ul>", "<li>Faster transfers"); }},
        {"numbered_items_1MiB", [] { return UpToCeiling("<ol>", "<li>Faster transfers"); }},
        {"numbered_items_in_table_cells_1MiB", [] { return UpToCeiling("<table><tr><td><ol>", "<li>x"); }},
        {"trailing_empty_cells_1MiB", [] { return UpToCeiling("<table>", "<tr><td>TX10</td><td>1.6</td><td></td>"); }},
        {"less_than_signs_1MiB", [] { return UpToCeiling("<p>", "<"); }},
        // Comments of every form, each closed or not.
        {"comments_empty_1MiB", [] { return UpToCeiling("<p>a</p>", "<!---->"); }},
        {"comments_512KiB", [] { return "<p>a</p>" + Repeat("<!---->", 512 * 1024 / 7); }},
        {"comments_text_1MiB", [] { return UpToCeiling("<p>a</p>", "<!-- x -->"); }},
        {"comments_bang_end_1MiB", [] { return UpToCeiling("<p>a</p>", "<!-- --!>"); }},
        {"comments_abrupt_1MiB", [] { return UpToCeiling("<p>a</p>", "<!--->"); }},
        {"comments_abrupt_short_1MiB", [] { return UpToCeiling("<p>a</p>", "<!-->"); }},
        {"comment_unterminated_1MiB", [] { return UpToCeiling("<p>a</p><!--", "<p>x</p>--"); }},
        {"comment_openings_1MiB", [] { return UpToCeiling("<p>a</p>", "<!--<p>"); }},
        {"change_log_comment_per_entry_1MiB", ChangeLogWithComments},
        // Markup declarations the standard reads as comments, before a tag of 149,000 attributes.
        {"instruction_before_crowded_tag", [] { return DeclarationBeforeCrowdedTag("<?."); }},
        {"declaration_before_crowded_tag", [] { return DeclarationBeforeCrowdedTag("<!x"); }},
        {"end_tag_digit_before_crowded_tag", [] { return DeclarationBeforeCrowdedTag("</1"); }},
        {"doctype_before_crowded_tag", [] { return DeclarationBeforeCrowdedTag("<!DOCTYPE html PUBLIC \"x"); }},
        {"instructions_1MiB", [] { return UpToCeiling("<p>a</p>", "<?x?>"); }},
        {"scripts_unterminated_1MiB", [] { return UpToCeiling("<p>a</p><script>", "<!--<script></script>"); }},
        {"titles_1MiB", [] { return UpToCeiling("<p>a</p>", "<title>t</title>x"); }},
        // Marks: one letter with 500,000, and runs of 100.
        {"combining_marks_500000", [] { return "<p>a" + Repeat(kCombiningAcute, 500000) + "</p>"; }},
        {"combining_marks_runs_of_100_1MiB", [] { return UpToCeiling("<p>", "a" + Repeat(kCombiningAcute, 100) + " "); }},
        {"combining_marks_beyond_bmp_1MiB", [] { return UpToCeiling("<p>a", kMusicalCombiningStem); }},
        {"combining_mark_entities_1MiB", [] { return UpToCeiling("<p>a", "&#x301;"); }},
        // Probes: what the program does not cap, a reference name or number of 1 MiB, and
        // characters that join one letter without being marks.
        {"reference_name_1MiB", [] { return UpToCeiling("<p>&", "a"); }},
        {"reference_number_1MiB", [] { return UpToCeiling("<p>&#", "1"); }},
        {"zero_width_joiners_1MiB", [] { return UpToCeiling("<p>a", "\xe2\x80\x8d"); }},
        {"hangul_leading_jamo_1MiB", [] { return UpToCeiling("<p>", "\xe1\x84\x80"); }},
        {"variation_selectors_1MiB", [] { return UpToCeiling("<p>a", "\xef\xb8\x8f"); }},
        {"emoji_modifiers_1MiB", [] { return UpToCeiling("<p>\xf0\x9f\x91\x8b", "\xf0\x9f\x8f\xbb"); }},
    };
    for (const auto& [name, make] : shapes)
        benchmark::RegisterBenchmark(name, BM_ShowChangePage, make)->Unit(benchmark::kMillisecond);
    // A link's address of 1, 8,174 (the address then the longest kept, 8,192), 100,000 and
    // 900,000 characters of one, two and three bytes in UTF-8, around 10,001 and 20,000 pieces of
    // text.
    const std::pair<const char*, QByteArray> units[] = {{"ascii", "v"}, {"utf8_2", "\xc3\xa9"}, {"utf8_3", "\xe2\x82\xac"}};
    for (const auto& [unitName, unit] : units)
        for (const int length : {1, 8174, 100000, 900000})
            for (const int pieces : {10001, 20000}) {
                const std::string name = "link_address_" + std::string(unitName) + "_" + std::to_string(length) +
                                         "_around_" + std::to_string(pieces) + "_pieces";
                benchmark::RegisterBenchmark(name.c_str(), BM_ShowChangePage,
                                             std::function<QByteArray()>([unit, length, pieces] {
                                                 return LinkAroundPieces(unit, length, pieces);
                                             }))
                    ->Unit(benchmark::kMillisecond);
            }
    // Stray end tags behind each kind of element a reader may stop its walk at.
    const std::pair<const char*, const char*> barriers[] = {
        {"td", "table"}, {"div", "td"},    {"div", "th"},    {"div", "tr"},    {"div", "thead"}, {"div", "tbody"},
        {"div", "tfoot"}, {"div", "table"}, {"tr", "table"}, {"th", "table"}, {"div", "body"},  {"div", "html"},
        {"p", "div"},    {"li", "ul"},     {"dd", "dl"},     {"b", "p"},
    };
    for (const auto& [outer, barrier] : barriers)
        benchmark::RegisterBenchmark(("stray_end_tags_" + std::string(outer) + "_behind_" + barrier).c_str(),
                                     BM_ShowChangePage,
                                     std::function<QByteArray()>([outer, barrier] { return StrayEndTagsBehind(outer, barrier); }))
            ->Unit(benchmark::kMillisecond);
    // One grapheme cluster as long as the page: characters that join the one before without being
    // combining marks.
    const std::pair<const char*, std::function<QByteArray()>> clusters[] = {
        {"cluster_thai_am_100000", [] { return "<p>\xe0\xb8\x81" + Repeat("\xe0\xb8\xb3", 100000) + "</p>"; }},
        {"cluster_lao_am_100000", [] { return "<p>\xe0\xba\x81" + Repeat("\xe0\xba\xb3", 100000) + "</p>"; }},
        {"cluster_thai_am_runs_of_100_1MiB",
         [] { return UpToCeiling("<p>", "\xe0\xb8\x81" + Repeat("\xe0\xb8\xb3", 100) + " "); }},
        {"cluster_hangul_jamo_lvt_1MiB",
         [] {
             return "<p>" + Repeat("\xe1\x84\x80", 110000) + Repeat("\xe1\x85\xa1", 110000) +
                    Repeat("\xe1\x86\xa8", 110000) + "</p>";
         }},
        {"cluster_hangul_lv_t_1MiB", [] { return UpToCeiling("<p>\xea\xb0\x80", "\xe1\x86\xa8"); }},
        {"cluster_emoji_modifiers_1MiB", [] { return UpToCeiling("<p>\xf0\x9f\x91\x8b", "\xf0\x9f\x8f\xbb"); }},
        {"cluster_emoji_joiners_1MiB", [] { return UpToCeiling("<p>\xf0\x9f\x91\xa8", "\xe2\x80\x8d\xf0\x9f\x91\xa8"); }},
        {"cluster_regional_indicators_1MiB", [] { return UpToCeiling("<p>", "\xf0\x9f\x87\xa9"); }},
        {"cluster_spacing_marks_1MiB", [] { return UpToCeiling("<p>\xe0\xa4\x95", "\xe0\xa4\xbe"); }},
        {"cluster_prepend_1MiB", [] { return UpToCeiling("<p>", "\xd8\x80") + "x"; }},
    };
    for (const auto& [name, make] : clusters)
        benchmark::RegisterBenchmark(name, BM_ShowChangePage, make)->Unit(benchmark::kMillisecond);
    // Zero width no-break spaces, as many as fit the ceiling, in UTF-8 and in UTF-16 (524,287).
    const std::tuple<const char*, std::function<QByteArray()>, QByteArray> arrived[] = {
        {"zero_width_no_break_spaces_utf8_1MiB", [] { return UpToCeiling("<p>a", kZeroWidthNoBreakSpace); },
         "text/html; charset=utf-8"},
        {"zero_width_no_break_spaces_utf16_1MiB",
         [] { return "\xff\xfe" + Utf16Le("<p>a" + QString(kCeiling / 2 - 5, QChar(0xFEFF))); }, "text/html"},
        {"zero_width_no_break_spaces_in_text_utf16_1MiB",
         [] { return "\xff\xfe" + Utf16Le("<p>" + QString("a" + QString(QChar(0xFEFF))).repeated(kCeiling / 4 - 2)); },
         "text/html"},
    };
    for (const auto& [name, make, contentType] : arrived)
        benchmark::RegisterBenchmark(name, BM_ShowArrivedPage, make, contentType)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    // Laying text out needs a GUI application; nothing is drawn on a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
