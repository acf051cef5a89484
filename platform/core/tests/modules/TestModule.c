// A plug-in for the module loader tests: two exports of its own, and a
// dependency whose exports must not pass for its own.
int DependencyHelper(void);

__attribute__((visibility("default"))) int ModuleAnswer(void) {
    return 42;
}
__attribute__((visibility("default"))) int ModuleCallsDependency(void) {
    return DependencyHelper();
}
int ModuleHidden(void) {
    return 1;
}
