// The reinstall launch's routines of the other parts.
#include "shell/launch_run_parts.h"

#include "engine/launch/reinstall_launch.h"
#include "foundation/context.h"
#include "reporting/odesli_mail.h"

namespace zuna {

LaunchRunParts launchRunParts()
{
    LaunchRunParts parts;
    parts.OdesliMail = [](Context &ctx) { reporting::OdesliMail(ctx, {launch::getRverze(ctx), {}}); };
    return parts;
}

} // namespace zuna
