// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// Starts a program with the standard output a Windows caller can hand it, for the fault tests:
//
//   launcher MODE ERROR_FILE PROGRAM [ARGUMENTS...]
//
// MODE gives the program's standard output: "none" (no handle), "invalid"
// (INVALID_HANDLE_VALUE), "read-only" (a handle to the program's own file, opened for reading
// only) or "closed-pipe" (a pipe whose read end is already closed). Its standard error goes to
// ERROR_FILE, created anew, or nowhere for "-"; it has no standard input. The rest of the
// launcher's command line, from PROGRAM on, is the program's command line as it stands. Ends
// with the program's exit status, or 250 when it cannot be started.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

// Gives the command line after its first count tokens (blank-separated, quotes honoured).
const char* SkipTokens(const char* line, int count) {
  for (; count > 0; --count) {
    while (*line == ' ' || *line == '\t') ++line;
    bool quoted = false;
    for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
      if (*line == '"') quoted = !quoted;
    }
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

// Gives the text of the next token at line, unquoted, in buffer.
void NextToken(const char* line, char* buffer, std::size_t size) {
  line = SkipTokens(line, 0);
  std::size_t length = 0;
  bool quoted = false;
  for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
    if (*line == '"') quoted = !quoted;
    else if (length + 1 < size) buffer[length++] = *line;
  }
  buffer[length] = '\0';
}

}  // namespace

int main() {
  const char* const line = GetCommandLineA();
  char mode[32];
  char error_file[MAX_PATH];
  char program[MAX_PATH];
  NextToken(SkipTokens(line, 1), mode, sizeof mode);
  NextToken(SkipTokens(line, 2), error_file, sizeof error_file);
  NextToken(SkipTokens(line, 3), program, sizeof program);

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE output = nullptr;
  if (std::strcmp(mode, "invalid") == 0) {
    output = INVALID_HANDLE_VALUE;
  } else if (std::strcmp(mode, "read-only") == 0) {
    output = CreateFileA(program, GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING, 0,
                         nullptr);
  } else if (std::strcmp(mode, "closed-pipe") == 0) {
    HANDLE read_end = nullptr;
    if (!CreatePipe(&read_end, &output, &inherited, 0)) return 250;
    CloseHandle(read_end);
  } else if (std::strcmp(mode, "none") != 0) {
    return 250;
  }
  HANDLE error = nullptr;
  if (std::strcmp(error_file, "-") != 0) {
    error = CreateFileA(error_file, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (error == INVALID_HANDLE_VALUE) return 250;
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = error;
  char command_line[4096];
  const char* const rest = SkipTokens(line, 3);
  if (std::strlen(rest) >= sizeof command_line) return 250;
  std::strcpy(command_line, rest);
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 250;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 250;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
