#include "mdef_install.h"

#include "mdef_macro_search.h"
#include "mx_macro.h"

void mdef_install_macro_search() { mx_hooks().find_definition = mdef_find_definition; }
