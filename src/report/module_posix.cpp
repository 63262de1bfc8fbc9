// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/module.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

// The ELF header the linker places at the start of the program's image.
extern "C" [[gnu::visibility("hidden")]] const char __ehdr_start[];

// Everything here may run in a signal handler that ends the run: system calls and the program's
// own buffers only, nothing that allocates or locks.
namespace tarmiq {
namespace {

const char* invocation_name = nullptr;

// Room for the longest path the system gives, and for what /proc/self/maps writes before it.
using PathBuffer = char[PATH_MAX + 128];

// The running program's file: its path, and its inode once known, with its device where that
// can be compared with what stat gives (0 otherwise).
struct ProgramFile {
  std::string_view path;
  ino_t inode = 0;
  dev_t device = 0;
};

std::uintptr_t ImageStart() { return reinterpret_cast<std::uintptr_t>(__ehdr_start); }

// Whether the kernel started the program's own file, so that /proc/self/exe is it. The kernel
// gives the loader's base (AT_BASE) only to a program that names a loader; started through the
// loader ("ld.so PROGRAM"), it ran the loader, which names none. (The loader rewrites other
// entries for the program it loads, never this one.)
bool StartedByTheKernel() { return getauxval(AT_BASE) != 0; }

// Reads one line of /proc/self/maps ("START-END PERMISSIONS OFFSET DEVICE INODE   PATH"); gives
// the file it names when its range holds address. The device there is the file system's own,
// which an overlay file system does not show to stat: it is not kept.
bool ReadMapping(std::string_view line, std::uintptr_t address, ProgramFile& file) {
  const char* const end = line.data() + line.size();
  std::uintptr_t start = 0, stop = 0;
  auto field = std::from_chars(line.data(), end, start, 16);
  if (field.ec != std::errc() || field.ptr == end || *field.ptr != '-') return false;
  field = std::from_chars(field.ptr + 1, end, stop, 16);
  if (field.ec != std::errc() || address < start || address >= stop) return false;
  // Past the permissions, the offset and the device to the inode.
  const char* cursor = field.ptr;
  for (int spaces = 0; cursor != end && spaces < 4; ++cursor) spaces += *cursor == ' ';
  unsigned long inode = 0;
  field = std::from_chars(cursor, end, inode);
  if (field.ec != std::errc()) return false;
  cursor = std::find_if(field.ptr, end, [](char character) { return character != ' '; });
  if (cursor == end || *cursor != '/') return false;
  file = {{cursor, static_cast<std::size_t>(end - cursor)}, inode};
  return true;
}

// Undoes the one escape /proc/self/maps writes into a path, "\012" for a line feed, in place;
// gives the path's new length. A name that holds those four characters itself cannot be told
// from one with a line feed there: the kernel escapes nothing else, not even a backslash.
std::size_t DecodeMapsPath(char* path, std::size_t length) {
  constexpr std::string_view kLineFeed = "\\012";
  std::string_view rest(path, length);
  char* written = path;
  // Each copy moves bytes towards the start, which std::copy allows over its own range.
  for (std::size_t found; (found = rest.find(kLineFeed)) != std::string_view::npos;) {
    written = std::copy_n(rest.data(), found, written);
    *written++ = '\n';
    rest.remove_prefix(found + kLineFeed.size());
  }
  return static_cast<std::size_t>(std::copy(rest.begin(), rest.end(), written) - path);
}

// Gives the file the program's image was mapped from, as /proc/self/maps names it, decoded,
// with its path in path; false when there is no /proc or no line for the image fits path.
bool MappedImage(PathBuffer& path, ProgramFile& file) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return false;
  // Whole lines are read out of path; a line longer than path is passed over.
  std::size_t held = 0;
  bool found = false, skipping = false;
  for (ssize_t count; !found && (count = read(maps, path + held, sizeof path - held)) > 0;) {
    held += static_cast<std::size_t>(count);
    char* line = path;
    for (char* line_end; !found && (line_end = std::find(line, path + held, '\n')) != path + held;) {
      found = !skipping && ReadMapping({line, static_cast<std::size_t>(line_end - line)}, ImageStart(), file);
      skipping = false;
      if (!found) line = line_end + 1;
    }
    if (!found && line == path && held == sizeof path) {
      held = 0;
      skipping = true;
    } else if (!found) {
      held = static_cast<std::size_t>(std::copy(line, path + held, path) - path);
    }
  }
  close(maps);
  if (found) {
    char* const start = const_cast<char*>(file.path.data());
    file.path = {start, DecodeMapsPath(start, file.path.size())};
  }
  return found;
}

// The file the kernel started, as /proc/self/exe names it; false when it cannot tell. Its inode
// is left to WithoutDeletedMark, which alone needs it.
bool ExecutableFile(PathBuffer& path, ProgramFile& file) {
  const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0 || length >= PATH_MAX) return false;
  file.path = {path, static_cast<std::size_t>(length)};
  return true;
}

// Gives the inode and device of the running program's file into file, when its inode is not
// known yet; false when they cannot be told. Opened, not stat'ed by name: under qemu-user only an
// open of /proc/self/exe reaches the emulated program rather than the emulator.
bool KnowIdentity(ProgramFile& file) {
  if (file.inode != 0) return true;
  const int descriptor = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  const bool known = fstat(descriptor, &status) == 0;
  close(descriptor);
  if (known) {
    file.inode = status.st_ino;
    file.device = status.st_dev;
  }
  return known;
}

// The kernel marks a program file removed or replaced while it runs, as an upgrade does, by
// " (deleted)" after its path. The mark goes when no file of that name is there (nor, maybe,
// its folder) or the file there is another; a file there that is the running program is named
// so itself. When the program's own file cannot be told, a file there is taken for it.
std::string_view WithoutDeletedMark(ProgramFile& file) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!file.path.ends_with(kDeleted)) return file.path;
  // The path lies in a buffer with room after it for its terminating NUL.
  const_cast<char*>(file.path.data())[file.path.size()] = '\0';
  struct stat status;
  if (stat(file.path.data(), &status) == 0 &&
      (!KnowIdentity(file) ||
       (status.st_ino == file.inode && (file.device == 0 || status.st_dev == file.device)))) {
    return file.path;
  }
  return file.path.substr(0, file.path.size() - kDeleted.size());
}

}  // namespace

void RememberInvocationName(const char* name) { invocation_name = name; }

std::string_view ModuleFileName() {
  static PathBuffer path;
  ProgramFile file;
  std::string_view name;
  // Started through the loader, the program's file is the one its header was mapped from.
  if (StartedByTheKernel() ? ExecutableFile(path, file) : MappedImage(path, file)) {
    name = WithoutDeletedMark(file);
  } else if (invocation_name != nullptr) {
    // No /proc, or a path longer than it gives: the name the program was started by.
    name = invocation_name;
  }
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return name.empty() ? "tarmiq" : name;
}

std::uint32_t CodeOffset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - ImageStart());
}

}  // namespace tarmiq
