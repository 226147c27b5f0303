// zovek: the TIC processor and, started with "amgr", the area manager.
#include "processor/driver.h"

int main(int argc, char** argv) { return RunZovek(argc, argv); }
