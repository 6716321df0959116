#pragma once
// Text for KML (XML) documents: escaping of outside text, and a buffered byte sink that writes a
// document piece by piece to a device without holding it whole.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

class QIODevice;

namespace kx {

// Appends text as UTF-8 fit for element content and attribute values: "&", "<", ">", '"' and "'"
// become their entities; control characters (C0 and C1, tab and line ends included), the
// non-characters U+FFFE/U+FFFF and lone surrogates are dropped. Nothing else is changed, so no
// text can close an element, open markup or end a CDATA section.
void AppendXmlEscaped(QByteArray& out, QStringView text);
QByteArray XmlEscaped(QStringView text);

// Collects bytes and passes them to the device in large blocks. The first failed write is kept;
// later writes are dropped.
class KmlSink {
public:
    explicit KmlSink(QIODevice* device, qsizetype blockSize = 1 << 20);
    ~KmlSink() = default;
    KmlSink(const KmlSink&) = delete;
    KmlSink& operator=(const KmlSink&) = delete;

    KmlSink& operator<<(std::string_view bytes)
    {
        buf_.append(bytes);
        if (qsizetype(buf_.size()) >= block_) Flush();
        return *this;
    }
    KmlSink& operator<<(QByteArrayView bytes) { return *this << std::string_view(bytes.data(), size_t(bytes.size())); }
    KmlSink& operator<<(const QByteArray& bytes) { return *this << std::string_view(bytes.data(), size_t(bytes.size())); }
    KmlSink& operator<<(const std::string& bytes) { return *this << std::string_view(bytes); }
    KmlSink& operator<<(const char* text) { return *this << std::string_view(text); }
    KmlSink& operator<<(char c)
    {
        buf_.push_back(c);
        return *this;
    }
    // Blanks for indentation.
    KmlSink& Indent(int n)
    {
        buf_.append(size_t(n), ' ');
        return *this;
    }
    // Writes what is buffered; false once any write has failed.
    bool Flush();
    bool Failed() const { return failed_; }
    QString ErrorString() const { return error_; }

private:
    QIODevice* dev_;
    qsizetype block_;
    std::string buf_;
    bool failed_ = false;
    QString error_;
};

} // namespace kx
