#include <stdio.h>
#include "util.h"

static item_t g_items[MAX_ITEMS] = {
    {1, "one"},
    {2, "two"},
};

int main(void)
{
    int at = item_find(g_items, 2, 2);
    switch (at) {
    case -1:
        puts("not found");
        break;
    default:
        printf("found %s\n", g_items[at].name);
        break;
    }
    return 0;
}
