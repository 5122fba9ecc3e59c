// Test child: writes its arguments (argument zero first), one per line, to the
// file named by BVX_ARGS_OUT (appending) or else to standard output, and
// exits with the number of arguments.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("BVX_ARGS_OUT");
    std::FILE* file = out ? std::fopen(out, "a") : stdout;
    if (!file) return 100;
    for (int i = 0; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    if (file != stdout) std::fclose(file);
    return argc;
}
