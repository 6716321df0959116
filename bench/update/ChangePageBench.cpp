// The update service's change page, built and laid out at the width of the update window's view,
// for pages of every shape that once held the window: each is to show well within 2 s.
//
// Peak memory of one shape: /usr/bin/time -v change_page_bench --benchmark_filter=NAME
#include "update/ChangePage.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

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
    };
    for (const auto& [name, make] : shapes)
        benchmark::RegisterBenchmark(name, BM_ShowChangePage, make)->Unit(benchmark::kMillisecond);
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
