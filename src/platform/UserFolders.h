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

// From the XDG folders; tests steer it with HOME and XDG_* variables.
class XdgUserFolders : public UserFolders {
public:
    QString GetShellFolder(const QString& name) const override;
};

} // namespace kx
