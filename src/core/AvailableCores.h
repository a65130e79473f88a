#pragma once
// The cores this process may run on (its affinity, else the machine's), at
// least 1: how many threads or worker processes are worth starting.
int AvailableCores();
