#pragma once
// The real platform services over Qt's dialogs and desktop services. Every box and dialog gets
// an owner window where the program shows one: a box without owner is a window of its own.
#include "platform/Services.h"

class QWidget;

namespace kx {

class QtPrompter : public Prompter {
public:
    Answer Ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override;
    std::optional<QString> Input(const QString& prompt, const QString& title, const QString& initial,
                                 bool masked) override;
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> OpenFile(const QString& title, const QString& initDir,
                                    const QString& filter) override;
    std::optional<QString> SaveFile(const QString& title, const QString& initDir,
                                    const QString& fileName, const QString& filter,
                                    Overwrite overwrite = Overwrite::DialogAsks) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& initDir) override;
};

class DesktopShell : public Shell {
public:
    bool Open(const QString& pathOrUrl) override;
    bool Start(const QString& program, const QStringList& args) override;
};

// Puts the real prompter, dialogs, shell, system clock and XDG folders in place.
void InstallProductionServices();

} // namespace kx
