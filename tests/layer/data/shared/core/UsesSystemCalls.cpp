#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
