#include "test_main.h"

#include <cstdlib>

// exit, not return: exit handlers run and standard output is flushed with
// the driver's status.
int main(int argc, char **argv)
{
    std::exit(TestMain(argc, argv));
}
