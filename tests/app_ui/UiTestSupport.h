#pragma once
// A fresh user (HOME and XDG folders in a temporary folder) and fresh program values per test.
#include "core/AppState.h"
#include "common/TempHome.h"
#include "platform/Services.h"

#include <QString>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kx::test {

class FreshUser {
public:
    FreshUser();
    ~FreshUser();

    QString Home() const { return home_.Path(); }
    QString AppData() const { return home_.AppData(); }
    QString Documents() const { return home_.Documents(); }

    // Writes a file (parent folders made), text as given.
    void Write(const QString& path, const QByteArray& bytes) const;
    // The configuration before the first start; without it the installed one is used.
    void WriteConfig(const QByteArray& text) const { Write(AppData() + "/config.cfg", text); }

private:
    TempHome home_;
};

QString ReadText(const QString& path);

} // namespace kx::test
