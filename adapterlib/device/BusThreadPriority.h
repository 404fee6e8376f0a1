// The simulated bus stands for hardware, whose timing does not depend on the host's load: its
// thread runs ahead of the process's normal threads where the system allows (real-time round robin
// at the lowest priority on Linux, the highest normal priority on Windows), and at normal priority
// where it does not. Its passes are short and it sleeps between them, so it starves nobody.
#pragma once

void raiseBusThreadPriority();
