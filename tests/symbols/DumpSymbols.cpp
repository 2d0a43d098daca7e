// zv_dump_symbols: prints the dump of every symbol of the library (format in SymbolDump.h),
// or of the ids given as arguments.
#include <cstdio>
#include <cstdlib>

#include "symbols/SymbolDump.h"
#include "symbols/SymbolLibrary.h"

int main(int argc, char** argv)
{
    const CSymbolLibrary& library = SymbolLibrary();
    if (argc == 1) {
        std::fputs(DumpSymbolLibrary(library).c_str(), stdout);
        return 0;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const CSymbol* symbol = library.GetSymbol(std::atoi(argv[i]));
        if (symbol) {
            std::printf("%s\n", DumpSymbol(*symbol).c_str());
        } else {
            std::fprintf(stderr, "no symbol %s\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
