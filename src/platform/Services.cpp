/*
 * Keeps the one service table the program reads through Svc(), and the helpers built on it. Until
 * its members are replaced, the table points at unattended services defined here that show nothing
 * and refuse every request, along with the system clock and the XDG folders. OpenWithDesktop,
 * MayReplace and AskSaveTarget reach the user only through the current prompter, dialogs and
 * shell, so they use whatever is installed.
 */
#include "platform/Services.h"

#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kx {

namespace {

// The services in place until real ones are installed: nobody is there to answer.
class UnattendedPrompter : public Prompter {
public:
    Answer Ask(const QString&, const QString&, Buttons buttons, Icon) override { return DefaultAnswer(buttons); }
    std::optional<QString> Input(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
};

class UnattendedFileDialogs : public FileDialogs {
public:
    std::optional<QString> OpenFile(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> SaveFile(const QString&, const QString&, const QString&, const QString&,
                                    Overwrite) override
    {
        return std::nullopt;
    }
    std::optional<QString> ChooseFolder(const QString&, const QString&) override { return std::nullopt; }
};

class UnattendedShell : public Shell {
public:
    bool Open(const QString&) override { return false; }
    bool Start(const QString&, const QStringList&) override { return false; }
};

UnattendedPrompter g_fallbackPrompter;
UnattendedFileDialogs g_fallbackDialogs;
UnattendedShell g_fallbackShell;
SystemClock g_systemClock;
XdgUserFolders g_xdgFolders;
// These objects have static storage, so the pointers stay valid for the whole run; Svc() hands out
// this table by non-const reference, which is how its members get replaced.
Services g_services{&g_fallbackPrompter, &g_fallbackDialogs, &g_fallbackShell, &g_systemClock,
                    &g_xdgFolders};
} // namespace

Services& Svc() { return g_services; }

bool OpenWithDesktop(const QString& pathOrUrl)
{
    const bool web = pathOrUrl.startsWith("http://") || pathOrUrl.startsWith("https://");
    if (!web && !QFileInfo::exists(pathOrUrl)) {
        Svc().prompter->Message("'" + pathOrUrl + "' cannot be opened: it does not exist.", {}, Icon::Warning);
        return false;
    }
    if (Svc().shell->Open(pathOrUrl)) return true;
    Svc().prompter->Message("'" + pathOrUrl +
                                "' cannot be opened: no program on this computer is set up to open it "
                                "(the desktop's opener, xdg-open, is missing or failed).",
                            {}, Icon::Warning);
    return false;
}

bool MayReplace(const QString& path, const QString& boxTitle)
{
    if (!QFileInfo::exists(path)) return true;
    return Svc().prompter->AskYesNo(path + " already exists.\nDo you want to replace it?", boxTitle, Icon::Warning);
}

std::optional<QString> AskSaveTarget(const QString& title, const QString& initDir, const QString& fileName,
                                     const QString& filter, const QString& boxTitle, const QString& openDataFile,
                                     const SaveTarget& target)
{
    return AskSaveTarget(title, initDir, fileName, filter, boxTitle, QStringList{openDataFile}, target);
}

std::optional<QString> AskSaveTarget(const QString& title, const QString& initDir, const QString& fileName,
                                     const QString& filter, const QString& boxTitle, const QStringList& openDataFiles,
                                     const SaveTarget& target)
{
    QString dir = initDir, name = fileName;
    for (;;) {
        // CallerAsks keeps the dialog from asking about overwriting: that question belongs to the
        // file target produces, which may not be the name chosen.
        const std::optional<QString> chosen = Svc().dialogs->SaveFile(title, dir, name, filter, Overwrite::CallerAsks);
        if (!chosen || chosen->isEmpty()) return std::nullopt;
        // The file written in the end: a save writes a file of its own, then renames it to this.
        const QString file = target ? target(*chosen) : *chosen;
        // SameFile is false for a file that does not exist yet, so a new name never counts as an
        // open data file.
        const bool open = std::any_of(openDataFiles.begin(), openDataFiles.end(),
                                      [&](const QString& data) { return SameFile(file, data); });
        if (open) {
            Svc().prompter->Message(file + " is the data file that is open. Choose another name for the export.",
                                    boxTitle, Icon::Warning);
        } else if (MayReplace(file, boxTitle)) {
            return file;
        }
        // The dialog comes back at the chosen name, not the target: with a target that adds
        // ".csv", choosing /home/u/out reopens in /home/u with the name out.
        const QFileInfo again(*chosen);
        dir = again.absolutePath();
        name = again.fileName();
    }
}

} // namespace kx
