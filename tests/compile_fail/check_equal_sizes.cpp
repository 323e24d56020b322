// Must not compile: the same comparison as C++.
#include "check_equal_sizes.c"
