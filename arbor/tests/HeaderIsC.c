/* The public header compiles as C; built with the tests. */
#include "arbor.h"

int arbor_header_is_c(ARBOR_Tree* tree) {
    ARBOR_MoveStat stat = {0};
    ARBOR_Position position = {{0}, 0, 0, 15, 0};
    uint8_t key[32];
    AddMoveStat(tree, &stat);
    return PackPosition(&position, key) + Add(tree, key, 1);
}
