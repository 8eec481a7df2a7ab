/* The public header compiles as C; built with the tests. */
#include "vq20gm.h"

int vq20gm_header_is_c(VQGM_Game* game) {
    VQGM_Element element = {0};
    VQGM_GameData data = {0};
    return GameNextElement(game, &element) + GameGetPointers(game, &data);
}
