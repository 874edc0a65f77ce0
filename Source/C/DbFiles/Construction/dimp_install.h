// Installs the construction's operations behind the hooks of the token
// layer's declaration search, import and macro-definition search.
#pragma once

void dimp_install_hooks();
