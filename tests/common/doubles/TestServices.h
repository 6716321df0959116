#pragma once
// The platform services' doubles, installed together for the lifetime of a test.
#include "common/doubles/FixedClock.h"
#include "common/doubles/RecordingShell.h"
#include "common/doubles/ScriptedFileDialogs.h"
#include "common/doubles/ScriptedPrompter.h"
#include "platform/Services.h"

namespace kx {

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
