// storeadmin's --help: an overview, and a page per verb that a site administrator can
// follow without other documents.
#pragma once

#include "storeadmin/admin_command_line.h"

// The overview for Verb::None, else the verb's own page.
const char* HelpText(Verb verb);
