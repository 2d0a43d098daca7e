// An empty program: the target that owns a precompiled header: the test framework's, which every
// test program reuses, or the benchmarks' (tests/CMakeLists.txt).
int main() { return 0; }
