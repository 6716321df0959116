#pragma once
// A shell that opens and starts nothing, and records what it was asked.
#include "platform/Shell.h"

#include <vector>

namespace kx {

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
