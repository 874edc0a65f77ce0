#ifndef UTIL_H
#define UTIL_H

#define MAX_ITEMS 16

struct item {
    int id;
    const char *name;
};

typedef struct item item_t;

int item_find(const item_t *items, int count, int id);

#endif
