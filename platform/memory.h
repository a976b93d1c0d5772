#pragma once
// How this process's heap gives freed memory back to the system.
namespace platform {

// For a run that builds large structures, frees them and builds again, many
// times over (the checks of a map): the heap grows in large steps and keeps
// what it frees for the run, instead of handing it back to the system and
// faulting it in again page by page. Nothing changes where the heap has no
// such setting.
void KeepFreedMemoryForTheRun();

}  // namespace platform
