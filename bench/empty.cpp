// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// A program that does nothing: what starting and ending a process built like tarmiq costs, the
// floor the usage screen is measured against.
int main() { return 0; }
