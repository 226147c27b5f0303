// "zovek notify": each LINK (or one) gets a netmail message with the areas
// it is connected to and those it may connect to, as %QUERY and %LIST answer
// them, so that a link learns what it has without asking.
#pragma once

#include "model/config.h"
#include "processor/run.h"
#include "toolbox/address.h"

// Posts the notice to every LINK of config, or to only when given, into
// config->mail; a notice that cannot be stored is logged and counted in
// run->localFailed. 0 when only is no LINK (logged, nothing sent), else 1.
int NotifyLinks(const ConfigSettings* config, RunState* run, const FidoAddress* only);
