// The system's one worker thread: started at normal priority with the default stack, running
// at once, never joined.
#pragma once

using WorkerThreadProc = unsigned (*)(void* parameter);

// Starts `proc(parameter)` on a new detached thread. False when no thread could be made.
bool AfxBeginThread(WorkerThreadProc proc, void* parameter);
