// Replaces the C++ runtime's verbose terminate handler, which the runtime links into every
// program that throws. Here it would never run (RunTarmiq catches every exception), yet it drags
// in the runtime's demangler: a third of the program's size and two hundred relocations that
// the loader would process at every start.

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
