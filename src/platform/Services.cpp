#include "platform/Services.h"

#include <QFileInfo>

namespace kx {

namespace {
ScriptedPrompter g_fallbackPrompter;
ScriptedFileDialogs g_fallbackDialogs;
RecordingShell g_fallbackShell;
SystemClock g_systemClock;
XdgUserFolders g_xdgFolders;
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

TestServices::TestServices() : saved_(g_services)
{
    g_services = Services{&prompter, &dialogs, &shell, &clock, &folders};
}

TestServices::~TestServices() { g_services = saved_; }

} // namespace kx
