// A process's temporary files, and what a killed process left behind.
//
// A program registers each temporary file it makes; the files are removed at
// normal exit and when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process
// (the handler only unlinks paths stored beforehand, then lets the signal
// take its default course). Names carry the owner's process id
// ("<program>-<pid>-XXXXXX", "<file>.saving-<pid>-XXXXXX",
// "<file>.tmp-<pid>-XXXXXX"), so that the next start of a program can tell a
// leftover of a process that no longer exists from a file still in use.
#pragma once

#include <sys/types.h>  // pid_t

#include <string>
#include <string_view>

namespace qlx::platform {

// Installs the removal at exit and the signal handlers (once per process).
// A signal that is ignored at that moment (nohup) is left ignored.
// catchInterrupt false leaves SIGINT to the program, whose own handler calls
// DieOfSignal when it decides to end.
void InstallTempFileCleanup(bool catchInterrupt = true);

// Creates a new empty file "<folder><program>-<pid>-XXXXXX" readable by its
// owner only, and registers it. Its path, or "" on failure (errno says why).
std::string CreateTempFile(const std::string& folder, std::string_view program);
// A private file in memory for data that is written and read back at once
// (a check's certificate data): a path to it ("/proc/self/fd/N") that opens
// and truncates like any file but never touches a disk nor appears in a
// folder, and goes with the process. "" where the system has no such file.
std::string CreateMemoryFile(std::string_view name);
// Registers / forgets a file this process created. Registering fails (false)
// when every slot is taken or the path is too long to store.
bool RegisterTempFile(const std::string& path);
void ForgetTempFile(const std::string& path);
// Unlinks a registered file now and forgets it.
void RemoveTempFile(const std::string& path);

// Async-signal-safe: unlinks every registered file.
void RemoveTempFilesNow() noexcept;
// Async-signal-safe: unlinks every registered file, then ends the process by
// `sig` with its default action.
void DieOfSignal(int sig) noexcept;

// "<pid>-" of this process: what goes after the program's name or the marker.
std::string PidTag();
// True while a process with this id exists (also one we may not signal).
bool ProcessExists(pid_t pid);

// Removes from `folder` every file whose name begins with `prefix` and ends
// in `marker`, a process id, "-" and six characters, when that process no
// longer exists. Returns how many were removed.
int RemoveStaleFiles(const std::string& folder, std::string_view prefix, std::string_view marker);
// The leftovers of a program's temporary files in `folder`
// ("<program>-<pid>-XXXXXX").
int RemoveStaleTempFiles(const std::string& folder, std::string_view program);
// ---- the record of a run's temporary files
// A run that dies without a chance to clean up (SIGKILL, a crash, a power
// cut) leaves its temporary files wherever it made them: beside an output
// the user named, too. So each run that calls StartTempFileRecord keeps a
// record of the files CreateTempFile makes, one file per run in
// TempFileRecordFolder() named by the process id and its start time (a pid
// alone is handed out again), and removes it at its end. The next start of
// any of the user's programs removes what the records of dead runs list.
//
// A record lies in the user's folder and is read as hostile: only a name
// made by CreateTempFile, with the record's own process id, whose file is
// still the very one recorded (device and inode), reached without passing a
// symbolic link and owned by this user, is ever removed.

// $XDG_STATE_HOME/quillseal/runs/ (default ~/.local/state/...); on Windows
// %LOCALAPPDATA%\quillseal\runs\, the files named by volume and file index.
std::string TempFileRecordFolder();
// Removes what the records of dead runs list (and those records), then starts
// this run's record (once per process; call after InstallTempFileCleanup,
// whose exit and signal handlers remove it). Returns how many files were
// removed. A caller that removes them later itself, beside its own work
// (RemoveTempFilesOfDeadRuns), passes false: only the record is started.
int StartTempFileRecord(bool removeDeadRunsFirst = true);
// Only the first half: the files of dead runs and their records.
int RemoveTempFilesOfDeadRuns();
// The start time of process `pid`, 0 when there is no such process or it
// cannot be told: clock ticks since boot on POSIX, the creation time itself
// (100 ns ticks) on Windows.
unsigned long long ProcessStartTime(pid_t pid);

// The leftovers of killed saves: "<list>.saving-<pid>-XXXXXX" beside the
// Trusted List and "*.tmp-<pid>-XXXXXX" in the registry folder.
int RemoveStaleSaveFiles(const std::string& trustListPath);

}  // namespace qlx::platform
