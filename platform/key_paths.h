// The registry key-path routines (existence, creation, shell verbs,
// deletion) that the verifier, the setup program and the install log's
// removal engine share, with the Windows routines' result codes.
#pragma once

#include <string>

#include "platform/registry.h"

namespace qlx::platform {

// Key paths: levels separated by "\\"; at most 1999 characters are used
// and a final "\\" is dropped, except for OpenPathCreate's path.
// 1 the key exists, 0 a level is missing, -99 empty path.
int KeyPathExists(RootKey root, const std::string& path);
// Every level of `path` must exist (-103 otherwise); creates or opens `name`
// under the last one (-104 on failure) and hands it back in `key`; 0 on success.
int OpenPathCreate(RootKey root, const std::string& path, const std::string& name,
                   RegKey* key);
// Creates or updates HKCR "*\shell\<verb>" (default value `menuText`) and its
// "command" subkey (default value `command`). 0; -100 menu text not set, -101
// command not set, -103 a level cannot be opened, -104 a key cannot be created.
int RegisterShellVerb(const std::string& verb, const std::string& menuText,
                      const std::string& command);
// Deletes the last level of `path` from the level before it: 0 deleted, -99
// empty path, -101 a level above it is missing, -102 the deletion failed
// (missing, has subkeys, root not writable).
int DeleteKeyPath(RootKey root, const std::string& path);
// The key that DeleteKeyPath(root, path) deletes when every level above it
// exists: its levels joined, empty ones dropped (they open the same key
// again), so "K1\\\\K2" and "\\K1\\K2" both name "K1\\K2". Empty when the
// path names no key (empty, or its last level is empty).
std::string KeyPathTarget(const std::string& path);

}  // namespace qlx::platform
