/*
 * Each of the three dialog calls appends a Request naming its kind ("open", "save" or "folder"),
 * then takes the next answer from the front of answers. When the queue is empty the call returns
 * nullopt, which is a cancel.
 */
#include "common/doubles/ScriptedFileDialogs.h"

namespace kx {

std::optional<QString> ScriptedFileDialogs::Next()
{
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<QString> ScriptedFileDialogs::OpenFile(const QString& title, const QString& initDir,
                                                     const QString& filter)
{
    // An open request leaves fileName empty, and its overwrite stays at the default DialogAsks.
    requests.push_back({"open", title, initDir, {}, filter});
    return Next();
}

std::optional<QString> ScriptedFileDialogs::SaveFile(const QString& title, const QString& initDir,
                                                     const QString& fileName, const QString& filter,
                                                     Overwrite overwrite)
{
    requests.push_back({"save", title, initDir, fileName, filter, overwrite});
    return Next();
}

std::optional<QString> ScriptedFileDialogs::ChooseFolder(const QString& title, const QString& initDir)
{
    requests.push_back({"folder", title, initDir, {}, {}});
    return Next();
}

} // namespace kx
