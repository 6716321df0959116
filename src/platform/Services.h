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

// Never has null members: unset ones fall back to scripted doubles and the system clock.
Services& Svc();

// Opens a folder, a document or a web page with the desktop's program for it. When that cannot
// happen (a local path that does not exist, no desktop program available) the user is told why,
// and false is returned.
bool OpenWithDesktop(const QString& pathOrUrl);

// Installs doubles for the lifetime of a test and restores the previous set afterwards.
class TestServices {
public:
    TestServices();
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    ScriptedPrompter prompter;
    ScriptedFileDialogs dialogs;
    RecordingShell shell;
    FixedClock clock;
    XdgUserFolders folders;

private:
    Services saved_;
};

} // namespace kx
