// On Windows, Explorer reads the verb's registry keys itself: there are no
// entries besides them to write or remove.
#include "platform/verb_entries.h"

namespace qlx::platform {

std::vector<VerbEntry> VerbEntries(const std::string&) { return {}; }
std::vector<std::string> VerbEntryPaths() { return {}; }
std::vector<std::string> WriteVerbEntries(const std::string&) { return {}; }
bool RemoveVerbEntries() { return true; }

}  // namespace qlx::platform
