// The recorded original name made safe to use as a file name: a signed
// file decides what its block says, so the name may hold folders, "..",
// control bytes or nothing at all.
#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The file name to give the original recovered from the signed file at
// `checkedPath`, whose block recorded `recordedName`: only the name's last
// path component ('/' and '\\' both separate). When that is empty, "." or
// "..", holds a control byte (0x00 to 0x1F, 0x7F) or is no plain file name
// of this system (platform::PlainFileName: on Windows a stream, a device,
// a final dot or blank, < > : " | ? *), the checked file's own name less its
// last extension is used instead ("report.txt.sig" gives "report.txt"), and
// when that too is unusable, "original". The result is never empty, never
// "." or "..", and holds no separator and no control byte.
std::string SafeOriginalName(std::string_view recordedName, std::string_view checkedPath);

}  // namespace qlx
