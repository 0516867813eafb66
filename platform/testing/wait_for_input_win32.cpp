// A program for tests that runs until its standard input ends, so that a
// test can keep a program of its own running (and its .exe held as Windows
// holds a running program's file) for as long as it keeps the pipe open.
#include "platform/utf16_win32.h"  // windows.h, without the macros that hide our names

int main() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  return 0;
}
