#pragma once
// A fresh user (HOME and XDG folders in a temporary folder) and fresh program values per test.
#include "app/AppState.h"
#include "platform/Services.h"

#include <QString>
#include <QTemporaryDir>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kx::test {

class FreshUser {
public:
    FreshUser();
    ~FreshUser();

    QString Home() const { return dir_.path(); }
    QString AppData() const { return dir_.path() + "/.local/share/kestrix"; }
    QString Documents() const { return dir_.path() + "/Documents"; }

    // Writes a file (parent folders made), text as given.
    void Write(const QString& path, const QByteArray& bytes) const;
    // The configuration before the first start; without it the installed one is used.
    void WriteConfig(const QByteArray& text) const { Write(AppData() + "/config.cfg", text); }

private:
    QTemporaryDir dir_;
    QByteArray saved_[4];
    bool had_[4] = {};
};

QString ReadText(const QString& path);

} // namespace kx::test
