// Not a test: tst_ProgramFiles copies it into folders of its choosing and runs it there. It writes
// what the window's program would find from its own folder into the file named by its one argument,
// one UTF-8 line each: the program's folder, where the statement goes, where the help is.
#include "ProgramFiles.h"
#include "Utf8Path.h"

#include <fstream>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    std::ofstream out(std::filesystem::path(argv[1]), std::ios::binary);
    for (const std::filesystem::path& place : {ProgramDirectory(), StatementFileForThisProgram(), HelpFileForThisProgram()})
        out << Utf8FromPath(place) << '\n';
    return out ? 0 : 1;
}
