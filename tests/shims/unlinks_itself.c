// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

/* Preloaded into tarmiq: before main, removes the program file TQ_UNLINK, as an upgrade that
   replaces the program while it runs does; then, when TQ_FOLDER_TO_FILE names the program's
   folder, puts a file where that folder was; when TQ_DECOY is set, puts another file where the
   kernel's name for the removed program points: TQ_UNLINK followed by " (deleted)". */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void RemoveProgram(void) {
  const char* path = getenv("TQ_UNLINK");
  const char* folder = getenv("TQ_FOLDER_TO_FILE");
  if (path != NULL) unlink(path);
  if (folder != NULL && rmdir(folder) == 0) close(open(folder, O_WRONLY | O_CREAT, 0644));
  char decoy[PATH_MAX];
  if (path != NULL && getenv("TQ_DECOY") != NULL &&
      snprintf(decoy, sizeof decoy, "%s (deleted)", path) < (int)sizeof decoy) {
    close(open(decoy, O_WRONLY | O_CREAT, 0755));
  }
}
