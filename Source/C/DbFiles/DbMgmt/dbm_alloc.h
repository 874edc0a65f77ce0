// Notice of blocks freed through db_free, for what is kept beside a block
// under its address (and must not be taken for that of a later block at the
// same address). One watcher: db_free calls it, before freeing, for every
// block passed to db_watch_free since, and now and then for another block
// (the watcher tells its own blocks).
#pragma once

using DbFreeWatcher = void (*)(const void* block);
void db_set_free_watcher(DbFreeWatcher watcher);
void db_watch_free(const void* block);
