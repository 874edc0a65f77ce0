#include "util.h"

int item_find(const item_t *items, int count, int id)
{
    int i;
    for (i = 0; i < count; i++) {
        if (items[i].id == id)
            return i;
    }
    return -1;
}
