#pragma once
// Opening folders, documents and web pages with their usual program, and starting programs.
#include <QString>
#include <QStringList>

namespace kx {

class Shell {
public:
    virtual ~Shell() = default;
    // A local path (folder or document) or an http(s) address.
    virtual bool Open(const QString& pathOrUrl) = 0;
    // Starts a program directly, never through a command interpreter.
    virtual bool Start(const QString& program, const QStringList& args) = 0;
};

} // namespace kx
