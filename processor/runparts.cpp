// The run's state pointed at the objects its owner holds.
#include "processor/runparts.h"

void PointRunAt(RunParts* parts, RunState* run) {
  run->route = &parts->route;
  run->ticNames = &parts->ticNames;
  run->report = &parts->report;
}
