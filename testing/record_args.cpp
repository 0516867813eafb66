// Test helper: record_args RECORD [ARG...] writes each ARG on its own line
// into RECORD (through RECORD.part and a rename, so that a reader never
// sees half of it): the program a test registers where the verifier
// starts another one (a browser).
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::filesystem::path record = std::filesystem::u8path(argv[1]);
  std::filesystem::path part = record;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    for (int i = 2; i < argc; ++i) out << argv[i] << '\n';
    if (!out) return 1;
  }
  std::error_code failed;
  std::filesystem::rename(part, record, failed);
  return failed ? 1 : 0;
}
