#pragma once
// Open, save and folder dialogs. std::nullopt means the user cancelled.
#include <QString>
#include <optional>

namespace kx {

// Who asks before an existing file is replaced: the save dialog, or the caller after it (a caller
// that may still change the name, say by adding an extension, asks about the name it will write).
// Either way the question is the program's own, in its plain box (MayReplace): the dialog's own box
// would read the name as HTML, whose pictures name files to load.
enum class Overwrite { DialogAsks, CallerAsks };

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> OpenFile(const QString& title, const QString& initDir,
                                            const QString& filter) = 0;
    // initDir is the folder the dialog opens in; fileName the name it proposes there (a bare name).
    virtual std::optional<QString> SaveFile(const QString& title, const QString& initDir,
                                            const QString& fileName, const QString& filter,
                                            Overwrite overwrite = Overwrite::DialogAsks) = 0;
    virtual std::optional<QString> ChooseFolder(const QString& title, const QString& initDir) = 0;
};

} // namespace kx
