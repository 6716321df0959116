#pragma once
// The user's Documents ("Personal") and per-user data ("AppData") folders.
#include <QString>

namespace kx {

class UserFolders {
public:
    virtual ~UserFolders() = default;
    // Empty text for an unknown name, never a failure.
    virtual QString GetShellFolder(const QString& name) const = 0;
};

// Why the XDG folder list (user-dirs.dirs in the user's configuration folder) is passed over:
// a named pipe, a device, a folder or a file of more than 1 MB there. Qt reads that file with an
// ordinary open, which a pipe would hold for good. Empty when it is a plain file or missing.
QString UserDirsProblem();

// From the XDG folders; tests steer it with HOME and XDG_* variables. A user-dirs.dirs that
// UserDirsProblem refuses counts as missing: the Documents folder is then ~/Documents.
class XdgUserFolders : public UserFolders {
public:
    QString GetShellFolder(const QString& name) const override;
};

} // namespace kx
