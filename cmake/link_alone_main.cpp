// The program of a link-alone check (cmake/link_alone.cmake). Weak, so that
// a library with a main of its own (the test main) links as well.
__attribute__((weak)) int main() { return 0; }
