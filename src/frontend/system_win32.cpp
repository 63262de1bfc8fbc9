/*
 * Connects the program's output streams and failure reports to the Win32 API. Each sink keeps only
 * the identifier of a standard handle and fetches the handle at every use, so nothing is opened or
 * closed here. Write gives 0 or a Windows error number, while ModuleFileName and CodeOffset tell a
 * report where its failure arose.
 */
#include "frontend/system.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>

// The image header the linker places at the start of the program's image.
extern "C" const IMAGE_DOS_HEADER __ImageBase;

namespace tarmiq {
namespace {

class HandleSink final : public OutputSink {
 public:
  explicit constexpr HandleSink(DWORD which) : which_(which) {}

  bool IsConsole() override { return GetFileType(Handle()) == FILE_TYPE_CHAR; }

  int Write(std::string_view bytes) override {
    const HANDLE handle = Handle();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    while (!bytes.empty()) {
      DWORD written = 0;
      // WriteFile counts in 32 bits, so longer text goes out in pieces of at most 1 GiB.
      const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(handle, bytes.data(), count, &written, nullptr)) {
        return static_cast<int>(GetLastError());
      }
      // A stream that takes nothing would be retried forever.
      if (written == 0) return ERROR_WRITE_FAULT;
      bytes.remove_prefix(written);
    }
    return 0;
  }

  // WriteFile reports every failure at the write itself.
  int Close() override { return 0; }

 private:
  HANDLE Handle() const { return GetStdHandle(which_); }

  DWORD which_;
};

constinit HandleSink standard_output(STD_OUTPUT_HANDLE);
constinit HandleSink standard_error(STD_ERROR_HANDLE);

}  // namespace

OutputSink& StandardOutput() { return standard_output; }

OutputSink& StandardError() { return standard_error; }

std::string_view ModuleFileName() {
  // Static because the returned view points into it.
  static std::array<char, MAX_PATH + 1> path;
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), MAX_PATH);
  if (length == 0) return "TARMIQ.EXE";
  const std::string_view full(path.data(), length);
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  return full.substr(full.find_last_of("\\/") + 1);
}

// An image loaded at 0x140000000 gives 0x1234 for address 0x140001234, wherever the loader puts
// it.
std::uint32_t CodeOffset(const void* address) {
  if (address == nullptr) return 0;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

}  // namespace tarmiq
