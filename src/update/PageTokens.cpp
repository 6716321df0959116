#include "update/PageTokens.h"

#include "update/NamedReferences.h"
#include "update/PageCharset.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

bool IsLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char16_t c) { return IsLetter(c) || IsDigit(c); }
char16_t Lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; }
// No CR is left when the page is read (see Writer).
bool IsTagSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }

// A numeric character reference's character: windows-1252's for 0x80 to 0x9F, as pages written
// on Windows mean them; none (U+FFFD) for 0, a surrogate or beyond Unicode.
char32_t NumericReference(char32_t v, bool tooBig)
{
    if (tooBig || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    if (v >= 0x80 && v <= 0x9F) return Windows1252Character(static_cast<unsigned char>(v));
    return v;
}

// The named reference of exactly these letters, or null.
const NamedReference* FindReference(const char* name, int length)
{
    const NamedReference* begin = kNamedReferences;
    const NamedReference* end = kNamedReferences + kNamedReferenceCount;
    const auto less = [](const NamedReference& r, std::string_view n) { return std::string_view(r.name) < n; };
    const std::string_view n(name, size_t(length));
    const NamedReference* it = std::lower_bound(begin, end, n, less);
    return it != end && std::string_view(it->name) == n ? it : nullptr;
}

} // namespace

qsizetype ReadCharacterReference(const char16_t* p, qsizetype n, bool inAttribute, char32_t out[2])
{
    out[0] = out[1] = 0;
    qsizetype j = 1;
    if (j < n && p[j] == '#') {
        ++j;
        const bool hex = j < n && (p[j] == 'x' || p[j] == 'X');
        if (hex) ++j;
        const qsizetype digits = j;
        char32_t v = 0;
        bool tooBig = false;
        for (; j < n; ++j) {
            const char16_t c = p[j];
            int d;
            if (IsDigit(c)) d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            if (!tooBig) {
                v = v * (hex ? 16 : 10) + char32_t(d);
                tooBig = v > 0x10FFFF;
            }
        }
        if (j == digits) return 0;
        if (j < n && p[j] == ';') ++j;
        out[0] = NumericReference(v, tooBig);
        return j;
    }
    // The longest name of the table that the letters and digits after "&" (and a ";") start with.
    char name[kLongestReferenceName];
    int length = 0;
    for (; j < n && length < kLongestReferenceName; ++j) {
        if (IsAlnum(p[j])) {
            name[length++] = char(p[j]);
        } else {
            if (p[j] == ';') name[length++] = ';';
            break;
        }
    }
    for (int k = length; k > 0; --k) {
        const NamedReference* r = FindReference(name, k);
        if (!r) continue;
        // In an attribute's value, "&copy=" and "&copyx" stay as written (they are often a link's
        // query): only a name ended by ";" is read there before "=" or a letter or digit.
        if (inAttribute && name[k - 1] != ';' && 1 + k < n && (p[1 + k] == '=' || IsAlnum(p[1 + k]))) return 0;
        out[0] = r->first;
        out[1] = r->second;
        return 1 + k;
    }
    return 0;
}

namespace {

// The tokenizer's states, by the standard's names ("script data escaped dash" and so on); the
// states inside a comment that only tell its errors apart are left out, as they end it in the
// same place.
enum class State {
    Data,
    // After "<plaintext>": all the rest is text.
    PlainText,
    TagOpen,
    EndTagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    // RCDATA (title, textarea: character references read) and RAWTEXT (style and the like).
    RawText,
    RawTextLessThan,
    RawEndTagOpen,
    RawEndTagName,
    ScriptData,
    ScriptLessThan,
    ScriptEscapeStart,
    ScriptEscapeStartDash,
    ScriptEscaped,
    ScriptEscapedDash,
    ScriptEscapedDashDash,
    ScriptEscapedLessThan,
    ScriptDoubleEscapeStart,
    ScriptDoubleEscaped,
    ScriptDoubleEscapedDash,
    ScriptDoubleEscapedDashDash,
    ScriptDoubleEscapedLessThan,
    ScriptDoubleEscapeEnd,
};

// A name the builder may keep is short; a longer one is kept by none.
constexpr qsizetype kLongestKeptName = 16;

// Elements open at once at most in the page written for the reader: deeper ones give only their
// text, so that no walk of the reader's along its elements is longer.
constexpr std::size_t kMaxOpen = 32;

// A link's address read at most, in units of the page; longer ones make no link.
constexpr std::size_t kLongestAddressRead = std::size_t(kLongestAddress) * 8 + 64;

bool OneOf(std::string_view n, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), n) != names.end();
}

bool IsHeadingName(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

// Elements that have no end tag.
bool IsVoid(std::string_view n)
{
    return OneOf(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"});
}

// The standard's start tags that close an open paragraph first.
bool ClosesParagraph(std::string_view n)
{
    return IsHeadingName(n) ||
           OneOf(n, {"address", "article", "aside",  "blockquote", "center",   "details", "dialog", "dir",
                     "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header", "hgroup",
                     "main",    "menu",    "nav",    "ol",         "p",        "search",  "section", "summary",
                     "ul",      "pre",     "listing", "form",      "plaintext", "table",  "hr",     "xmp",
                     "li",      "dd",      "dt"});
}

// The standard's special elements: a list item's start looks for an open item only up to one of
// them (address, div and p aside).
bool IsSpecial(std::string_view n)
{
    return IsHeadingName(n) ||
           OneOf(n, {"address", "applet",  "area",     "article",  "aside",    "base",    "basefont", "bgsound",
                     "blockquote", "body", "br",       "button",   "caption",  "center",  "col",      "colgroup",
                     "dd",      "details", "dir",      "div",      "dl",       "dt",      "embed",    "fieldset",
                     "figcaption", "figure", "footer", "form",     "frame",    "frameset", "head",    "header",
                     "hgroup",  "hr",      "html",     "iframe",   "img",      "input",   "keygen",   "li",
                     "link",    "listing", "main",     "marquee",  "menu",     "meta",    "nav",      "noembed",
                     "noframes", "noscript", "object", "ol",       "p",        "param",   "plaintext", "pre",
                     "script",  "search",  "section",  "select",   "source",   "style",   "summary",  "table",
                     "tbody",   "td",      "template", "textarea", "tfoot",    "th",      "thead",    "title",
                     "tr",      "track",   "ul",       "wbr",      "xmp"});
}

// Where the search for an open element by the standard's scopes stops.
enum class Scope { Plain, Button, ListItem, Table };

bool Bounds(std::string_view n, Scope scope)
{
    if (scope == Scope::Table) return OneOf(n, {"html", "table", "template"});
    if (OneOf(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"})) return true;
    if (scope == Scope::Button) return n == "button";
    if (scope == Scope::ListItem) return n == "ol" || n == "ul";
    return false;
}

// The elements the pass wrote and has not ended, outermost first, with what the standard's tree
// rules ask of them kept at hand: each question costs the same however deep the page nests.
class OpenElements {
public:
    enum : int { kP, kA, kLi, kDd, kDt, kTd, kTh, kTr, kThead, kTbody, kTfoot, kTable, kPre, kBr };

    // What the tree rules ask of an element of a name, looked up once per name.
    struct Kind {
        bool kept = false;
        bool isVoid = false;
        bool closesParagraph = false;
        bool raw = false; // read as raw text (plaintext apart)
        bool plaintext = false;
        Scope endScope = Scope::Plain;
    };

    explicit OpenElements(KeepTag keep) : keep_(keep)
    {
        for (const char* n : {"p", "a", "li", "dd", "dt", "td", "th", "tr", "thead", "tbody", "tfoot", "table", "pre", "br"})
            Id(n);
    }

    int Id(std::string_view name)
    {
        const auto [it, added] = ids_.try_emplace(std::string(name), int(elements_.size()));
        if (added) {
            Element e;
            e.name = std::string(name);
            e.heading = IsHeadingName(name);
            e.stopsItems = IsSpecial(name) && !OneOf(name, {"address", "div", "p"});
            for (int s = 0; s < kScopes; ++s) e.bounds[s] = Bounds(name, Scope(s));
            e.kind.kept = keep_(name);
            e.kind.isVoid = IsVoid(name);
            e.kind.closesParagraph = ClosesParagraph(name);
            e.kind.raw = OneOf(name, {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes"});
            e.kind.plaintext = name == "plaintext";
            e.kind.endScope = name == "p"    ? Scope::Button
                              : name == "li" ? Scope::ListItem
                              : OneOf(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"})
                                  ? Scope::Table
                                  : Scope::Plain;
            elements_.push_back(std::move(e));
        }
        return it->second;
    }

    const Kind& KindOf(int id) const { return elements_[size_t(id)].kind; }
    const std::string& Name(int id) const { return elements_[size_t(id)].name; }
    bool IsHeading(int id) const { return elements_[size_t(id)].heading; }
    qsizetype Size() const { return qsizetype(stack_.size()); }
    int Top() const { return stack_.back(); }

    // Where the open element of that id (for a heading: any heading) nearest the top stands,
    // within scope; -1: none.
    qsizetype Find(int id, Scope scope) const
    {
        const qsizetype at = Last(elements_[size_t(id)].heading ? headings_ : elements_[size_t(id)].at);
        return at >= 0 && at >= Last(bounds_[int(scope)]) ? at : -1;
    }

    // The open list item (or dd or dt) that a new one closes: above any special element but
    // address, div and p.
    qsizetype ItemToClose(bool li) const
    {
        const qsizetype at = li ? Last(elements_[kLi].at) : std::max(Last(elements_[kDd].at), Last(elements_[kDt].at));
        return at >= 0 && at >= Last(stops_) ? at : -1;
    }

    // The outermost open cell, row (level 2) or row group (level 3) of the innermost table.
    qsizetype TablePartToClose(int level) const
    {
        const qsizetype table = Last(elements_[kTable].at);
        qsizetype lowest = -1;
        const auto consider = [&](int id) {
            const qsizetype at = Last(elements_[size_t(id)].at);
            if (at > table && (lowest < 0 || at < lowest)) lowest = at;
        };
        consider(kTd);
        consider(kTh);
        if (level >= 2) consider(kTr);
        if (level >= 3) {
            consider(kThead);
            consider(kTbody);
            consider(kTfoot);
        }
        return lowest;
    }

    void Push(int id)
    {
        const qsizetype at = Size();
        stack_.push_back(id);
        Element& e = elements_[size_t(id)];
        e.at.push_back(at);
        if (e.heading) headings_.push_back(at);
        if (e.stopsItems) stops_.push_back(at);
        for (int s = 0; s < kScopes; ++s)
            if (e.bounds[s]) bounds_[s].push_back(at);
    }

    int Pop()
    {
        const int id = stack_.back();
        stack_.pop_back();
        Element& e = elements_[size_t(id)];
        e.at.pop_back();
        if (e.heading) headings_.pop_back();
        if (e.stopsItems) stops_.pop_back();
        for (int s = 0; s < kScopes; ++s)
            if (e.bounds[s]) bounds_[s].pop_back();
        return id;
    }

private:
    static constexpr int kScopes = 4;

    struct Element {
        std::string name;
        Kind kind;
        bool heading = false;
        bool stopsItems = false;
        bool bounds[kScopes] = {};
        std::vector<qsizetype> at; // where it stands open
    };

    static qsizetype Last(const std::vector<qsizetype>& v) { return v.empty() ? -1 : v.back(); }

    KeepTag keep_;
    std::vector<int> stack_;
    std::vector<Element> elements_;
    std::unordered_map<std::string, int> ids_;
    std::vector<qsizetype> headings_;
    std::vector<qsizetype> stops_;
    std::vector<qsizetype> bounds_[kScopes];
};

class Writer {
public:
    // The standard reads a page with each CR and CR LF as a line feed, before anything else.
    Writer(const QString& page, KeepTag keep) : page_(WithLineFeeds(page)), p_(reinterpret_cast<const char16_t*>(page_.utf16())), n_(page_.size()), keep_(keep)
    {
        out_.reserve(n_ + 64);
    }

    QByteArray Run()
    {
        qsizetype i = 0;
        for (;;) {
            const bool eof = i >= n_;
            const char16_t c = eof ? u'\0' : p_[i];
            switch (state_) {
            case State::Data:
                if (eof) return Done();
                if (c == '<') {
                    state_ = State::TagOpen;
                    ++i;
                } else if (c == '&') {
                    i += Reference(i);
                } else {
                    i += Text(i);
                }
                break;
            case State::PlainText:
                if (eof) return Done();
                i += Text(i);
                break;
            case State::TagOpen:
                if (eof) {
                    out_ += u"&lt;";
                    return Done();
                }
                if (c == '!') {
                    ++i;
                    // Only "<!--" opens a comment; a doctype, CDATA and all else end at the next
                    // ">", as a bogus comment does.
                    if (i + 1 < n_ && p_[i] == '-' && p_[i + 1] == '-') {
                        i += 2;
                        state_ = State::CommentStart;
                    } else {
                        state_ = State::BogusComment;
                    }
                } else if (c == '/') {
                    ++i;
                    state_ = State::EndTagOpen;
                } else if (IsLetter(c)) {
                    NewTag(false);
                    state_ = State::TagName;
                } else if (c == '?') {
                    state_ = State::BogusComment;
                } else {
                    out_ += u"&lt;";
                    state_ = State::Data;
                }
                break;
            case State::EndTagOpen:
                if (eof) {
                    out_ += u"&lt;/";
                    return Done();
                }
                if (IsLetter(c)) {
                    NewTag(true);
                    state_ = State::TagName;
                } else if (c == '>') {
                    ++i;
                    state_ = State::Data;
                } else {
                    state_ = State::BogusComment;
                }
                break;
            case State::TagName:
                if (eof) return Done(); // a tag cut by the page's end is dropped
                ++i;
                if (IsTagSpace(c)) state_ = State::BeforeAttributeName;
                else if (c == '/') state_ = State::SelfClosingStartTag;
                else if (c == '>') Emit();
                else name_ += c == 0 ? u'\uFFFD' : Lower(c);
                break;
            case State::BeforeAttributeName:
                if (eof) return Done();
                if (IsTagSpace(c)) {
                    ++i;
                } else if (c == '/' || c == '>') {
                    state_ = State::AfterAttributeName;
                } else {
                    NewAttribute();
                    if (c == '=') {
                        AttributeNameChar(c);
                        ++i;
                    }
                    state_ = State::AttributeName;
                }
                break;
            case State::AttributeName:
                if (eof || IsTagSpace(c) || c == '/' || c == '>') {
                    EndAttributeName();
                    state_ = State::AfterAttributeName;
                } else if (c == '=') {
                    EndAttributeName();
                    ++i;
                    state_ = State::BeforeAttributeValue;
                } else {
                    AttributeNameChar(Lower(c));
                    ++i;
                }
                break;
            case State::AfterAttributeName:
                if (eof) return Done();
                if (IsTagSpace(c)) {
                    ++i;
                } else if (c == '/') {
                    ++i;
                    state_ = State::SelfClosingStartTag;
                } else if (c == '=') {
                    ++i;
                    state_ = State::BeforeAttributeValue;
                } else if (c == '>') {
                    ++i;
                    Emit();
                } else {
                    NewAttribute();
                    state_ = State::AttributeName;
                }
                break;
            case State::BeforeAttributeValue:
                if (!eof && IsTagSpace(c)) {
                    ++i;
                } else if (c == '"') {
                    ++i;
                    state_ = State::AttributeValueDoubleQuoted;
                } else if (c == '\'') {
                    ++i;
                    state_ = State::AttributeValueSingleQuoted;
                } else if (!eof && c == '>') {
                    ++i;
                    Emit();
                } else {
                    state_ = State::AttributeValueUnquoted;
                }
                break;
            case State::AttributeValueDoubleQuoted:
            case State::AttributeValueSingleQuoted:
                if (eof) return Done();
                ++i;
                if (c == (state_ == State::AttributeValueDoubleQuoted ? '"' : '\'')) state_ = State::AfterAttributeValueQuoted;
                else ValueChar(c);
                break;
            case State::AttributeValueUnquoted:
                if (eof) return Done();
                ++i;
                if (IsTagSpace(c)) state_ = State::BeforeAttributeName;
                else if (c == '>') Emit();
                else ValueChar(c);
                break;
            case State::AfterAttributeValueQuoted:
                if (eof) return Done();
                if (IsTagSpace(c)) {
                    ++i;
                    state_ = State::BeforeAttributeName;
                } else if (c == '/') {
                    ++i;
                    state_ = State::SelfClosingStartTag;
                } else if (c == '>') {
                    ++i;
                    Emit();
                } else {
                    state_ = State::BeforeAttributeName;
                }
                break;
            case State::SelfClosingStartTag:
                // The flag means nothing to an HTML element: "<p/>" is "<p>".
                if (eof) return Done();
                if (c == '>') {
                    ++i;
                    Emit();
                } else {
                    state_ = State::BeforeAttributeName;
                }
                break;
            case State::BogusComment:
                if (eof) return Done();
                ++i;
                if (c == '>') state_ = State::Data;
                break;
            case State::CommentStart:
                if (!eof && c == '-') {
                    ++i;
                    state_ = State::CommentStartDash;
                } else if (!eof && c == '>') { // "<!-->"
                    ++i;
                    state_ = State::Data;
                } else {
                    state_ = State::Comment;
                }
                break;
            case State::CommentStartDash:
                if (eof) return Done();
                if (c == '-') {
                    ++i;
                    state_ = State::CommentEnd;
                } else if (c == '>') { // "<!--->"
                    ++i;
                    state_ = State::Data;
                } else {
                    state_ = State::Comment;
                }
                break;
            case State::Comment:
                if (eof) return Done();
                ++i;
                if (c == '-') state_ = State::CommentEndDash;
                break;
            case State::CommentEndDash:
                if (eof) return Done();
                if (c == '-') {
                    ++i;
                    state_ = State::CommentEnd;
                } else {
                    state_ = State::Comment;
                }
                break;
            case State::CommentEnd:
                if (eof) return Done();
                if (c == '>' || c == '!' || c == '-') {
                    ++i;
                    state_ = c == '>' ? State::Data : c == '!' ? State::CommentEndBang : State::CommentEnd;
                } else {
                    state_ = State::Comment;
                }
                break;
            case State::CommentEndBang:
                if (eof) return Done();
                if (c == '-' || c == '>') {
                    ++i;
                    state_ = c == '>' ? State::Data : State::CommentEndDash;
                } else {
                    state_ = State::Comment;
                }
                break;
            case State::RawText:
                if (eof) return Done();
                if (c == '<') {
                    ++i;
                    state_ = State::RawTextLessThan;
                } else if (rawShown_ && rawReferences_ && c == '&') {
                    i += Reference(i);
                } else if (rawShown_) {
                    i += Text(i);
                } else {
                    ++i;
                }
                break;
            case State::RawTextLessThan:
                if (!eof && c == '/') {
                    ++i;
                    EndTagAhead(i, State::RawText);
                } else {
                    if (rawShown_) out_ += u"&lt;";
                    state_ = State::RawText;
                }
                break;
            case State::RawEndTagOpen:
                if (!eof && IsLetter(c)) {
                    state_ = State::RawEndTagName;
                } else {
                    if (rawShown_) out_ += u"&lt;/";
                    state_ = rawReturn_;
                }
                break;
            case State::RawEndTagName: {
                // Only the end tag of the element read raw ends it; the name is compared as it
                // comes, and the first letter that differs makes all of it text.
                const qsizetype matched = i - tmpStart_;
                if (!eof && IsLetter(c) && matched < qsizetype(raw_.size()) && Lower(c) == raw_[size_t(matched)]) {
                    ++i;
                } else if (!eof && matched == qsizetype(raw_.size()) && (IsTagSpace(c) || c == '/' || c == '>')) {
                    NewTag(true);
                    name_ = raw_;
                    ++i;
                    if (c == '>') Emit();
                    else state_ = c == '/' ? State::SelfClosingStartTag : State::BeforeAttributeName;
                } else {
                    if (rawShown_) {
                        out_ += u"&lt;/";
                        for (qsizetype k = tmpStart_; k < i; ++k) out_ += QChar(p_[k]);
                    }
                    state_ = rawReturn_;
                }
                break;
            }
            case State::ScriptData:
                if (eof) return Done();
                ++i;
                if (c == '<') state_ = State::ScriptLessThan;
                break;
            case State::ScriptLessThan:
                if (!eof && c == '/') {
                    ++i;
                    EndTagAhead(i, State::ScriptData);
                } else if (!eof && c == '!') {
                    ++i;
                    state_ = State::ScriptEscapeStart;
                } else {
                    state_ = State::ScriptData;
                }
                break;
            case State::ScriptEscapeStart:
            case State::ScriptEscapeStartDash:
                if (!eof && c == '-') {
                    ++i;
                    state_ = state_ == State::ScriptEscapeStart ? State::ScriptEscapeStartDash
                                                                : State::ScriptEscapedDashDash;
                } else {
                    state_ = State::ScriptData;
                }
                break;
            case State::ScriptEscaped:
            case State::ScriptEscapedDash:
            case State::ScriptEscapedDashDash:
                if (eof) return Done();
                ++i;
                if (c == '-')
                    state_ = state_ == State::ScriptEscaped ? State::ScriptEscapedDash : State::ScriptEscapedDashDash;
                else if (c == '<') state_ = State::ScriptEscapedLessThan;
                else if (c == '>' && state_ == State::ScriptEscapedDashDash) state_ = State::ScriptData;
                else state_ = State::ScriptEscaped;
                break;
            case State::ScriptEscapedLessThan:
                if (!eof && c == '/') {
                    ++i;
                    EndTagAhead(i, State::ScriptEscaped);
                } else if (!eof && IsLetter(c)) {
                    tmpStart_ = i;
                    state_ = State::ScriptDoubleEscapeStart;
                } else {
                    state_ = State::ScriptEscaped;
                }
                break;
            case State::ScriptDoubleEscapeStart:
            case State::ScriptDoubleEscapeEnd: {
                const bool start = state_ == State::ScriptDoubleEscapeStart;
                if (!eof && IsLetter(c)) {
                    ++i;
                } else if (!eof && (IsTagSpace(c) || c == '/' || c == '>')) {
                    const bool script = IsScript(tmpStart_, i);
                    ++i;
                    state_ = start == script ? State::ScriptDoubleEscaped : State::ScriptEscaped;
                } else {
                    state_ = start ? State::ScriptEscaped : State::ScriptDoubleEscaped;
                }
                break;
            }
            case State::ScriptDoubleEscaped:
            case State::ScriptDoubleEscapedDash:
            case State::ScriptDoubleEscapedDashDash:
                if (eof) return Done();
                ++i;
                if (c == '-')
                    state_ = state_ == State::ScriptDoubleEscaped ? State::ScriptDoubleEscapedDash
                                                                  : State::ScriptDoubleEscapedDashDash;
                else if (c == '<') state_ = State::ScriptDoubleEscapedLessThan;
                else if (c == '>' && state_ == State::ScriptDoubleEscapedDashDash) state_ = State::ScriptData;
                else state_ = State::ScriptDoubleEscaped;
                break;
            case State::ScriptDoubleEscapedLessThan:
                if (!eof && c == '/') {
                    ++i;
                    tmpStart_ = i;
                    state_ = State::ScriptDoubleEscapeEnd;
                } else {
                    state_ = State::ScriptDoubleEscaped;
                }
                break;
            }
        }
    }

private:
    static QString WithLineFeeds(const QString& page)
    {
        if (!page.contains(u'\r')) return page;
        QString out;
        out.reserve(page.size());
        for (qsizetype i = 0; i < page.size(); ++i) {
            if (page[i] != u'\r') out += page[i];
            else if (i + 1 >= page.size() || page[i + 1] != u'\n') out += u'\n';
        }
        return out;
    }

    QByteArray Done()
    {
        CloseFrom(0);
        return out_.toUtf8();
    }

    // The character reference at i written as its characters, or the "&" as text when there is
    // none there; the units it took.
    qsizetype Reference(qsizetype i)
    {
        char32_t chars[2];
        const qsizetype taken = ReadCharacterReference(p_ + i, n_ - i, false, chars);
        if (taken == 0) {
            Put(u'&');
            return 1;
        }
        for (const char32_t c : chars)
            if (c != 0) PutChar(c, out_);
        return taken;
    }

    void PutChar(char32_t c, QString& out)
    {
        if (c > 0xFFFF) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            Put(char16_t(c), out);
        }
    }

    // Writes the page's character at i as text; the units it took.
    qsizetype Text(qsizetype i)
    {
        const char16_t c = p_[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n_ && QChar::isLowSurrogate(p_[i + 1])) {
            out_ += QChar(c);
            out_ += QChar(p_[i + 1]);
            return 2;
        }
        Put(c);
        return 1;
    }

    void Put(char16_t c) { Put(c, out_); }

    // One unit of text or of a link's address, as XML can hold it.
    static void Put(char16_t c, QString& out)
    {
        if (c == '<') out += u"&lt;";
        else if (c == '>') out += u"&gt;";
        else if (c == '&') out += u"&amp;";
        else if (c == '"') out += u"&quot;";
        else if (c == '\f') out += u' ';
        else if (c == 0xFEFF) return; // shows nothing
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            out += QChar::ReplacementCharacter;
        else out += QChar(c);
    }

    void NewTag(bool end)
    {
        end_ = end;
        name_.clear();
        hasHref_ = false;
        inHref_ = false;
        href_.clear();
    }

    void NewAttribute()
    {
        attributeLength_ = 0;
        attributeIsHref_ = true;
        inHref_ = false;
    }

    void AttributeNameChar(char16_t c)
    {
        static constexpr char16_t kHref[] = u"href";
        if (attributeLength_ >= 4 || c != kHref[attributeLength_]) attributeIsHref_ = false;
        if (attributeLength_ < 5) ++attributeLength_;
    }

    // A tag's first href is its link's address; later ones are dropped, as the standard drops
    // every repeated attribute.
    void EndAttributeName()
    {
        inHref_ = attributeIsHref_ && attributeLength_ == 4 && !hasHref_;
        if (inHref_) hasHref_ = true;
    }

    void ValueChar(char16_t c)
    {
        if (inHref_ && href_.size() <= kLongestAddressRead) href_ += c;
    }

    // The link's address with its character references read, as XML can hold it; empty when it
    // is longer than a browser keeps.
    QString Address() const
    {
        if (href_.size() > kLongestAddressRead) return {};
        QString raw, out;
        const char16_t* h = href_.data();
        const qsizetype n = qsizetype(href_.size());
        for (qsizetype k = 0; k < n;) {
            char32_t chars[2] = {h[k], 0};
            qsizetype taken = 1;
            if (h[k] == '&') {
                taken = ReadCharacterReference(h + k, n - k, true, chars);
                if (taken == 0) {
                    taken = 1;
                    chars[0] = '&';
                }
            } else if (QChar::isHighSurrogate(h[k]) && k + 1 < n && QChar::isLowSurrogate(h[k + 1])) {
                chars[0] = QChar::surrogateToUcs4(h[k], h[k + 1]);
                taken = 2;
            }
            k += taken;
            for (const char32_t c : chars)
                if (c != 0) raw.append(QString::fromUcs4(&c, 1));
            if (raw.size() > kLongestAddress) return {};
        }
        out.reserve(raw.size() + 16);
        for (const QChar c : raw) Put(c.unicode(), out);
        return out;
    }

    // After "</" in raw text: the name that follows is compared with the element's.
    void EndTagAhead(qsizetype i, State back)
    {
        tmpStart_ = i;
        rawReturn_ = back;
        state_ = State::RawEndTagOpen;
    }

    bool IsScript(qsizetype from, qsizetype to) const
    {
        static constexpr char16_t kScript[] = u"script";
        if (to - from != 6) return false;
        for (qsizetype k = 0; k < 6; ++k)
            if (Lower(p_[from + k]) != kScript[k]) return false;
        return true;
    }

    void Emit()
    {
        state_ = State::Data;
        // Names are kept by their whole name: "o:p" and "st1:address" are elements of their own,
        // unknown to the builder.
        std::string name;
        if (name_.empty() || qsizetype(name_.size()) > kLongestKeptName) return;
        for (const char16_t c : name_) {
            if (c >= 0x80) return;
            name += char(c);
        }
        const int id = open_.Id(name);
        if (end_) return EndTag(id);
        const OpenElements::Kind& kind = open_.KindOf(id);
        // What a browser reads raw up to its own end tag; the text of textarea and xmp is shown.
        if (kind.raw) {
            state_ = name == "script" ? State::ScriptData : State::RawText;
            rawShown_ = name == "textarea" || name == "xmp";
            rawReferences_ = name == "textarea" || name == "title";
            raw_ = name_;
            if (name == "xmp") StartTag(id);
            return;
        }
        if (kind.plaintext) {
            StartTag(OpenElements::kPre);
            state_ = State::PlainText;
            return;
        }
        StartTag(id);
    }

    void Write(std::string_view tag, bool end)
    {
        out_ += end ? u"</" : u"<";
        out_ += QLatin1StringView(tag.data(), qsizetype(tag.size()));
        out_ += u'>';
    }

    // Ends the open elements from index k up.
    void CloseFrom(qsizetype k)
    {
        while (open_.Size() > k) Write(open_.Name(open_.Pop()), true);
    }

    // The elements a start tag closes by the standard's tree rules, closed before it.
    void CloseBefore(int id)
    {
        using E = OpenElements;
        if (open_.KindOf(id).closesParagraph)
            if (const qsizetype k = open_.Find(E::kP, Scope::Button); k >= 0) CloseFrom(k);
        if (id == E::kLi || id == E::kDd || id == E::kDt)
            if (const qsizetype k = open_.ItemToClose(id == E::kLi); k >= 0) CloseFrom(k);
        if (open_.IsHeading(id) && open_.Size() > 0 && open_.IsHeading(open_.Top())) CloseFrom(open_.Size() - 1);
        if (id == E::kA)
            if (const qsizetype k = open_.Find(E::kA, Scope::Plain); k >= 0) CloseFrom(k);
        // A cell closes the cell before it, a row the row and cell, a row group all of them.
        const int level = id == E::kTd || id == E::kTh                     ? 1
                          : id == E::kTr                                   ? 2
                          : id == E::kThead || id == E::kTbody || id == E::kTfoot ? 3
                                                                           : 0;
        if (level > 0)
            if (const qsizetype k = open_.TablePartToClose(level); k >= 0) CloseFrom(k);
    }

    void StartTag(int id)
    {
        const OpenElements::Kind& kind = open_.KindOf(id);
        if (!kind.kept) return;
        CloseBefore(id);
        if (!kind.isVoid && std::size_t(open_.Size()) >= kMaxOpen) return;
        const std::string& name = open_.Name(id);
        out_ += u'<';
        out_ += QLatin1StringView(name.data(), qsizetype(name.size()));
        if (hasHref_ && id == OpenElements::kA) {
            const QString address = Address();
            if (!address.isEmpty()) {
                out_ += u" href=\"";
                out_ += address;
                out_ += u'"';
            }
        }
        out_ += u'>';
        if (!kind.isVoid) open_.Push(id);
    }

    // An end tag ends its element when that is open (and all open above it); else it is nothing,
    // but "</br>" is a line break and "</p>" an empty paragraph.
    void EndTag(int id)
    {
        if (id == OpenElements::kBr) return StartTag(id);
        const OpenElements::Kind& kind = open_.KindOf(id);
        if (!kind.kept) return;
        const qsizetype k = open_.Find(id, kind.endScope);
        if (k >= 0) return CloseFrom(k);
        // Empty paragraphs in a row show as one.
        if (id == OpenElements::kP && !out_.endsWith(u"<p></p>")) {
            StartTag(id);
            if (open_.Size() > 0 && open_.Top() == OpenElements::kP) CloseFrom(open_.Size() - 1);
        }
    }

    const QString page_;
    const char16_t* p_;
    qsizetype n_;
    KeepTag keep_;
    QString out_;
    State state_ = State::Data;
    // The tag being read.
    bool end_ = false;
    std::u16string name_;
    bool hasHref_ = false;
    bool inHref_ = false;
    std::u16string href_;
    int attributeLength_ = 0;
    bool attributeIsHref_ = false;
    // The element read raw, whether its text is shown, and where a name compared with it starts.
    std::u16string raw_;
    bool rawShown_ = false;
    bool rawReferences_ = false;
    OpenElements open_{keep_};
    State rawReturn_ = State::RawText;
    qsizetype tmpStart_ = 0;
};

} // namespace

QByteArray WritePageForReader(const QString& page, KeepTag keep) { return Writer(page, keep).Run(); }

} // namespace kx
