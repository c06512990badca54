// The program window's services with nobody at the screen: a fixed clock,
// and scripted message boxes and file dialogs (the dialogs cancel until given
// an answer).
#pragma once

#include "app/main_form.h"
#include "log/stamp_clock.h"
#include "tests/support/scripted_prompts.h"

namespace ampertrace::testing
{

struct ScriptedServices {
    FixedStampClock clock{StampText{"2024-05-03", "14:07:09"}};
    ScriptedPrompts prompts;
    ScriptedDialog mainDialog;
    ScriptedDialog dataDialog;

    MainForm::Services services()
    {
        MainForm::Services services;
        services.mainDialog = &mainDialog;
        services.dataDialog = &dataDialog;
        services.prompts = &prompts;
        services.clock = &clock;
        return services;
    }
};

} // namespace ampertrace::testing
