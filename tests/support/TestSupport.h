// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace zvtest {

// A fresh folder under /tmp, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A word for the shell: s in single quotes.
std::string ShellQuote(const std::string& s);
// Runs a shell command; answers its standard output and sets *exitCode (-1 when the command
// could not be started or did not end normally).
std::string RunCommand(const std::string& command, int* exitCode);

// Runs Debian's python3 on a script (given as text) with arguments; answers its stdout.
// Fails the current test when the interpreter exits with an error.
std::string RunPython(const std::string& script, const std::vector<std::string>& args = {});
bool HavePythonModule(const char* module);

// GNU binutils as oracles for machine code. HaveBinutils says whether as and objdump are there.
bool HaveBinutils();
// Assembles Intel-syntax lines ("addps xmm0,[ebp+0x1040]") with `as --32` (or --64) and
// answers the bytes of the .text section.
std::vector<BYTE> GasAssemble(const std::string& intelLines, bool bits64 = false);
// Disassembles bytes with `objdump -D -b binary -m i386 -M intel`; answers one line per
// instruction: "<hex offset>: <mnemonic and operands>" with spacing collapsed.
std::vector<std::string> ObjdumpIntel(const std::vector<BYTE>& bytes);

std::vector<BYTE> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes);
std::string Hex(const std::vector<BYTE>& bytes);

}  // namespace zvtest
