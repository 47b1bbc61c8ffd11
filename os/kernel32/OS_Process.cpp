/*
 * Covers shared memory, descriptors, the environment and child processes. A shared block is an
 * anonymous memory file whose descriptor is close-on-exec, so a child receives it only when the
 * spawn call lists it. Children are started either with inherited output or with their standard
 * output on a pipe, which is read until its end before the child is waited for. A child is reaped
 * by whichever call first sees that it ended, so its exit status can be collected once.
 */
#include "os/kernel32/OS_Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/kernel32/OS_Output.h"

extern char** environ;

int OS_SharedMemory_Create(size_t size, int* handle) {
    int fd = memfd_create("tavell-shared-block", MFD_CLOEXEC);
    if (fd < 0) return errno;
    // A new memory file has length zero; this gives it its size, and the new bytes read as zero.
    if (ftruncate(fd, off_t(size)) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    *handle = fd;
    return 0;
}

int OS_SharedMemory_Map(int handle, size_t size, void** address) {
    struct stat st;
    if (handle < 0 || fstat(handle, &st) != 0) return handle < 0 ? EBADF : errno;
    // Mapping past the end of the object would fault on first access.
    if (!S_ISREG(st.st_mode) || st.st_size < off_t(size)) return EINVAL;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (p == MAP_FAILED) return errno;
    *address = p;
    return 0;
}

void OS_SharedMemory_Unmap(void* address, size_t size) {
    if (address) munmap(address, size);
}

void OS_Handle_SetNotInherited(int handle) {
    int flags = fcntl(handle, F_GETFD);
    if (flags >= 0) fcntl(handle, F_SETFD, flags | FD_CLOEXEC);
}

void OS_Handle_Close(int handle) {
    if (handle >= 0) close(handle);
}

// A variable that is set but empty gives true with "", which keeps it distinct from an unset one,
// where the output is left untouched.
bool OS_GetEnvironmentVariable(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = v;
    return true;
}

// Replaces an existing value. Children started afterwards see the change, because both spawn calls
// pass on the current environment.
void OS_SetEnvironmentVariable(const char* name, const char* value) { setenv(name, value, 1); }

void OS_RemoveEnvironmentVariable(const char* name) { unsetenv(name); }

int OS_Process_Spawn(const char* path, const std::vector<std::string>& arguments, const char* workingDirectory,
                     const std::vector<int>& inheritHandles, int* processId) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers refer to the caller's strings, which must stay unchanged until the spawn
    // returns. The path is not added to them, so the first argument has to be the program name the
    // child expects as argv[0].
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int e = posix_spawn_file_actions_init(&actions)) return e;
    int result = 0;
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the child only.
    for (int h : inheritHandles)
        if (!result) result = posix_spawn_file_actions_adddup2(&actions, h, h);
    if (!result && workingDirectory && *workingDirectory)
        result = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);
    pid_t pid = -1;
    OS_Output_Flush();  // the child shares standard output: what this process printed comes first
    // posix_spawn returns its error number directly rather than through errno.
    if (!result) result = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result) return result;
    *processId = int(pid);
    return 0;
}

// Polls without blocking. The call that finds the child ended also reaps it, so exitStatus is
// filled by that call alone; for a process that is not an unreaped child it stays unchanged.
bool OS_Process_IsRunning(int processId, int* exitStatus) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_t(processId), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return true;
    if (r == pid_t(processId) && exitStatus) {
        if (WIFEXITED(status)) *exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) *exitStatus = 128 + WTERMSIG(status);
    }
    // Ended, or no child of ours: either way it does not run for us any more.
    return false;
}

int OS_Process_StartPiped(const char* path, const std::vector<std::string>& arguments, int* processId,
                          int* outputHandle) {
    int fds[2];
    // Both ends are close-on-exec, so the child keeps only the copy that is duplicated onto its
    // standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (int e = posix_spawn_file_actions_init(&actions)) {
        close(fds[0]);
        close(fds[1]);
        return e;
    }
    int result = posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    if (!result) result = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or reading would never reach the end of the output
    // even after the child has gone.
    close(fds[1]);
    if (result) {
        close(fds[0]);
        return result;
    }
    *processId = int(pid);
    *outputHandle = fds[0];
    return 0;
}

// Returns true when the pipe is empty for now but still open, which happens only without wait, and
// false at the end of the output or on a read error. The caller keeps ownership of the handle.
bool OS_Process_ReadOutput(int handle, std::string* output, size_t maxOutput, bool wait) {
    const int flags = fcntl(handle, F_GETFL);
    if (flags >= 0) fcntl(handle, F_SETFL, wait ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(handle, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) return false;
        // Output past the limit is still read but dropped, so the child does not stall on a full
        // pipe. With a limit of 10000 and 8192 bytes held, a read of 4096 adds 1808. The inner min
        // keeps the subtraction from wrapping when the string is already longer than the limit.
        const size_t room = maxOutput - std::min(maxOutput, output->size());
        output->append(buffer, std::min(size_t(got), room));
    }
}

int OS_Process_Wait(int processId) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_t(processId), &status, 0);
    } while (r < 0 && errno == EINTR);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int OS_Process_Run(const char* path, const std::vector<std::string>& arguments, std::string* output,
                   int* exitStatus, size_t maxOutput) {
    output->clear();
    int pid = -1, handle = -1;
    if (int e = OS_Process_StartPiped(path, arguments, &pid, &handle)) return e;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang both processes.
    OS_Process_ReadOutput(handle, output, maxOutput, true);
    close(handle);
    *exitStatus = OS_Process_Wait(pid);
    return 0;
}

std::string OS_FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        // Empty PATH entries, which a shell takes as the current directory, are skipped.
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        at = end + 1;
    }
    return std::string();
}

int OS_Process_CurrentId() { return int(getpid()); }

std::string OS_GetCurrentDirectory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer))) return std::string();
    return std::string(buffer);
}

// _exit runs no atexit handlers or static destructors, so the player's own buffer and the stdio
// streams have to be written out here first.
void OS_Process_Exit(int status) {
    OS_Output_Flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

long long OS_Process_PrivateBytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        long long value = 0;
        // Adds the resident anonymous memory and the swapped memory, both given in kB: 2048 and
        // 512 make 2560 kB, returned as 2621440 bytes. If neither line is found, the result is -1
        // rather than 0.
        if (std::sscanf(line, "RssAnon: %lld", &value) == 1 || std::sscanf(line, "VmSwap: %lld", &value) == 1) {
            kb += value;
            found = true;
        }
    }
    std::fclose(f);
    return found ? kb * 1024 : -1;
}
