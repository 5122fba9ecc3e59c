// The server's own build: fault points cost a call and do nothing. The tests'
// fault-injecting server links its own definition instead (this file then
// stays out of the link, being the only one that defines it).
#include "platform/fault_point.h"

namespace platform {

void faultPoint(const char*, FaultPhase) {}

}  // namespace platform
