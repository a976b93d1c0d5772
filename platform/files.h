#pragma once
// File-system operations the programs need, and nothing more.
#include <string>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "platform/status.h"

namespace platform {

// Path separator of this platform, and whether a character is any separator.
char Separator();
bool IsSeparator(char c);

// The running program's own full path, read whole into path. A failure
// (path left empty) carries the system's words in its SystemError: on Linux
// a path longer than the system gives out reads "File name too long".
Status ExecutablePath(std::string& path);
// The user's home folder, for a leading "~/" in a settings file: $HOME on
// POSIX; empty on Windows, where a settings file names no home folder, and
// when HOME is unset.
std::string HomeDirectory();

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Whether path names a file that reading comes to the end of: a regular file,
// not a directory, a device or a pipe.
bool IsRegularFile(const std::string& path);
// The size in bytes of the regular file at path, asked of the system once;
// -1 when path names no regular file (see IsRegularFile).
std::int64_t RegularFileSize(const std::string& path);
// What tells one version of a file from another (its size, modification time
// and identity), to see whether a program wrote it; empty when no file is there.
std::string FileVersion(const std::string& path);
// The version of a regular file whose last change lies a second or more in
// the past, in a form that any later change of its bytes, its name's target
// or its rights alters (the change time, which no program can set back, is
// part of it); empty when there is no such file, when it changed lately (a
// second change in the same tick of the file system's clock could leave the
// same times), and on Windows, whose write times a program can set back.
// A result known by it may stand for the file's bytes in a later run.
std::string SettledFileVersion(const std::string& path);
// Whether path, with every symbolic link in it followed, names a file inside
// directory, or the directory itself (resolved the same way); the resolved path goes to
// *resolved. False when either cannot be resolved (path does not exist).
bool ResolvesInside(const std::string& path, const std::string& directory,
                    std::string* resolved = nullptr);
// Whether following relative (a path below directory) may lead out of it: a
// part of it is a symbolic link, is "..", or cannot be looked at, or relative
// is absolute. False means directory + relative lies inside directory, which
// ResolvesInside would say at much greater cost. (Windows: always true.)
bool MayLeadOut(const std::string& directory, const std::string& relative);
// Creates the last level of a directory path only; a failure (it exists, or
// the system refuses) names the path and why, in the system's words.
Status CreateDirectory(const std::string& path);
bool DeleteFile(const std::string& path);

// Full paths of the regular files in directory (which ends in a separator or is
// empty for the current directory) whose name ends in extension (".mmd"),
// compared without regard to case; sorted by name without regard to case.
std::vector<std::string> FindFiles(const std::string& directory, const std::string& extension);

// Whether an existing file at path may be replaced (it is no directory and not
// read-only); success for a path where no file exists yet. The failure names
// path, and its SystemError says why ("is a directory").
Status IsWritableTarget(const std::string& path);
// A unique temporary path beside path, for a file that replaces it:
// ".NAME.velloran-tmp-PID-N" in the same directory. The first time a run asks
// for a directory, the leftovers there of runs that were killed are removed
// (RemoveStaleTemporaries).
std::string TemporaryPathFor(const std::string& path);
// Removes the temporary files in directory (empty: the current one) that a
// velloran program made and left behind: named as TemporaryPathFor names them,
// older than this run, of a process that no longer runs. Returns how many.
int RemoveStaleTemporaries(const std::string& directory);
// Moves temporary over target in one step; the failure names target, with
// the system's text.
Status ReplaceFile(const std::string& temporary, const std::string& target);
// Where a file replaced at path is written: path itself or, when path is a
// symbolic link (or a chain of them), the file it leads to, so that the
// link stays and the file behind it is replaced.
std::string ReplacementTarget(const std::string& path);
// Writes bytes to a temporary file beside path and renames it over path
// (over the file a link at path leads to); the failure names the file
// replaced, with the system's text, and leaves it as it was.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);
// Asks the system to start putting length bytes of the stream's file from
// offset on the disk, without waiting for it: a large file written in pieces
// is then not put there all at once when it is renamed over the one it
// replaces. The stream's bytes up to there must have left its buffer
// (unbuffered, or flushed). A request only: where the system takes none,
// nothing happens.
void StartWriteback(std::FILE* stream, std::int64_t offset, std::int64_t length);
// Reads a whole file into bytes (left as they were on a failure). The
// failure names path, and its SystemError says why ("No such file or
// directory"; a device or a pipe: "Invalid argument").
Status ReadFile(const std::string& path, std::string& bytes);

// The text of the last system error (errno).
std::string LastErrorText();

}  // namespace platform

namespace platform {
// The file name of a program on this platform ("client", or "client.exe").
std::string ProgramName(const std::string& base);
// The default game map directory for a settings directory (ending in a separator).
std::string DefaultTargetDirectory(const std::string& settings_directory);
// Joins relative path parts with this platform's separator: "..", "maps", "S2".
std::string JoinRelative(std::initializer_list<const char*> parts);
}  // namespace platform

namespace platform {
// A path as messages show it: ".." and "." parts resolved lexically
// ("/q2/tools/velloran/bin/../maps/" shows as "/q2/tools/velloran/maps/").
// Only for showing: the programs go on using paths as configured.
std::string DisplayPath(const std::string& path);
// Whether a path is relative to the current directory: no root directory
// ("/", "\\") and no drive ("C:") of its own. The empty path is not.
bool IsRelativePath(const std::string& path);
}  // namespace platform
