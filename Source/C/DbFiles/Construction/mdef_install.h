// Puts the macro-definition search of the token layer behind the macro
// expansion's definition hook.
#pragma once

void mdef_install_macro_search();
