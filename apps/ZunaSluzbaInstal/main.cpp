// ZunaSluzbaInstal: the service installer tool's entry.
#include "foundation/build_stamp.h"

#include <iostream>

int main()
{
    // The first line of every run is the build stamp.
    std::cout << zuna::buildStamp() << '\n';
    return 0;
}
