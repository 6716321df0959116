#pragma once
// Opening folders, documents and web pages with their usual program, and starting programs.
#include <QString>
#include <QStringList>
#include <vector>

namespace kx {

class Shell {
public:
    virtual ~Shell() = default;
    // A local path (folder or document) or an http(s) address.
    virtual bool Open(const QString& pathOrUrl) = 0;
    // Starts a program directly, never through a command interpreter.
    virtual bool Start(const QString& program, const QStringList& args) = 0;
};

class RecordingShell : public Shell {
public:
    std::vector<QString> opened;
    std::vector<QStringList> started; // program first, then its arguments
    bool result = true;
    bool Open(const QString& pathOrUrl) override
    {
        opened.push_back(pathOrUrl);
        return result;
    }
    bool Start(const QString& program, const QStringList& args) override
    {
        started.push_back(QStringList{program} + args);
        return result;
    }
};

} // namespace kx
