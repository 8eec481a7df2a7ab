/*
 * Size reads no member and answers 1 for every object.
 */
#include "lower/TThing.h"

int TThing::Size() const {
    return 1;
}
