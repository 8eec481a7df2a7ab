/*
 * Defines Weight as a constant 2; programs calling it must link this source.
 */
#include "lower/TThing.h"

int TThing::Weight() const {
    return 2;
}
