// libFuzzer target for the trust.db reader. Build with clang:
//   cmake -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//         -DQLX_FUZZ=ON -DQLX_SANITIZE=ON -DQLX_BUILD_TESTS=OFF \
//         -DQLX_COMPONENTS="platform;crypto;signing;trust"
//   ninja -C build-fuzz trust_db_fuzz
//   build-fuzz/bin/trust_db_fuzz -max_len=4096 CORPUS_DIR trust/fuzz/seeds
//
// Each input is read from memory and, as a file, by TrustedList::Load. What
// must hold: no crash and no allocation beyond the input's size; a list read
// whole survives a write and a second read unchanged; Load shows the
// unreadable-file box exactly when the reading failed, and the mismatch
// warning exactly when the code did not match, and nothing else.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/messagebox.h"
#include "trust/trust_db.h"
#include "trust/trusted_list.h"

namespace {

std::string gFile;
int gUnreadableBoxes = 0;
int gWarningBoxes = 0;
int gOtherBoxes = 0;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "trust_db_fuzz: %s\n", what);
  std::abort();
}

void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
  qlx::TrustMap map;
  std::size_t records = 0;
  const int rc = qlx::ReadTrustDb(data, size, map, &records);
  if (map.Count() > records) Fail("more items than records read");
  if (rc != qlx::kTrustDbOk) return;
  const std::string image = qlx::WriteTrustDb(map);
  qlx::TrustMap back;
  std::size_t backRecords = 0;
  if (qlx::ReadTrustDb(reinterpret_cast<const unsigned char*>(image.data()), image.size(), back,
                       &backRecords) != qlx::kTrustDbOk) {
    Fail("a written list does not read back");
  }
  if (backRecords != map.Count() || back.Count() != map.Count()) Fail("round trip changed the count");
  for (const auto& [key, item] : map) {
    const qlx::TrustItem* again = back.Lookup(key);
    if (again == nullptr || !(*again == item)) Fail("round trip changed an item");
  }
  if (qlx::WriteTrustDb(back).size() != image.size()) Fail("round trip changed the size");
}

void CheckLoad(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(gFile.c_str(), "wb");
  if (f == nullptr) Fail("cannot write the input file");
  if (size && std::fwrite(data, 1, size, f) != size) Fail("cannot write the input file");
  std::fclose(f);
  gUnreadableBoxes = gWarningBoxes = gOtherBoxes = 0;
  qlx::TrustedList list;
  const qlx::ListLoadResult r = list.Load(gFile);
  if (!r.fileFound || !r.codeChecked) Fail("the input file was not loaded");
  if (gOtherBoxes != 0) Fail("an unexpected box");
  if (gWarningBoxes != (r.codeMatched ? 0 : 1)) Fail("mismatch warning not shown once");
  if (gUnreadableBoxes != (r.readResult == qlx::kTrustDbOk ? 0 : 1)) Fail("unreadable box not shown once");
  if (list.Count() > r.itemsRead) Fail("more items than records read");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/trust_db_fuzz.XXXXXX";
  if (mkdtemp(dir) == nullptr) Fail("mkdtemp");
  // A private registry: the fuzzer never touches the user's settings.
  setenv("QLX_REGISTRY_DIR", (std::string(dir) + "/registry").c_str(), 1);
  gFile = std::string(dir) + "/trust.db";
  qlx::platform::SetMessageBoxImpl([](const qlx::platform::MessageBoxRequest& box) {
    if (box.title == qlx::kListUnreadableTitle) {
      ++gUnreadableBoxes;
    } else if (box.title == qlx::kListModifiedTitle) {
      ++gWarningBoxes;
    } else {
      ++gOtherBoxes;
    }
    return qlx::platform::MbAnswer::Ok;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckRoundTrip(data, size);
  CheckLoad(data, size);
  return 0;
}
