// A program that does nothing: what starting and ending a process built like tarmiq costs, the
// floor the usage screen is measured against.
int main() { return 0; }
