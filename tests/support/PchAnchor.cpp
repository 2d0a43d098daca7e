// An empty program: the target that owns the test framework's precompiled header, which every
// test program reuses.
int main() { return 0; }
