// The program of a library's link check (cmake/component.cmake): the library
// is linked whole beside it, so each of its symbols must be found in the
// libraries it names.
int main() { return 0; }
