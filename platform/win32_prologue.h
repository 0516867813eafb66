// Given to the files of the Windows build whose libraries' headers bring
// windows.h (wxWidgets, libarchive), before their first line: windows.h's
// macros would rename the platform layer's functions (MessageBox to
// MessageBoxW ...) in the files that include them after it. Taking windows.h
// first and dropping those macros keeps the names as the layer declares
// them; windows.h is not read a second time.
#pragma once

#include <windows.h>

#undef MessageBox
#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef GetProfileString
#undef GetProfileInt
#undef WriteProfileString
#undef ReplaceFile
