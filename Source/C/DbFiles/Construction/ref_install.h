// Start-up wiring of reference and name resolution: every operation of the
// entity chains, declaration search and import, macro-definition search,
// use counting, statement scan and statement collection is put behind the
// hooks of the layers that call it. Run once after the database tables are
// made and before the first file is parsed; running it again changes nothing.
#pragma once

void refs_install_hooks();
