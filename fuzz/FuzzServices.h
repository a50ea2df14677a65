#pragma once

#include "FuzzSupport.h"
#include "services/core/DiskQueue.h"

namespace fuzz {

// One input of a target that reaches the services: sets up (setUp) and, once the input is done,
// waits for the disk jobs it posted (a failed download's line in the day log). libFuzzer ends the
// process with exit() between two inputs, and a job still running then meets Qt's globals while
// they are torn down.
class ServicesInput
{
public:
    ServicesInput() { setUp(); }
    ~ServicesInput() { diskqueue::drain(); }
    ServicesInput(const ServicesInput &) = delete;
    ServicesInput &operator=(const ServicesInput &) = delete;
};

} // namespace fuzz
