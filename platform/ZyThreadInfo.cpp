/*
 * Compares the kernel's thread id, read by a direct system call, with the process id.
 */
#include "platform/ZyThreadInfo.h"

#include <sys/syscall.h>
#include <unistd.h>

long long CurrentThreadId() { return static_cast<long long>(::syscall(SYS_gettid)); }

bool IsMainThread() { return CurrentThreadId() == static_cast<long long>(::getpid()); }
