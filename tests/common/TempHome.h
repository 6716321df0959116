/*
 * Saves HOME and three XDG variables at construction, then points HOME and two of the XDG
 * variables into the temporary folder and unsets XDG_DOCUMENTS_DIR. The destructor puts each
 * variable back, and removes any that were unset before.
 */
#pragma once
// A fresh HOME with its own XDG folders for the lifetime of a test.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace kx::test {

class TempHome {
public:
    TempHome()
    {
        // Whether a variable was set is stored apart from its value, so a variable that was set to
        // an empty string comes back set rather than removed.
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
            saved_.push_back({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~TempHome()
    {
        for (const auto& s : saved_) {
            if (s.set) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
    }
    QString Path() const { return dir.path(); }
    QString Documents() const { return dir.path() + "/Documents"; }
    QString AppData() const { return dir.path() + "/.local/share/kestrix"; }

    QTemporaryDir dir;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

} // namespace kx::test
