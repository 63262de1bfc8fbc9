/* Preloaded into tarmiq: before main, removes the program file TQ_UNLINK, as an upgrade that
   replaces the program while it runs does. */
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void RemoveProgram(void) {
  const char* path = getenv("TQ_UNLINK");
  if (path != NULL) unlink(path);
}
