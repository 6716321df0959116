#pragma once
// The platform services in use. The program installs the real ones at start; tests install doubles.
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "platform/UserFolders.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace kx {

struct Services {
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    const Clock* clock = nullptr;
    const UserFolders* folders = nullptr;
};

// Never has null members. Until the real services are installed (the program does that first
// thing; a tool may never do it) nothing is shown or started: a box gets the answer that changes
// nothing (Ok, No or Cancel), an input box and a file dialog are cancelled, and the shell opens
// and starts nothing, reporting that it could not.
Services& Svc();

// Opens a folder, a document or a web page with the desktop's program for it. When that cannot
// happen (a local path that does not exist, no desktop program available) the user is told why,
// and false is returned.
bool OpenWithDesktop(const QString& pathOrUrl);

// True when path may be written: it does not exist, or the user agrees in the program's box to
// replace it ("<path> already exists. Do you want to replace it?", boxTitle as its title).
bool MayReplace(const QString& path, const QString& boxTitle = {});

// The file a save writes for the name chosen in the dialog.
using SaveTarget = std::function<QString(const QString& chosen)>;

// Asks for a name with the save dialog and returns the file that name writes (target, or the name
// itself); std::nullopt when cancelled. An export never writes over the data file it is made from:
// when that file is openDataFile, however named (SameFile), the user is told so ("<path> is the
// data file that is open. Choose another name for the export.") before any other question. When
// the file exists the replace question is asked about it. After the refusal, or No to the
// question, the dialog comes back at the chosen name, as a save dialog does.
std::optional<QString> AskSaveTarget(const QString& title, const QString& initDir, const QString& fileName,
                                     const QString& filter, const QString& boxTitle, const QString& openDataFile,
                                     const SaveTarget& target = {});
// The same where more than one data file is open: a window made from one file, while another
// became the current file, refuses both alike.
std::optional<QString> AskSaveTarget(const QString& title, const QString& initDir, const QString& fileName,
                                     const QString& filter, const QString& boxTitle, const QStringList& openDataFiles,
                                     const SaveTarget& target = {});

} // namespace kx
