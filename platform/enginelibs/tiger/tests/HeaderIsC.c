/* The engine library's header compiles as C; built with the tests. */
#include "vqtiger.h"

int vqtiger_header_is_c(void) {
    uint8_t board[CT_BOARD_SIZE] = {0};
    CT_GetPos(board);
    return CT_Err() + board[260];
}
