// A library that the test module depends on.
__attribute__((visibility("default"))) int DependencyOnly(void) {
    return 7;
}
__attribute__((visibility("default"))) int DependencyHelper(void) {
    return 35;
}
