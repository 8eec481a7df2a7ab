/* A tree library for the older build's binding tests: every entry the
 * union-tree builder binds, but no GetPackTab; built with STUB_NO_TABLES,
 * a GetPackTab that finds no coding tables. */
#include <stdint.h>

#define STUB __attribute__((visibility("default")))

STUB const int8_t* CodeToPosition(const uint8_t* key, void* position) {
    (void)key;
    (void)position;
    return 0;
}
STUB int32_t PackPosition(const void* position, uint8_t* key) {
    (void)position;
    key[0] = 1;
    return 1;
}
STUB void* CreateTree(const char* name, int32_t budget, int32_t number) {
    (void)name;
    (void)budget;
    (void)number;
    return 0;
}
STUB void* OpenTree(const char* name, int32_t budget, uint8_t readOnly, int32_t number) {
    (void)name;
    (void)budget;
    (void)readOnly;
    (void)number;
    return 0;
}
STUB void CloseTree(void* tree) {
    (void)tree;
}
STUB int32_t Add(void* tree, const uint8_t* key, int32_t length) {
    (void)tree;
    (void)key;
    (void)length;
    return 0;
}
STUB const uint8_t* Search(void* tree, const uint8_t* key, int32_t length, int32_t* dataLength) {
    (void)tree;
    (void)key;
    (void)length;
    *dataLength = 0;
    return 0;
}
STUB void AddInfo(void* tree, const uint8_t* data, int32_t length) {
    (void)tree;
    (void)data;
    (void)length;
}
#ifdef STUB_NO_TABLES
STUB const uint32_t* GetPackTab(void) {
    return 0;
}
#endif
