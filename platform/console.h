// A command-line program's standard streams and its Ctrl+C, the same on
// every system: text is UTF-8 inside; on Windows a console is written in
// UTF-16 (WriteConsoleW) and a pipe or file gets the UTF-8 bytes unchanged
// (no line-end conversion either), and standard input is read as bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qlx::platform {

// The standard streams' descriptors.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Whether the descriptor is a terminal (a console on Windows).
bool IsTerminal(int fd);

// The program's arguments in UTF-8 (on Windows taken from the UTF-16
// command line, which the narrow argv cannot hold unchanged).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Windows: the program's command line as the system passed it, after the
// program's own token (quoted, or up to the first blank) and the blanks
// after it, in UTF-8 and otherwise unchanged. POSIX has argv alone: nullopt.
std::optional<std::string> CommandLineTail();

// Makes standard output and error carry the program's UTF-8 bytes as they
// are (Windows: binary mode, no CR added, and a console shown UTF-8);
// nothing to do on POSIX.
void PrepareStandardStreams();

// Writes `text` to standard output; 0, or the errno of the failure.
int WriteStandardOutput(const std::string& text);
// 0, or the errno of the failure.
int FlushStandardOutput();
// Bytes read from standard input, 0 at its end, -1 with errno on failure.
long long ReadStandardInput(void* buffer, std::size_t size);

// Calls `handler` on Ctrl+C (SIGINT), interrupted reads and writes carrying
// on; an interrupt ignored by whoever started the program stays ignored.
void CatchInterrupt(void (*handler)(int));

}  // namespace qlx::platform
