// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The least a program can do to answer tarmiq's question: read the host name, resolve it,
// compare the first address with a prefix. Its cost is the floor a query is measured against.
// Usage: floor PREFIX; exit status 0 when the address begins with PREFIX.
#include <arpa/inet.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char name[128];
  if (argc < 2 || gethostname(name, sizeof name) != 0) return 2;
  const hostent* entry = gethostbyname(name);
  if (entry == nullptr || entry->h_addr_list[0] == nullptr) return 2;
  char address[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, entry->h_addr_list[0], address, sizeof address);
  return strncmp(address, argv[1], strlen(argv[1])) == 0 ? 0 : 1;
}
