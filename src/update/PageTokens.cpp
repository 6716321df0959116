#include "update/PageTokens.h"

#include <string>

namespace kx {

namespace {

bool IsLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char16_t Lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; }
// The standard reads the page with each CR as a line feed.
bool IsTagSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The tokenizer's states, by the standard's names ("script data escaped dash" and so on); the
// states inside a comment that only tell its errors apart are left out, as they end it in the
// same place.
enum class State {
    Data,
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
    // RCDATA and RAWTEXT (title, textarea, style) alike: character references are the page's own.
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

// A local name the builder may keep is short; a longer one is kept by none.
constexpr qsizetype kLongestKeptName = 16;

class Writer {
public:
    Writer(const QString& page, KeepTag keep) : p_(reinterpret_cast<const char16_t*>(page.utf16())), n_(page.size()), keep_(keep)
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
                } else {
                    i += Text(i);
                }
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
    QByteArray Done() { return out_.toUtf8(); }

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

    // One unit of text or of a link's address, as XML can hold it.
    void Put(char16_t c)
    {
        if (c == '<') out_ += u"&lt;";
        else if (c == '>') out_ += u"&gt;";
        else if (c == '"') out_ += u"&quot;";
        else if (c == '\f') out_ += u' ';
        else if (c == 0xFEFF) return; // shows nothing
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            out_ += QChar::ReplacementCharacter;
        else out_ += QChar(c);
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
        if (inHref_) href_ += c;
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
        const auto colon = name_.find(u':');
        const bool prefixed = colon != std::u16string::npos;
        const std::u16string_view local = prefixed ? std::u16string_view(name_).substr(colon + 1) : name_;
        if (!end_ && !prefixed) {
            // What a browser reads raw up to its own end tag.
            if (name_ == u"script" || name_ == u"style" || name_ == u"title" || name_ == u"textarea") {
                state_ = name_ == u"script" ? State::ScriptData : State::RawText;
                rawShown_ = name_ == u"textarea";
                raw_ = name_;
                return;
            }
        }
        if (!prefixed && (name_ == u"script" || name_ == u"style" || name_ == u"title")) return;
        if (local.empty() || qsizetype(local.size()) > kLongestKeptName) return;
        std::string ascii;
        for (const char16_t c : local) {
            if (c >= 0x80) return;
            ascii += char(c);
        }
        if (!keep_(ascii)) return;
        out_ += end_ ? u"</" : u"<";
        if (prefixed) out_ += u"x:";
        out_ += QLatin1StringView(ascii.data(), qsizetype(ascii.size()));
        if (!end_ && hasHref_ && ascii == "a") {
            out_ += u" href=\"";
            for (qsizetype k = 0; k < qsizetype(href_.size()); ++k) {
                const char16_t c = href_[size_t(k)];
                if (QChar::isHighSurrogate(c) && k + 1 < qsizetype(href_.size()) && QChar::isLowSurrogate(href_[size_t(k + 1)])) {
                    out_ += QChar(c);
                    out_ += QChar(href_[size_t(++k)]);
                } else {
                    Put(c);
                }
            }
            out_ += u'"';
        }
        out_ += u'>';
    }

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
    State rawReturn_ = State::RawText;
    qsizetype tmpStart_ = 0;
};

} // namespace

QByteArray WritePageForReader(const QString& page, KeepTag keep) { return Writer(page, keep).Run(); }

} // namespace kx
