// A library put before the C library (LD_PRELOAD) that says on the standard error each write to
// the process's environment and how many threads the process had then:
//   zv-env-write-watch: setenv NAME, 2 threads
// and, as the program starts, "zv-env-write-watch: watching the environment, 1 thread".
// setenv and unsetenv are safe only while no other thread reads the environment: glibc's
// setenv moves the array of variables to a larger one and frees the old one, under a reader
// that walks it. The desktop tests run the player with it and find every write made alone.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int Threads()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// One line in one write, so that lines of two threads never mix.
void Say(const char* call, const char* name)
{
    char line[512];
    const int threads = Threads();
    const int n = std::snprintf(line, sizeof line, "zv-env-write-watch: %s %.*s, %d thread%s\n", call,
                                int(std::strcspn(name, "=")), name, threads, threads == 1 ? "" : "s");
    if (n > 0)
        (void)!write(2, line, std::min(size_t(n), sizeof line - 1));
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Said once, as the program starts: the watch is in place.
__attribute__((constructor)) void SayWatching()
{
    Say("watching", "the environment");
}

extern "C" {

__attribute__((visibility("default"))) int setenv(const char* name, const char* value, int replace)
{
    Say("setenv", name);
    return Next<int (*)(const char*, const char*, int)>("setenv")(name, value, replace);
}

__attribute__((visibility("default"))) int unsetenv(const char* name)
{
    Say("unsetenv", name);
    return Next<int (*)(const char*)>("unsetenv")(name);
}

__attribute__((visibility("default"))) int putenv(char* text)
{
    Say("putenv", text);
    return Next<int (*)(char*)>("putenv")(text);
}

__attribute__((visibility("default"))) int clearenv()
{
    Say("clearenv", "");
    return Next<int (*)()>("clearenv")();
}
}
