// Given to every file of the Windows build that uses wxWidgets, before its
// first line (see platform/win32_prologue.h).
#pragma once

#include "platform/win32_prologue.h"
