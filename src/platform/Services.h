#pragma once
// The platform services in use. The program installs the real ones at start; tests install doubles.
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "platform/UserFolders.h"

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

} // namespace kx
