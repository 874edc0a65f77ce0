// The records that depend on a declaration (reference kind 11): adding the
// token numbers held in the reference work buffer, each once.
#pragma once

#include "dbm_records.h"

// Adds the buffered token numbers that the token's kind-11 record does not
// hold yet; the number added (0 when none was new or on failure).
int tkn_add_referrers(TokenRecord* record);
