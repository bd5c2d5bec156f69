#pragma once
// The operating system's number of the calling thread, for log lines.

// The kernel's thread id of the calling thread.
long long CurrentThreadId();
// True on the process's first thread (its thread id is the process id).
bool IsMainThread();
