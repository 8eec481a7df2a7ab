/* A library for the loader's tests: two plain entries and nothing else. */
__attribute__((visibility("default"))) int CT_Init(void) {
    return 42;
}
__attribute__((visibility("default"))) int Name(int x) {
    return x + 1;
}
