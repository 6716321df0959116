#include "platform/Services.h"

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

TestServices::TestServices() : saved_(g_services)
{
    g_services = Services{&prompter, &dialogs, &shell, &clock, &folders};
}

TestServices::~TestServices() { g_services = saved_; }

} // namespace kx
