#pragma once
// File dialogs that hand out scripted paths.
#include "platform/FileDialogs.h"

#include <deque>
#include <vector>

namespace kx {

// Hands out scripted paths in order (std::nullopt = cancel) and records each request.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Request {
        QString kind, title, initDir, fileName, filter;
        Overwrite overwrite = Overwrite::DialogAsks;
    };
    std::deque<std::optional<QString>> answers;
    std::vector<Request> requests;

    std::optional<QString> OpenFile(const QString& title, const QString& initDir,
                                    const QString& filter) override;
    std::optional<QString> SaveFile(const QString& title, const QString& initDir,
                                    const QString& fileName, const QString& filter,
                                    Overwrite overwrite = Overwrite::DialogAsks) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& initDir) override;

private:
    std::optional<QString> Next();
};

} // namespace kx
